/*
 * Checks which file names count as daily backups, and the rotation that keeps the newest ones and
 * hands the rest to a callback. The callback returns an empty optional for success or a message
 * for a refusal, so a lambda can stand for the trash and either take each file or turn it down.
 * Both rotation tests work in a temporary folder and compare the counts returned with what is left
 * on disk.
 */
#include "service/backup_rotation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "test_support.h"

namespace lumicrate::testing {
namespace {

std::set<std::string> names_in(const fs::path& dir) {
  // A set makes the result independent of the order in which the folder is walked. Folders and
  // links are listed along with plain files.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST(BackupRotationTest, TellsTheDailyBackupsNameFromNearMisses) {
  for (const char* name :
       {"lumicrate-backup-2026-12-18.json", "lumicrate-backup-2026-12-18 (1).json",
        "lumicrate-backup-2026-12-18 (12).json"}) {
    EXPECT_TRUE(service::is_daily_backup_name(name)) << name;
  }
  // A copy number needs a space before it, digits without a leading zero and both parentheses.
  // Letter case counts, the month has two digits, and nothing may come before the prefix or after
  // ".json".
  for (const char* name :
       {"lumicrate-export-2026-12-18.json", "Lumicrate-backup-2026-12-18.json",
        "lumicrate-backup-2026-12-18.json.part", "lumicrate-backup-2026-12-18.JSON",
        "lumicrate-backup-2026-1-18.json", "lumicrate-backup-2026-12-18(1).json",
        "lumicrate-backup-2026-12-18 (x).json", "lumicrate-backup-2026-12-18 (01).json",
        "lumicrate-backup-2026-12-18 ().json", "lumicrate-backup-2026-12-18 copy.json",
        "my lumicrate-backup-2026-12-18.json", "lumicrate-backup-.json",
        "lumicrate-backup-2026-12-18"}) {
    EXPECT_FALSE(service::is_daily_backup_name(name)) << name;
  }
}

TEST(BackupRotationTest, TrashesAllButTheNewestAndTouchesNothingElse) {
  TempBase temp;
  const fs::path& dir = temp.base();
  // Nine backups over eight days: two of one day, the second the newer.
  const std::vector<std::string> backups = {
      "lumicrate-backup-2026-12-01.json",    "lumicrate-backup-2026-12-09.json",
      "lumicrate-backup-2026-12-10.json",    "lumicrate-backup-2026-12-11.json",
      "lumicrate-backup-2026-12-12.json",    "lumicrate-backup-2026-12-13.json",
      "lumicrate-backup-2026-12-14.json",    "lumicrate-backup-2026-12-14 (1).json",
      "lumicrate-backup-2025-12-31 (2).json"};
  for (const auto& name : backups) write_file(dir / name, "{}");
  const std::vector<std::string> others = {"lumicrate-export-2025-01-01.json",
                                           "lumicrate-backup-2025-01-01.json.part",
                                           "lumicrate-backup-2025-1-01.json", "notes.txt"};
  for (const auto& name : others) write_file(dir / name, "x");
  // A folder and a link carrying the name are not the backup's files.
  fs::create_directory(dir / "lumicrate-backup-2020-01-01.json");
  // The link points to an existing regular file, so a check that follows links would take it for a
  // backup. Its 2020 date would then make it one of the first to be trashed.
  fs::create_symlink(dir / "notes.txt", dir / "lumicrate-backup-2020-01-02.json");

  std::vector<fs::path> trashed;
  // Records each file and deletes it, as a move to the trash would take it out of the folder.
  const auto rotation = service::rotate_daily_backups(dir, 7, [&](const fs::path& file) {
    trashed.push_back(file);
    fs::remove(file);
    return std::optional<std::string>();
  });

  EXPECT_EQ(rotation.trashed, 2U);
  EXPECT_EQ(rotation.left, 0U);
  // Sorting leaves the order in which files are handed over open; only which two are chosen
  // matters.
  std::ranges::sort(trashed);
  EXPECT_EQ(trashed, (std::vector<fs::path>{dir / "lumicrate-backup-2025-12-31 (2).json",
                                            dir / "lumicrate-backup-2026-12-01.json"}));
  const auto left = names_in(dir);
  for (const auto& name : others) EXPECT_TRUE(left.contains(name)) << name;
  EXPECT_TRUE(left.contains("lumicrate-backup-2020-01-01.json"));
  EXPECT_TRUE(left.contains("lumicrate-backup-2020-01-02.json"));
  EXPECT_TRUE(left.contains("lumicrate-backup-2026-12-14 (1).json"));
  // Four other files, the folder and the link, and seven kept backups make 13 entries.
  EXPECT_EQ(left.size(), others.size() + 2 + 7);
}

TEST(BackupRotationTest, AFileTheTrashRefusesStaysAndIsReported) {
  TempBase temp;
  const fs::path& dir = temp.base();
  // Nine backups with a limit of seven leave two to trash, and the callback refuses both. They
  // count under left, not trashed, and all nine stay on disk.
  for (int day = 1; day <= 9; ++day) {
    write_file(dir / ("lumicrate-backup-2026-12-0" + std::to_string(day) + ".json"), "{}");
  }
  const auto rotation = service::rotate_daily_backups(
      dir, 7, [](const fs::path&) { return std::optional<std::string>("Trash is full"); });
  EXPECT_EQ(rotation.trashed, 0U);
  EXPECT_EQ(rotation.left, 2U);
  EXPECT_EQ(rotation.error, "Trash is full");
  EXPECT_EQ(names_in(dir).size(), 9U);
}

}  // namespace
}  // namespace lumicrate::testing
