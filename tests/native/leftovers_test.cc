#include "service/leftovers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <chrono>
#include <string>
#include <vector>

#include "service/thumbnails.h"
#include "storage/files.h"
#include "storage/picture_lookup.h"
#include "test_support.h"

namespace lumicrate::testing {
namespace {

using std::chrono::minutes;

// One entry laid out in a folder before a sweep, last written before the sweep's cutoff or after
// it. A link points at the file "target".
struct Entry {
  enum Kind { kFile, kFolder, kLink };
  std::string name;
  Kind kind;
  bool before_cutoff;
  bool kept;
};

void lay_out(const fs::path& dir, const std::vector<Entry>& entries, fs::file_time_type cutoff) {
  for (const Entry& entry : entries) {
    const fs::path path = dir / entry.name;
    if (entry.kind == Entry::kLink) {
      fs::create_symlink(dir / "target", path);
      continue;
    }
    write_file(entry.kind == Entry::kFolder ? path / "inside" : path, "bytes");
    fs::last_write_time(path, entry.before_cutoff ? cutoff - minutes(5) : cutoff + minutes(5));
  }
}

void expect_kept(const fs::path& dir, const std::vector<Entry>& entries, const char* where) {
  for (const Entry& entry : entries) {
    std::error_code ec;
    EXPECT_EQ(fs::exists(fs::symlink_status(dir / entry.name, ec)), entry.kept)
        << where << ": " << entry.name;
  }
}

// A download killed part-way leaves its hidden partial file in the user's Downloads folder. Only
// those go, however recent (a restart may come within a minute of the kill): files of exactly
// that name that no writer holds locked; nothing else in the folder.
TEST(LeftoversTest, RemovesOnlyPartialDownloadsNoWriterHolds) {
  TempBase temp;
  const fs::path dir = temp.base() / "Downloads";
  const auto now = fs::file_time_type::clock::now();
  const std::vector<Entry> entries = {
      {".lumicrate-download-a1B2c3", Entry::kFile, true, false},
      {".lumicrate-download-ZZZZZZ", Entry::kFile, false, false},
      {".lumicrate-download-being1", Entry::kFile, false, true},
      {"backup.json", Entry::kFile, true, true},
      {".lumicrate-downloads", Entry::kFile, true, true},
      {"lumicrate-download-a1B2c3", Entry::kFile, true, true},
      {".hidden", Entry::kFile, true, true},
      {".lumicrate-download-folder", Entry::kFolder, true, true},
      {"target", Entry::kFile, true, true},
      {".lumicrate-download-link", Entry::kLink, true, true},
  };
  lay_out(dir, entries, now);
  // A download being written: its writer holds the file locked.
  const storage::FileDescriptor writer(
      ::open((dir / ".lumicrate-download-being1").c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_EQ(::flock(writer.get(), LOCK_EX), 0);
  service::remove_partial_downloads(dir);
  expect_kept(dir, entries, "Downloads");
  // A folder that is not there is not made.
  service::remove_partial_downloads(temp.base() / "none");
  EXPECT_FALSE(fs::exists(temp.base() / "none"));
}

class StaleThumbnailsTest : public StorageTest {
 protected:
  void save_picture(const std::string& prompt_id) {
    run_ok("save_prompt_asset", R"({"promptId":")" + prompt_id +
                                    R"(","kind":"image","dataUrl":"data:image/png;base64,QUFB"})");
  }
  // The name of the thumbnail of a stored picture as it is now, without its extension.
  std::string current_stem(const std::string& prompt_id) {
    auto picture = storage::find_picture_file(temp_.provider(), prompt_id, "image");
    EXPECT_TRUE(picture.ok() && picture->has_value()) << prompt_id;
    return service::thumbnail_stem(service::thumbnail_key(prompt_id, "image", (*picture)->version));
  }
  const fs::path cache_ = temp_.base() / "cache" / "thumbnails";
};

// Thumbnails of replaced and deleted pictures would pile up in the cache for good. At start only
// the thumbnails of the pictures of listed prompts stay, whatever else the folder holds (it is
// the application's own), except what was written since the sweep began.
TEST_F(StaleThumbnailsTest, KeepsOnlyThumbnailsOfCurrentPictures) {
  run_ok("save_prompts", R"({"prompts":[{"id":"a"},{"id":"b"}]})");
  save_picture("a");
  save_picture("b");
  save_picture("unlisted");  // stored by an import that never reached the list
  const std::string a = current_stem("a");
  const std::string b = current_stem("b");
  const std::string replaced =
      service::thumbnail_stem(service::thumbnail_key("a", "image", "1.0-3"));
  const std::string deleted =
      service::thumbnail_stem(service::thumbnail_key("z", "image", "1.0-3"));
  const auto cutoff = fs::file_time_type::clock::now();
  const std::vector<Entry> entries = {
      {a + ".jpg", Entry::kFile, true, true},
      {b + ".png", Entry::kFile, true, true},
      {replaced + ".jpg", Entry::kFile, true, false},
      {deleted + ".png", Entry::kFile, true, false},
      {current_stem("unlisted") + ".jpg", Entry::kFile, true, false},
      {b + ".gif", Entry::kFile, true, false},
      {a + ".4242-17.partial", Entry::kFile, true, false},
      {a + ".4242-18.partial", Entry::kFile, false, true},
      {deleted + ".jpg", Entry::kFile, false, true},
      {"notes.txt", Entry::kFile, true, false},
      {"old-format", Entry::kFolder, true, false},
      {"target", Entry::kFile, false, true},
      {"link.jpg", Entry::kLink, true, false},
  };
  lay_out(cache_, entries, cutoff);
  service::remove_stale_thumbnails(temp_.provider(), cache_, cutoff);
  expect_kept(cache_, entries, "cache");
}

// Without a library there is no list of current pictures, and opening one would create it.
TEST_F(StaleThumbnailsTest, WithoutALibraryNothingIsReadOrRemoved) {
  const auto cutoff = fs::file_time_type::clock::now();
  const std::vector<Entry> entries = {{"old.jpg", Entry::kFile, true, true}};
  lay_out(cache_, entries, cutoff);
  service::remove_stale_thumbnails(temp_.provider(), cache_, cutoff);
  expect_kept(cache_, entries, "cache");
  EXPECT_FALSE(fs::exists(temp_.app_dir()));
}

}  // namespace
}  // namespace lumicrate::testing
