#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "storage/app_paths.h"
#include "storage/result.h"

namespace lumicrate::service {

// The look the person chose in the sidebar: follow the desktop, or always light, or always dark.
// The page stores it as its "theme" preference and tells the window with set_window_theme.
enum class ThemeChoice { system, light, dark };

// The choice a wire or stored name stands for ("system", "light", "dark"); nothing for any other.
std::optional<ThemeChoice> theme_choice_named(std::string_view name);

// The stored preference's JSON text as a choice: System when there is none or it names none.
ThemeChoice theme_choice_from_stored(const std::optional<std::string>& json_text);

// The stored choice, read as the window starts (see storage::read_preference: nothing is created
// and no lock is waited for).
storage::Result<ThemeChoice> read_theme_choice(const storage::AppDataDirProvider& provider);

}  // namespace lumicrate::service
