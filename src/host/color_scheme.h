#pragma once

#include <glib.h>

#include <optional>
#include <string_view>

#include "service/theme_choice.h"

namespace lumicrate::host {

// The palette the window is drawn in.
enum class ColorScheme { light, dark };

// What the desktop's appearance settings say, from the value of `color-scheme` in the namespace
// `org.freedesktop.appearance` of the Settings portal: 1 prefers dark, 2 prefers light. Nothing
// for 0 (no preference), for a number the portal may add later, and for a value of another type.
// The value comes boxed in one variant from ReadOne and SettingChanged, and in two from the older
// Read; any depth of boxing is taken.
std::optional<ColorScheme> portal_color_scheme(GVariant* value);

// Whether the GTK theme asks for a dark look: the application's dark variant preferred (the
// `gtk-application-prefer-dark-theme` setting, from the desktop's settings.ini), or a theme named
// as the dark one ("Adwaita-dark", or "Adwaita:dark" in GTK_THEME).
bool gtk_theme_is_dark(std::string_view theme_name, bool prefers_dark_variant);

// What System stands for: the portal's preference where it states one, else the GTK theme's.
ColorScheme system_scheme(std::optional<ColorScheme> portal, bool gtk_theme_dark);

// The scheme the window shows for the person's choice.
ColorScheme effective_scheme(service::ThemeChoice choice, ColorScheme system);

// The page's background (`--color-page` in ui/assets/tokens.css) in each scheme, which the
// window and the web view show before the page paints.
std::string_view page_colour(ColorScheme scheme);

}  // namespace lumicrate::host
