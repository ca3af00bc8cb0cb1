/*
 * Reduces what the desktop reports about light or dark to one ColorScheme. A portal value is
 * unboxed to an optional scheme, a GTK theme is judged by its name or the dark variant flag, and
 * system_scheme lets the first outrank the second. The person's own choice is applied last, in
 * effective_scheme.
 */
#include "host/color_scheme.h"

namespace lumicrate::host {

namespace {

// A value is boxed in a variant once or twice; more than this is no value the portal sends.
constexpr int kMaxBoxing = 4;

// The name must be longer than the suffix, so a bare "dark" is refused before its separator is
// looked up. For "Adwaita-Dark", 12 characters, the suffix starts at index 8 and the separator is
// read at index 7; only the suffix is compared without regard to case.
bool ends_with_dark(std::string_view name, char separator) {
  constexpr std::string_view kDark = "dark";
  if (name.size() <= kDark.size()) return false;
  const std::string_view end = name.substr(name.size() - kDark.size());
  if (name[name.size() - kDark.size() - 1] != separator) return false;
  for (size_t i = 0; i < kDark.size(); ++i) {
    if (g_ascii_tolower(end[i]) != kDark[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<ColorScheme> portal_color_scheme(GVariant* value) {
  GVariant* inner = value != nullptr ? g_variant_ref(value) : nullptr;
  // Holds exactly one reference to inner throughout: the content is fetched before its box is
  // released. A value still boxed after four rounds fails the type check below and gives no
  // scheme.
  for (int depth = 0; inner != nullptr && depth < kMaxBoxing &&
                      g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT);
       ++depth) {
    GVariant* unboxed = g_variant_get_variant(inner);
    g_variant_unref(inner);
    inner = unboxed;
  }
  std::optional<ColorScheme> scheme;
  if (inner != nullptr && g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) {
    switch (g_variant_get_uint32(inner)) {
      case 1:
        scheme = ColorScheme::dark;
        break;
      case 2:
        scheme = ColorScheme::light;
        break;
      default:
        break;
    }
  }
  if (inner != nullptr) g_variant_unref(inner);
  return scheme;
}

bool gtk_theme_is_dark(std::string_view theme_name, bool prefers_dark_variant) {
  return prefers_dark_variant || ends_with_dark(theme_name, '-') || ends_with_dark(theme_name, ':');
}

ColorScheme system_scheme(std::optional<ColorScheme> portal, bool gtk_theme_dark) {
  return portal.value_or(gtk_theme_dark ? ColorScheme::dark : ColorScheme::light);
}

ColorScheme effective_scheme(service::ThemeChoice choice, ColorScheme system) {
  switch (choice) {
    case service::ThemeChoice::light:
      return ColorScheme::light;
    case service::ThemeChoice::dark:
      return ColorScheme::dark;
    case service::ThemeChoice::system:
      break;
  }
  return system;
}

std::string_view page_colour(ColorScheme scheme) {
  return scheme == ColorScheme::dark ? "#14171c" : "#f8f7f4";
}

}  // namespace lumicrate::host
