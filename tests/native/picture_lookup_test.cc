#include "storage/picture_lookup.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace lumicrate::testing {
namespace {

class PictureLookupTest : public StorageTest {
 protected:
  std::optional<storage::PictureFile> find(const char* prompt_id, const char* kind) {
    auto found = storage::find_picture_file(temp_.provider(), prompt_id, kind);
    EXPECT_TRUE(found.ok()) << found.error();
    return found.ok() ? *found : std::nullopt;
  }
  void save(const char* prompt_id, const char* data_url) {
    const storage::Json args = {{"promptId", prompt_id}, {"kind", "image"}, {"dataUrl", data_url}};
    run_ok("save_prompt_asset", args.dump());
  }
};

TEST_F(PictureLookupTest, FindsAStoredPictureWithAVersionThatChangesWithTheFile) {
  save("p", "data:image/webp;base64,QUFB");
  const auto first = find("p", "image");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->path, temp_.app_dir() / "assets" / "p_image.webp");
  EXPECT_EQ(first->mime_type, "image/webp");
  EXPECT_EQ(read_file(first->path), "AAA");

  save("p", "data:image/webp;base64,QkJC");
  const auto second = find("p", "image");
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(read_file(second->path), "BBB");
  EXPECT_NE(second->version, first->version);
  EXPECT_EQ(find("p", "image")->version, second->version) << "the same file, the same version";
}

TEST_F(PictureLookupTest, FindsNothingThatTheIndexDoesNotNameInsideTheFolder) {
  save("p", "data:image/png;base64,QUFB");
  write_file(temp_.base() / "outside.png", "O");
  write_file(temp_.app_dir() / "assets" / "sub" / "x.png", "S");
  exec_sql(
      temp_.database(),
      "INSERT INTO prompt_assets VALUES ('up', 'image', '../outside.png', 'image/png'),"
      " ('deep', 'image', 'sub/x.png', 'image/png'), ('gone', 'image', 'gone.png', 'image/png'),"
      " ('dir', 'image', 'sub', 'image/png')");
  for (const char* id : {"nobody", "up", "deep", "gone", "dir"}) {
    EXPECT_FALSE(find(id, "image").has_value()) << id;
  }
  EXPECT_FALSE(find("p", "startFrame").has_value());
  EXPECT_TRUE(find("p", "image").has_value());
}

}  // namespace
}  // namespace lumicrate::testing
