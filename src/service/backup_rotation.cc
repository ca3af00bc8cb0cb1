/*
 * Recognises daily backups by file name and moves the older ones to the trash. Each name is parsed
 * into a sortable age, so file times play no part. Rotation collects the matching files of one
 * folder, sorts them newest first and passes those beyond the first `keep` to the trash function;
 * a refused file is counted and the next one is still tried.
 */
#include "service/backup_rotation.h"

#include <gio/gio.h>

#include <algorithm>
#include <cctype>
#include <system_error>
#include <utility>
#include <vector>

#include "service/gobject_ptr.h"

namespace lumicrate::service {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "lumicrate-backup-";
constexpr std::string_view kExtension = ".json";

bool all_digits(std::string_view text) {
  // Empty text is refused, which also rejects " ()" in age_of. The unsigned char matters because
  // std::isdigit is undefined for negative values.
  return !text.empty() &&
         std::ranges::all_of(text, [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Where a backup stands among the others: its day, then the number of a later one that day
// (0 for the first).
using Age = std::pair<std::string, unsigned long>;

// The name's day "2031-04-09" followed by " (2)" gives {"2031-04-09", 2}. Only the shape is
// checked, so month 99 passes.
std::optional<Age> age_of(std::string_view name) {
  if (!name.starts_with(kPrefix) || !name.ends_with(kExtension)) return std::nullopt;
  std::string_view rest = name.substr(kPrefix.size());
  // The prefix holds no dot and so cannot overlap the extension: there are always enough
  // characters to remove.
  rest.remove_suffix(kExtension.size());
  // YYYY-MM-DD
  if (rest.size() < 10 || !all_digits(rest.substr(0, 4)) || rest[4] != '-' ||
      !all_digits(rest.substr(5, 2)) || rest[7] != '-' || !all_digits(rest.substr(8, 2))) {
    return std::nullopt;
  }
  Age age{std::string(rest.substr(0, 10)), 0};
  rest.remove_prefix(10);
  if (rest.empty()) return age;
  // " (N)", as a download that would overwrite a file is named.
  if (!rest.starts_with(" (") || !rest.ends_with(")")) return std::nullopt;
  const std::string_view number = rest.substr(2, rest.size() - 3);
  // Nine digits at most keep std::stoul within range, and refusing a leading zero keeps "(0)" from
  // tying with the unnumbered first backup.
  if (!all_digits(number) || number.size() > 9 || number.front() == '0') return std::nullopt;
  age.second = std::stoul(std::string(number));
  return age;
}

}  // namespace

bool is_daily_backup_name(std::string_view name) { return age_of(name).has_value(); }

std::optional<std::string> move_to_trash(const fs::path& file) {
  const GObjectPtr<GFile> handle(g_file_new_for_path(file.c_str()));
  GError* error = nullptr;
  if (g_file_trash(handle.get(), nullptr, &error)) return std::nullopt;
  std::string message = error != nullptr ? error->message : "the trash refused the file";
  g_clear_error(&error);
  return message;
}

BackupRotation rotate_daily_backups(const fs::path& dir, std::size_t keep, const Trash& trash) {
  std::vector<std::pair<Age, fs::path>> backups;
  std::error_code ec;
  // A folder that cannot be opened yields an end iterator, so nothing is collected and the counts
  // stay zero.
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    // A link or a folder that happens to carry such a name was not written by the backup.
    if (!entry.is_regular_file(ec) || entry.is_symlink(ec)) continue;
    if (auto age = age_of(entry.path().filename().string())) {
      backups.emplace_back(std::move(*age), entry.path());
    }
  }
  BackupRotation rotation;
  if (backups.size() <= keep) return rotation;
  // Zero-padded days sort correctly as text; the number compares as an integer, so (10) is newer
  // than (9).
  std::ranges::sort(backups, std::greater<>{}, &std::pair<Age, fs::path>::first);
  for (auto it = backups.begin() + static_cast<std::ptrdiff_t>(keep); it != backups.end(); ++it) {
    if (auto error = trash(it->second)) {
      // The old count is zero only at the first failure, so later messages do not replace its
      // text.
      if (rotation.left++ == 0) rotation.error = std::move(*error);
    } else {
      ++rotation.trashed;
    }
  }
  return rotation;
}

}  // namespace lumicrate::service
