#include "service/thumbnails.h"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <system_error>

#include "service/app_config.h"
#include "service/gobject_ptr.h"
#include "storage/files.h"

namespace lumicrate::service {

namespace fs = std::filesystem;

namespace {

// The least a thumbnail file can be: a whole PNG of one pixel is 67 bytes.
constexpr off_t kMinThumbnailBytes = 64;

constexpr std::array<unsigned char, 3> kJpegStart = {0xFF, 0xD8, 0xFF};
constexpr std::array<unsigned char, 2> kJpegEnd = {0xFF, 0xD9};
constexpr std::array<unsigned char, 8> kPngStart = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The IEND chunk that closes every PNG: its length (0), its type and its CRC.
constexpr std::array<unsigned char, 12> kPngEnd = {0,   0,   0,    0,    'I',  'E',
                                                   'N', 'D', 0xAE, 0x42, 0x60, 0x82};

// Whether the file holds `expected` at `offset`.
template <size_t N>
bool has_bytes_at(int fd, off_t offset, const std::array<unsigned char, N>& expected) {
  std::array<unsigned char, N> bytes{};
  return ::pread(fd, bytes.data(), N, offset) == static_cast<ssize_t>(N) && bytes == expected;
}

// Whether a cached file is a whole thumbnail as made here: its format's signature at the start
// and its closing marker at the end (so neither a stray file nor a cut one passes), and a
// picture of a thumbnail's width. A damaged file must never be served: the page keeps a picture
// URL's answer for good, so the card would stay blank.
bool is_whole_thumbnail(const fs::path& path, bool png) {
  const storage::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_size < kMinThumbnailBytes) {
    return false;
  }
  const bool marked = png ? has_bytes_at(file.get(), 0, kPngStart) &&
                                has_bytes_at(file.get(), info.st_size - 12, kPngEnd)
                          : has_bytes_at(file.get(), 0, kJpegStart) &&
                                has_bytes_at(file.get(), info.st_size - 2, kJpegEnd);
  if (!marked) return false;
  int width = 0;
  int height = 0;
  return gdk_pixbuf_get_file_info(path.c_str(), &width, &height) != nullptr &&
         width == kThumbnailWidth && height > 0;
}

}  // namespace

fs::path thumbnail_cache_dir() {
  return fs::path(g_get_user_cache_dir()) / kApplicationId / "thumbnails";
}

std::string thumbnail_key(std::string_view prompt_id, std::string_view kind,
                          std::string_view version) {
  std::string key(prompt_id);
  key.append("\n").append(kind).append("\n").append(version);
  return key;
}

std::string thumbnail_stem(std::string_view key) {
  const GCharPtr hash(g_compute_checksum_for_data(
      G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(key.data()), key.size()));
  return hash.get();
}

ThumbnailChoice thumbnail_for(const fs::path& original, std::string_view content_type,
                              std::string_view key, const fs::path& cache_dir) {
  ThumbnailChoice as_stored{original, std::string(content_type)};
  const std::string stem = thumbnail_stem(key);
  // A picture with transparency keeps it as PNG; anything else is smaller as JPEG.
  for (const auto& [extension, type] :
       {std::pair{".jpg", "image/jpeg"}, std::pair{".png", "image/png"}}) {
    const fs::path cached = cache_dir / (stem + extension);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(cached, ec))) continue;
    if (is_whole_thumbnail(cached, std::strcmp(extension, ".png") == 0)) return {cached, type};
    // Made again below, under the name the picture asks for.
    fs::remove(cached, ec);
  }

  int width = 0;
  int height = 0;
  if (gdk_pixbuf_get_file_info(original.c_str(), &width, &height) == nullptr ||
      width <= kThumbnailWidth) {
    return as_stored;
  }
  GObjectPtr<GdkPixbuf> scaled(
      gdk_pixbuf_new_from_file_at_scale(original.c_str(), kThumbnailWidth, -1, TRUE, nullptr));
  if (scaled == nullptr) return as_stored;

  const bool alpha = gdk_pixbuf_get_has_alpha(scaled.get()) != FALSE;
  const fs::path cached = cache_dir / (stem + (alpha ? ".png" : ".jpg"));
  std::error_code ec;
  fs::create_directories(cache_dir, ec);
  // Written under a name of this process and thread, then renamed: a reader never sees half a
  // file, and two makers of the same thumbnail do not write into each other's.
  const fs::path partial = cache_dir / (stem + "." + std::to_string(::getpid()) + "-" +
                                        std::to_string(::gettid()) + ".partial");
  const gboolean saved =
      alpha ? gdk_pixbuf_save(scaled.get(), partial.c_str(), "png", nullptr, nullptr)
            : gdk_pixbuf_save(scaled.get(), partial.c_str(), "jpeg", nullptr, "quality", "85",
                              nullptr);
  if (saved == FALSE || ::rename(partial.c_str(), cached.c_str()) != 0) {
    ::unlink(partial.c_str());
    return as_stored;
  }
  return {cached, alpha ? "image/png" : "image/jpeg"};
}

}  // namespace lumicrate::service
