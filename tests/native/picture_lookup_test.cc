/*
 * Checks the route from a picture's URL to its stored file: parsing yields a prompt id and kind,
 * and the lookup turns such a pair into a path, media type and version. The lookup tests store
 * pictures through the save command or plant rows directly, while the URL tests need no storage.
 */
#include "storage/picture_lookup.h"

#include <gtest/gtest.h>

#include "storage/url_query.h"
#include "test_support.h"

namespace lumicrate::testing {
namespace {

class PictureLookupTest : public StorageTest {
 protected:
  // A lookup error fails the test here and then reads as "not found", so callers handle a single
  // empty case.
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

  // QUFB and QkJC decode to AAA and BBB, equal in length, so a version built from the size alone
  // would not change.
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
  // Rows are inserted directly to hold names planted by hand. The files behind 'up' and 'deep'
  // exist, so their refusal comes from the path; 'gone' has no file and 'dir' names a folder.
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

TEST(PictureUrlTest, NamesThePromptAndKindOfAStoredPictureOnly) {
  struct Case {
    const char* url;
    std::optional<std::pair<std::string, std::string>> key;
  };
  // A repeated id takes its last value, and an empty id is still a key, but a missing kind or the
  // cut escape "%2" rejects the whole URL.
  const Case cases[] = {
      {"/pictures?id=p&kind=image&type=image%2Fpng&v=1", {{"p", "image"}}},
      {"/pictures?v=2&kind=startFrame&id=a%20b%26c", {{"a b&c", "startFrame"}}},
      {"/pictures?id=x+y&kind=image", {{"x y", "image"}}},
      {"/pictures?id=&kind=image", {{"", "image"}}},
      {"/pictures?id=abc%00x&kind=image", {{std::string("abc\0x", 5), "image"}}},
      {"/pictures?id=a&id=b&kind=image", {{"b", "image"}}},
      {"/pictures?id=p", std::nullopt},
      {"/pictures?id=p%2&kind=image", std::nullopt},
      {"/history?id=p&kind=image", std::nullopt},
      {"data:image/png;base64,QUFB", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto key = storage::parse_picture_url(c.url);
    // Must be an ASSERT: it stops the test before *c.key is read from an empty optional.
    ASSERT_EQ(key.has_value(), c.key.has_value()) << c.url;
    if (key) {
      EXPECT_EQ(std::pair(key->prompt_id, key->kind), *c.key) << c.url;
    }
  }
}

// Every byte goes into a URL and comes back, NUL and non-ASCII ones included.
TEST(PictureUrlTest, PercentEncodingCarriesEveryByte) {
  std::string every_byte;
  // The counter is an int because an unsigned 8-bit one would wrap from 255 to 0 and never end the
  // loop.
  for (int byte = 0; byte < 256; ++byte) every_byte.push_back(static_cast<char>(byte));
  const std::string encoded = storage::percent_encoded(every_byte);
  EXPECT_EQ(encoded.find_first_not_of(
                "%0123456789ABCDEFabcdefghijklmnopqrstuvwxyzGHIJKLMNOPQRSTUVWXYZ-._~"),
            std::string::npos);
  EXPECT_EQ(storage::percent_decoded(encoded), every_byte);
  // The é is two bytes in UTF-8, C3 and A9, each escaped separately.
  EXPECT_EQ(storage::percent_encoded("a b/é"), "a%20b%2F%C3%A9");
}

}  // namespace
}  // namespace lumicrate::testing
