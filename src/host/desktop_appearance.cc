/*
 * Keeps the latest portal answer and the GTK theme's state, from which scheme() works out the
 * result on demand. Portal answers, from the first read or a later signal, pass through
 * portal_color_scheme into take, which stores them and calls the callback; a theme name change
 * refreshes theme_dark_ and calls it too. The destructor undoes each registration, as all of them
 * hold a bare pointer to the object.
 */
#include "host/desktop_appearance.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "service/gobject_ptr.h"

namespace lumicrate::host {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearanceNamespace = "org.freedesktop.appearance";
constexpr const char* kColorSchemeKey = "color-scheme";

}  // namespace

DesktopAppearance::DesktopAppearance(GDBusConnection* bus, std::function<void()> changed)
    : changed_(std::move(changed)) {
  settings_ = GTK_SETTINGS(g_object_ref(gtk_settings_get_default()));
  // Read once and not followed afterwards, so a value the application sets later does not come
  // back as the desktop's wish.
  gboolean prefers_dark = FALSE;
  g_object_get(settings_, "gtk-application-prefer-dark-theme", &prefers_dark, nullptr);
  prefers_dark_variant_ = prefers_dark != FALSE;
  read_theme_name();
  theme_name_handler_ =
      g_signal_connect(settings_, "notify::gtk-theme-name", G_CALLBACK(on_theme_name), this);

  // Without a bus the object counts as answered at once and the callback is not called, so the
  // maker has to look at answered() after construction.
  if (bus == nullptr) {
    answered_ = true;
    return;
  }
  bus_ = G_DBUS_CONNECTION(g_object_ref(bus));
  cancellable_ = g_cancellable_new();
  // Subscribed before the first read, so that a change made meanwhile is not missed.
  subscription_ = g_dbus_connection_signal_subscribe(
      bus_, kPortalName, kSettingsInterface, "SettingChanged", kPortalPath, kAppearanceNamespace,
      G_DBUS_SIGNAL_FLAGS_NONE, &DesktopAppearance::on_setting_changed, this, nullptr);
  read("ReadOne");
}

DesktopAppearance::~DesktopAppearance() {
  if (cancellable_ != nullptr) {
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
  }
  // Unsubscribing needs the connection, so it comes before bus_ is released. An id of 0 means that
  // no subscription was made.
  if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
  if (bus_ != nullptr) g_object_unref(bus_);
  // The GtkSettings object is shared and outlives this one; a handler left connected would be
  // called with a dangling pointer.
  g_signal_handler_disconnect(settings_, theme_name_handler_);
  g_object_unref(settings_);
}

// A stated portal preference wins: light from the portal with the theme "Adwaita-dark" gives
// light, while no preference with the same theme gives dark.
ColorScheme DesktopAppearance::scheme() const {
  return system_scheme(portal_, prefers_dark_variant_ || theme_dark_);
}

void DesktopAppearance::read(const char* method) {
  // The answer comes to this object while it lives: it cancels the call when it goes, and a
  // cancelled call answers without touching it.
  g_dbus_connection_call(bus_, kPortalName, kPortalPath, kSettingsInterface, method,
                         g_variant_new("(ss)", kAppearanceNamespace, kColorSchemeKey),
                         G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_,
                         &DesktopAppearance::on_read, this);
}

void DesktopAppearance::on_read(GObject* source, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply == nullptr) {
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    // Portals before version 2 have Read alone, which boxes the value once more.
    service::GCharPtr remote(error != nullptr ? g_dbus_error_get_remote_error(error) : nullptr);
    const bool read_one_unknown =
        remote != nullptr &&
        std::strcmp(remote.get(), "org.freedesktop.DBus.Error.UnknownMethod") == 0;
    g_clear_error(&error);
    // Has to come before self is used, since a cancelled call may finish after the object is
    // destroyed.
    if (cancelled) return;
    auto* appearance = static_cast<DesktopAppearance*>(self);
    // The flag limits the fallback to one try: if Read is unknown as well, the code below takes it
    // as no preference.
    if (read_one_unknown && !appearance->tried_read_) {
      appearance->tried_read_ = true;
      appearance->read("Read");
      return;
    }
    // A failure also counts as an answer, so whoever waits on answered() is not left waiting.
    appearance->take(std::nullopt);
    return;
  }
  GVariant* value = g_variant_get_child_value(reply, 0);
  static_cast<DesktopAppearance*>(self)->take(portal_color_scheme(value));
  g_variant_unref(value);
  g_variant_unref(reply);
}

void DesktopAppearance::on_setting_changed(GDBusConnection*, const char*, const char*, const char*,
                                           const char*, GVariant* parameters, gpointer self) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const char* key = nullptr;
  GVariant* value = nullptr;
  // The key is borrowed from parameters, while the value is a new reference, released below. This
  // unpacking already removes the outer box, unlike the child taken in on_read;
  // portal_color_scheme accepts both.
  g_variant_get(parameters, "(&s&sv)", nullptr, &key, &value);
  // The subscription filters on the namespace alone, so other appearance keys arrive here too.
  if (std::strcmp(key, kColorSchemeKey) == 0) {
    static_cast<DesktopAppearance*>(self)->take(portal_color_scheme(value));
  }
  g_variant_unref(value);
}

void DesktopAppearance::on_theme_name(GtkSettings*, GParamSpec*, gpointer self) {
  auto* appearance = static_cast<DesktopAppearance*>(self);
  appearance->read_theme_name();
  appearance->changed_();
}

// Both fields are set before the callback, which may call scheme() or answered(). The callback
// runs even when the scheme stays the same.
void DesktopAppearance::take(std::optional<ColorScheme> portal) {
  portal_ = portal;
  answered_ = true;
  changed_();
}

void DesktopAppearance::read_theme_name() {
  // GTK_THEME replaces the desktop's theme for this process, so it names the theme in use.
  if (const char* forced = std::getenv("GTK_THEME"); forced != nullptr && *forced != '\0') {
    // The dark variant flag is passed as false because scheme() adds it separately.
    theme_dark_ = gtk_theme_is_dark(forced, false);
    return;
  }
  service::GCharPtr name;
  {
    // g_object_get hands over a newly allocated string, which name then frees; a null name counts
    // as not dark.
    char* raw = nullptr;
    g_object_get(settings_, "gtk-theme-name", &raw, nullptr);
    name.reset(raw);
  }
  theme_dark_ = name != nullptr && gtk_theme_is_dark(name.get(), false);
}

}  // namespace lumicrate::host
