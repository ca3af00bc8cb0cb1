#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumicrate::service {

// How many daily backups the Downloads folder keeps: a week of them.
inline constexpr std::size_t kDailyBackupsKept = 7;

// Whether a file name is one the daily backup writes: "lumicrate-backup-YYYY-MM-DD.json", or the
// same with " (N)" before ".json", as a second backup of one day is named. Nothing else matches,
// so a file the person named or an export made by hand is never taken for one.
bool is_daily_backup_name(std::string_view name);

// Moves a file to the desktop's trash; the error's text when it could not.
using Trash = std::function<std::optional<std::string>(const std::filesystem::path&)>;

// The trash of the desktop, through GIO: the file can be restored from there.
std::optional<std::string> move_to_trash(const std::filesystem::path& file);

struct BackupRotation {
  // How many older backups went to the trash.
  std::size_t trashed = 0;
  // How many older backups could not be moved and are still in the folder, and why the first one.
  std::size_t left = 0;
  std::string error;
};

// Keeps the `keep` newest daily backups in `dir` (by the date in the name, then the number a
// second backup of a day got) and moves the older ones to the trash. Only regular files whose
// names the daily backup writes are looked at; a file that cannot be moved stays where it is.
BackupRotation rotate_daily_backups(const std::filesystem::path& dir, std::size_t keep,
                                    const Trash& trash = move_to_trash);

}  // namespace lumicrate::service
