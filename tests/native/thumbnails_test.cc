#include "service/thumbnails.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include "service/gobject_ptr.h"
#include "test_support.h"

namespace lumicrate::testing {
namespace {

// Writes a picture of the given size: opaque as JPEG-able PNG, or with transparency.
fs::path write_picture(const fs::path& path, int width, int height, bool alpha) {
  service::GObjectPtr<GdkPixbuf> pixbuf(
      gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height));
  gdk_pixbuf_fill(pixbuf.get(), alpha ? 0x3366cc80 : 0xcc6633ff);
  EXPECT_TRUE(gdk_pixbuf_save(pixbuf.get(), path.c_str(), "png", nullptr, nullptr));
  return path;
}

std::pair<int, int> size_of(const fs::path& path) {
  int width = 0;
  int height = 0;
  EXPECT_NE(gdk_pixbuf_get_file_info(path.c_str(), &width, &height), nullptr) << path;
  return {width, height};
}

TEST(ThumbnailsTest, AWidePictureGetsACachedThumbnailOfItsOwnVersion) {
  TempBase temp;
  const fs::path cache = temp.base() / "cache";
  const fs::path original = write_picture(temp.base() / "p.png", 1200, 900, false);

  const auto first = service::thumbnail_for(original, "image/png", "p\nimage\nv1", cache);
  EXPECT_EQ(first.path.parent_path(), cache);
  EXPECT_EQ(first.content_type, "image/jpeg");
  EXPECT_EQ(size_of(first.path), std::make_pair(service::kThumbnailWidth, 330));

  // Found again without decoding: the original may be gone by then.
  fs::remove(original);
  EXPECT_EQ(service::thumbnail_for(original, "image/png", "p\nimage\nv1", cache).path, first.path);
  // Another version of the picture is another thumbnail.
  write_picture(original, 900, 900, true);
  const auto second = service::thumbnail_for(original, "image/png", "p\nimage\nv2", cache);
  EXPECT_NE(second.path, first.path);
  EXPECT_EQ(second.content_type, "image/png") << "transparency is kept";
  EXPECT_EQ(size_of(second.path),
            std::make_pair(service::kThumbnailWidth, service::kThumbnailWidth));
  EXPECT_EQ(files_in(cache).size(), 2u) << "no partial file is left";
}

TEST(ThumbnailsTest, ANarrowOrUndecodablePictureIsSentAsItIs) {
  TempBase temp;
  const fs::path cache = temp.base() / "cache";
  const fs::path narrow =
      write_picture(temp.base() / "n.png", service::kThumbnailWidth, 2000, false);
  const fs::path broken = temp.base() / "b.png";
  write_file(broken, "\x89PNG not really");
  for (const fs::path& original : {narrow, broken}) {
    const auto choice = service::thumbnail_for(original, "image/png", original.string(), cache);
    EXPECT_EQ(choice.path, original);
    EXPECT_EQ(choice.content_type, "image/png");
  }
  EXPECT_FALSE(fs::exists(cache) && !files_in(cache).empty());
}

// A file at a thumbnail's place in the cache that is not a whole thumbnail (a write cut short, a
// damaged disk, anything else) is never sent: the page keeps a picture URL's answer for good, so
// its card would stay blank. It is made again.
TEST(ThumbnailsTest, ADamagedCachedThumbnailIsMadeAgain) {
  TempBase temp;
  const fs::path cache = temp.base() / "cache";
  const fs::path original = write_picture(temp.base() / "p.png", 1200, 900, false);
  const std::string key = service::thumbnail_key("p", "image", "v1");
  const std::string made =
      read_file(service::thumbnail_for(original, "image/png", key, cache).path);
  const fs::path other = write_picture(temp.base() / "other.png", 300, 200, false);
  const fs::path narrow_jpeg = temp.base() / "narrow.jpg";
  {
    service::GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_file(other.c_str(), nullptr));
    ASSERT_TRUE(gdk_pixbuf_save(pixbuf.get(), narrow_jpeg.c_str(), "jpeg", nullptr, nullptr));
  }
  struct Case {
    const char* name;
    std::string bytes;
    const char* extension;
  };
  const Case cases[] = {
      {"an empty file", "", ".jpg"},
      {"text", std::string(200, 'x'), ".jpg"},
      {"a JPEG's first bytes alone", "\xFF\xD8\xFF\xE0", ".jpg"},
      {"a JPEG cut short", made.substr(0, made.size() / 2), ".jpg"},
      {"a whole JPEG of another width", read_file(narrow_jpeg), ".jpg"},
      {"garbage under the other format's name", std::string(500, '\x89'), ".png"},
      {"a PNG's signature alone", "\x89PNG\r\n\x1a\n", ".png"},
  };
  const fs::path expected = cache / (service::thumbnail_stem(key) + ".jpg");
  for (const Case& c : cases) {
    fs::remove_all(cache);
    write_file(cache / (service::thumbnail_stem(key) + c.extension), c.bytes);
    const auto choice = service::thumbnail_for(original, "image/png", key, cache);
    EXPECT_EQ(choice.path, expected) << c.name;
    EXPECT_EQ(choice.content_type, "image/jpeg") << c.name;
    EXPECT_EQ(size_of(choice.path), std::make_pair(service::kThumbnailWidth, 330)) << c.name;
    EXPECT_TRUE(read_file(choice.path) == made) << c.name;
    EXPECT_EQ(files_in(cache), std::vector<std::string>{expected.filename().string()}) << c.name;
  }
  // A damaged file is never sent, even when the original cannot be made small: it goes.
  fs::remove_all(cache);
  write_file(expected, "");
  const auto as_stored = service::thumbnail_for(other, "image/png", key, cache);
  EXPECT_EQ(as_stored.path, other);
  EXPECT_FALSE(fs::exists(expected));
}

TEST(ThumbnailsTest, TheCacheIsTheUsersCacheFolderNotTheLibrary) {
  EXPECT_EQ(service::thumbnail_cache_dir(),
            fs::path(g_get_user_cache_dir()) / "com.quillbin.desktop" / "thumbnails");
}

}  // namespace
}  // namespace lumicrate::testing
