#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <functional>
#include <optional>

#include "host/color_scheme.h"

namespace lumicrate::host {

// Follows what the desktop prefers, light or dark: the `color-scheme` of the Settings portal
// (org.freedesktop.portal.Settings on the session bus), read when made and followed through its
// SettingChanged signal, and the GTK theme where the portal states no preference. Lives on the
// main thread; `changed` is called there whenever the scheme may have changed.
class DesktopAppearance {
 public:
  // `bus` may be null (no session bus): the GTK theme alone decides. Made before anything sets
  // the application's own dark preference, which it reads as the desktop's.
  DesktopAppearance(GDBusConnection* bus, std::function<void()> changed);
  ~DesktopAppearance();
  DesktopAppearance(const DesktopAppearance&) = delete;
  DesktopAppearance& operator=(const DesktopAppearance&) = delete;

  ColorScheme scheme() const;
  // True once the portal has answered the first read, or cannot (no bus, no portal, an error).
  bool answered() const { return answered_; }

 private:
  static void on_read(GObject* source, GAsyncResult* result, gpointer self);
  static void on_setting_changed(GDBusConnection*, const char*, const char*, const char*,
                                 const char*, GVariant* parameters, gpointer self);
  static void on_theme_name(GtkSettings*, GParamSpec*, gpointer self);
  void read(const char* method);
  void take(std::optional<ColorScheme> portal);
  void read_theme_name();

  GDBusConnection* bus_ = nullptr;
  guint subscription_ = 0;
  GCancellable* cancellable_ = nullptr;
  GtkSettings* settings_ = nullptr;
  gulong theme_name_handler_ = 0;
  std::function<void()> changed_;
  std::optional<ColorScheme> portal_;
  bool answered_ = false;
  bool tried_read_ = false;  // the older Read, after ReadOne was unknown
  bool prefers_dark_variant_ = false;
  bool theme_dark_ = false;
};

}  // namespace lumicrate::host
