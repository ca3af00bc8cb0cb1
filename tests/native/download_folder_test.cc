/*
 * Checks how a suggested download name is turned into a free path directly inside a folder where
 * three names are already taken.
 */
#include "service/download_folder.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace lumicrate::testing {
namespace {

TEST(DownloadsTest, NeverOverwritesNeverLeavesTheFolderAndIsNeverHidden) {
  TempBase temp;
  const fs::path dir = temp.base();
  write_file(dir / "backup.json", "1");
  write_file(dir / "backup (1).json", "2");
  write_file(dir / "notes", "3");
  struct Case {
    const char* suggested;
    const char* expected;
  };
  // The counter goes before the extension and rises until a name is free: "..backup.json" loses
  // its dots, finds "backup.json" and "backup (1).json" taken, and becomes "backup (2).json".
  for (const Case& c :
       {Case{"export.csv", "export.csv"}, Case{"backup.json", "backup (2).json"},
        Case{"notes", "notes (1)"}, Case{"../../etc/passwd", "passwd"}, Case{"", "download"},
        Case{"..", "download"},
        // Never hidden: leading dots go; a name of dots alone is no name.
        Case{".hidden.json", "hidden.json"}, Case{"..backup.json", "backup (2).json"},
        Case{".notes", "notes (1)"}, Case{"...", "download"}, Case{"a/....", "download"},
        Case{"x/", "download"}, Case{"name.", "name."}}) {
    EXPECT_EQ(service::unique_download_path(dir, c.suggested), dir / c.expected) << c.suggested;
  }
}

}  // namespace
}  // namespace lumicrate::testing
