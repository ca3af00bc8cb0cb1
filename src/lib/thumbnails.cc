#include "lib/thumbnails.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <system_error>

#include "lib/app_config.h"
#include "lib/gobject_ptr.h"

namespace lumicrate::host {

namespace fs = std::filesystem;

fs::path thumbnail_cache_dir() {
  return fs::path(g_get_user_cache_dir()) / kApplicationId / "thumbnails";
}

ThumbnailChoice thumbnail_for(const fs::path& original, std::string_view content_type,
                              std::string_view key, const fs::path& cache_dir) {
  ThumbnailChoice as_stored{original, std::string(content_type)};
  GCharPtr hash(g_compute_checksum_for_data(
      G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(key.data()), key.size()));
  // A picture with transparency keeps it as PNG; anything else is smaller as JPEG.
  for (const auto& [extension, type] :
       {std::pair{".jpg", "image/jpeg"}, std::pair{".png", "image/png"}}) {
    const fs::path cached = cache_dir / (std::string(hash.get()) + extension);
    std::error_code ec;
    if (fs::is_regular_file(cached, ec)) return {cached, type};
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
  const fs::path cached = cache_dir / (std::string(hash.get()) + (alpha ? ".png" : ".jpg"));
  std::error_code ec;
  fs::create_directories(cache_dir, ec);
  // Written under a name of this process and thread, then renamed: a reader never sees half a
  // file, and two makers of the same thumbnail do not write into each other's.
  const fs::path partial = cache_dir / (std::string(hash.get()) + "." + std::to_string(::getpid()) +
                                        "-" + std::to_string(::gettid()) + ".partial");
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

}  // namespace lumicrate::host
