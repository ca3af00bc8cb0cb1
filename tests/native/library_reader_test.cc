/*
 * Reads single pictures and histories through a LibraryReader while storage commands write to the
 * same library. The tests check that reading creates nothing when there is no library, and that a
 * reader already in use follows later writes.
 */
#include "storage/library_reader.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace lumicrate::testing {
namespace {

class LibraryReaderTest : public StorageTest {};

// A missing library is no error: the picture is an empty optional and the history an empty JSON
// list.
TEST_F(LibraryReaderTest, CreatesNothingAndReadsNothingBeforeTheLibraryExists) {
  storage::LibraryReader reader(temp_.provider());
  const auto picture = reader.picture("p", "image");
  ASSERT_TRUE(picture.ok()) << picture.error();
  EXPECT_FALSE(picture->has_value());
  const auto history = reader.history("p");
  ASSERT_TRUE(history.ok()) << history.error();
  EXPECT_EQ(history->view(), "[]");
  EXPECT_FALSE(fs::exists(temp_.app_dir()));
}

// One connection, opened at the first read, sees every write made after it by other connections.
TEST_F(LibraryReaderTest, KeepsOneConnectionThatSeesLaterWrites) {
  storage::LibraryReader reader(temp_.provider());
  run_ok("save_prompt_asset",
         R"({"promptId":"p","kind":"image","dataUrl":"data:image/png;base64,QUFB"})");
  // This first read comes before the second round of writes, so the reader's connection is already
  // open when they happen.
  const auto first = reader.picture("p", "image");
  ASSERT_TRUE(first.ok() && first->has_value());
  EXPECT_EQ(read_file((*first)->path), "AAA");

  // The second picture changes both type and bytes, so an old row and an old file would each show.
  run_ok("save_prompt_asset",
         R"({"promptId":"p","kind":"image","dataUrl":"data:image/webp;base64,QkJC"})");
  run_ok("save_prompt_history", R"({"promptId":"p","history":[{"savedAt":"s","v":1}]})");
  const auto second = reader.picture("p", "image");
  ASSERT_TRUE(second.ok() && second->has_value());
  EXPECT_EQ((*second)->mime_type, "image/webp");
  EXPECT_EQ(read_file((*second)->path), "BBB");
  EXPECT_EQ(reader.history("p")->view(), R"([{"savedAt":"s","v":1}])");
  EXPECT_EQ(reader.history("other")->view(), "[]");
}

}  // namespace
}  // namespace lumicrate::testing
