#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace lumicrate::service {

// The width of a card's picture: 220-pixel columns on a double-density screen.
inline constexpr int kThumbnailWidth = 440;

// Where thumbnails are kept: the user's cache folder, never the library's own, so that a
// backup of the library never carries them and clearing the cache loses nothing.
std::filesystem::path thumbnail_cache_dir();

// What names a stored picture's thumbnail: the picture's prompt id, kind and file version, so a
// replaced picture gets a thumbnail of its own.
std::string thumbnail_key(std::string_view prompt_id, std::string_view kind,
                          std::string_view version);
// The name of the key's thumbnail in the cache, without its extension (".jpg" or ".png").
std::string thumbnail_stem(std::string_view key);

// What to send for a picture's thumbnail: a file and its content type.
struct ThumbnailChoice {
  std::filesystem::path path;
  std::string content_type;
};

// The thumbnail of a stored picture, made and cached on first use; a cached file that is not a
// whole thumbnail is made again. `key` names the picture and its version (thumbnail_key). The
// original is given back when it is no wider than a thumbnail or cannot be decoded: a card then
// shows the original, never an error. Safe to call from a worker thread.
ThumbnailChoice thumbnail_for(const std::filesystem::path& original, std::string_view content_type,
                              std::string_view key, const std::filesystem::path& cache_dir);

}  // namespace lumicrate::service
