#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>

#include "host/color_scheme.h"
#include "host/desktop_appearance.h"
#include "service/theme_choice.h"

namespace lumicrate::host {

// The window's look: the person's choice and the desktop's preference made one scheme, applied
// to GTK's dark preference (which the window's frame and the page's prefers-color-scheme
// follow), and to the backgrounds of the window and the web view, which show before the page
// paints. Lives on the main thread.
class WindowTheme {
 public:
  explicit WindowTheme(GDBusConnection* bus);
  ~WindowTheme();
  WindowTheme(const WindowTheme&) = delete;
  WindowTheme& operator=(const WindowTheme&) = delete;

  // The window and view it draws; it keeps them until it goes.
  void attach(GtkWidget* window, WebKitWebView* view);
  // The choice stored at start, or the one the page sends when the person makes one.
  void choose(service::ThemeChoice choice);
  // Calls `ready` once the look to start with is known: the choice has been given and, for
  // System, the desktop has answered or has been waited for long enough.
  void when_known(std::function<void()> ready);

  ColorScheme scheme() const;

 private:
  void apply();
  void start_if_known();

  DesktopAppearance desktop_;
  std::optional<service::ThemeChoice> choice_;
  std::function<void()> ready_;
  guint wait_ = 0;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkCssProvider* window_style_ = nullptr;
};

}  // namespace lumicrate::host
