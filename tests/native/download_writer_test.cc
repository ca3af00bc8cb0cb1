/*
 * Checks that a text is written into a Downloads folder with its placeholders replaced by the data
 * URLs of stored pictures. Each test stores pictures through the save_prompt_asset command, passes
 * the text and a list of slots to the writer, then looks at the result and at what is left in the
 * folder.
 */
#include "service/download_writer.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace lumicrate::testing {
namespace {

class DownloadWriterTest : public StorageTest {
 protected:
  void save(const char* prompt_id, const char* data_url) {
    const storage::Json args = {{"promptId", prompt_id}, {"kind", "image"}, {"dataUrl", data_url}};
    run_ok("save_prompt_asset", args.dump());
  }
  storage::Result<service::WrittenDownload> write(std::string_view text,
                                                  const std::vector<service::PictureSlot>& slots) {
    return service::write_download(downloads_, "backup.json", text, "TOK", slots, temp_.provider());
  }
  const fs::path downloads_ = temp_.base() / "Downloads";
};

TEST_F(DownloadWriterTest, PutsEachPictureInFromItsFileUnderAFreeName) {
  save("p", "data:image/png;base64,iVBORw0KGgo=");
  save("q", "data:image/webp;base64,UklGRg==");
  // Takes the wanted name, so the writer has to move on to "backup (1).json" and leave this file's
  // content alone.
  write_file(downloads_ / "backup.json", "an older backup");
  // Placeholders of another token, or inside a longer text, are not ours and stay as they are.
  const std::string text =
      R"({"a":"\u0000TOK:1","b":[1,"\u0000TOK:0"],"c":"\u0000OTHER:0","d":"x\u0000TOK:0"})";
  // Slot 0 is p and slot 1 is q, so "a" gets the webp and the array gets the png: the number picks
  // the picture, not the order of appearance in the text.
  auto written = write(text, {{"p", "image"}, {"q", "image"}});
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(written->path, downloads_ / "backup (1).json");
  EXPECT_EQ(written->missing_pictures, 0u);
  EXPECT_EQ(
      read_file(written->path),
      R"({"a":"data:image/webp;base64,UklGRg==","b":[1,"data:image/png;base64,iVBORw0KGgo="],)"
      R"("c":"\u0000OTHER:0","d":"x\u0000TOK:0"})");
  EXPECT_EQ(read_file(downloads_ / "backup.json"), "an older backup");
  EXPECT_EQ(files_in(downloads_).size(), 2u) << "no temporary file is left";
}

// A picture whose file is gone, or that is no longer stored, costs that picture only: it is
// written as null and counted.
TEST_F(DownloadWriterTest, WritesAMissingPictureAsNullAndCountsIt) {
  save("p", "data:image/png;base64,iVBORw0KGgo=");
  save("gone", "data:image/png;base64,iVBORw0KGgo=");
  // Only the file goes here, while "nobody" below was never saved at all. Both ways of being
  // missing count, which makes 2.
  fs::remove(temp_.app_dir() / "assets" / "gone_image.png");
  auto written = write(R"([{"image":"\u0000TOK:0"},{"image":"\u0000TOK:1"},"\u0000TOK:2"])",
                       {{"p", "image"}, {"gone", "image"}, {"nobody", "image"}});
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(written->missing_pictures, 2u);
  EXPECT_EQ(read_file(written->path),
            R"([{"image":"data:image/png;base64,iVBORw0KGgo="},{"image":null},null])");
}

TEST_F(DownloadWriterTest, LeavesNothingWhenAPlaceholderNamesNoPicture) {
  save("p", "data:image/png;base64,iVBORw0KGgo=");
  struct Case {
    const char* name;
    const char* text;
    std::vector<service::PictureSlot> slots;
  };
  // Each text gets one slot, so index 1 is the first past the end. The second text stops before
  // the quote that would close its placeholder.
  const Case cases[] = {
      {"an index past the list", R"(["\u0000TOK:1"])", {{"p", "image"}}},
      {"an unclosed placeholder", R"(["\u0000TOK:0)", {{"p", "image"}}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(write(c.text, c.slots).ok()) << c.name;
    EXPECT_TRUE(files_in(downloads_).empty()) << c.name;
  }
}

}  // namespace
}  // namespace lumicrate::testing
