/*
 * Turns the stored theme preference into a ThemeChoice: a failed read is passed on as an error,
 * while missing or unusable text falls back to system.
 */
#include "service/theme_choice.h"

#include "storage/constants.h"
#include "storage/json_text.h"
#include "storage/preferences.h"

namespace lumicrate::service {

// The match is exact and case-sensitive: "Dark" or "dark " gives nothing.
std::optional<ThemeChoice> theme_choice_named(std::string_view name) {
  if (name == "system") return ThemeChoice::system;
  if (name == "light") return ThemeChoice::light;
  if (name == "dark") return ThemeChoice::dark;
  return std::nullopt;
}

ThemeChoice theme_choice_from_stored(const std::optional<std::string>& json_text) {
  if (!json_text) return ThemeChoice::system;
  auto value = storage::parse_json(*json_text);
  // The text is JSON, so "dark" counts only with its quotes; the type is checked before get_ref
  // takes a string.
  if (!value || !value->is_string()) return ThemeChoice::system;
  return theme_choice_named(value->get_ref<const std::string&>()).value_or(ThemeChoice::system);
}

storage::Result<ThemeChoice> read_theme_choice(const storage::AppDataDirProvider& provider) {
  auto stored = storage::read_preference(provider, storage::kThemePreferenceKey);
  if (!stored) return std::move(stored).take_error();
  return theme_choice_from_stored(*stored);
}

}  // namespace lumicrate::service
