#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace lumicrate::host {

// The width of a card's picture: 220-pixel columns on a double-density screen.
inline constexpr int kThumbnailWidth = 440;

// Where thumbnails are kept: the user's cache folder, never the library's own, so that a
// backup of the library never carries them and clearing the cache loses nothing.
std::filesystem::path thumbnail_cache_dir();

// What to send for a picture's thumbnail: a file and its content type.
struct ThumbnailChoice {
  std::filesystem::path path;
  std::string content_type;
};

// The thumbnail of a stored picture, made and cached on first use. `key` names the picture and
// its version, so a replaced picture gets a thumbnail of its own. The original is given back when
// it is no wider than a thumbnail or cannot be decoded: a card then shows the original, never an
// error. Safe to call from a worker thread.
ThumbnailChoice thumbnail_for(const std::filesystem::path& original, std::string_view content_type,
                              std::string_view key, const std::filesystem::path& cache_dir);

}  // namespace lumicrate::host
