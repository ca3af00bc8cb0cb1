#include "host/window_theme.h"

#include <string>
#include <utility>

namespace lumicrate::host {

namespace {

// How long a window that follows the desktop waits for the portal's first answer before it shows
// in what the GTK theme says; a later answer still changes it. A running portal answers in a few
// milliseconds, one the bus must start first can take seconds.
constexpr guint kDesktopAnswerWaitMs = 300;

}  // namespace

WindowTheme::WindowTheme(GDBusConnection* bus)
    : desktop_(bus, [this] {
        apply();
        start_if_known();
      }) {
  wait_ = g_timeout_add(
      kDesktopAnswerWaitMs,
      +[](gpointer self) -> gboolean {
        auto* theme = static_cast<WindowTheme*>(self);
        theme->wait_ = 0;
        theme->start_if_known();
        return G_SOURCE_REMOVE;
      },
      this);
}

WindowTheme::~WindowTheme() {
  if (wait_ != 0) g_source_remove(wait_);
  if (window_style_ != nullptr) g_object_unref(window_style_);
  if (view_ != nullptr) g_object_unref(view_);
  if (window_ != nullptr) g_object_unref(window_);
}

void WindowTheme::attach(GtkWidget* window, WebKitWebView* view) {
  window_ = GTK_WIDGET(g_object_ref(window));
  view_ = WEBKIT_WEB_VIEW(g_object_ref(view));
  window_style_ = gtk_css_provider_new();
  gtk_style_context_add_provider(gtk_widget_get_style_context(window_),
                                 GTK_STYLE_PROVIDER(window_style_),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  apply();
}

void WindowTheme::choose(service::ThemeChoice choice) {
  choice_ = choice;
  apply();
  start_if_known();
}

void WindowTheme::when_known(std::function<void()> ready) {
  ready_ = std::move(ready);
  start_if_known();
}

ColorScheme WindowTheme::scheme() const {
  return effective_scheme(choice_.value_or(service::ThemeChoice::system), desktop_.scheme());
}

void WindowTheme::apply() {
  if (!choice_) return;
  const ColorScheme shown = scheme();
  // The application's own preference: GTK draws the window's frame in the theme's dark variant,
  // and WebKit answers the page's prefers-color-scheme from it, live.
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
               shown == ColorScheme::dark, nullptr);
  if (view_ == nullptr) return;
  const std::string colour(page_colour(shown));
  GdkRGBA background;
  gdk_rgba_parse(&background, colour.c_str());
  webkit_web_view_set_background_color(view_, &background);
  const std::string css = "window { background-color: " + colour + "; }";
  gtk_css_provider_load_from_data(window_style_, css.c_str(), -1, nullptr);
}

void WindowTheme::start_if_known() {
  if (!ready_ || !choice_) return;
  if (*choice_ == service::ThemeChoice::system && !desktop_.answered() && wait_ != 0) return;
  if (wait_ != 0) {
    g_source_remove(wait_);
    wait_ = 0;
  }
  std::exchange(ready_, nullptr)();
}

}  // namespace lumicrate::host
