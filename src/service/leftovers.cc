#include "service/leftovers.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "service/app_config.h"
#include "service/download_folder.h"
#include "service/gobject_ptr.h"
#include "service/thumbnails.h"
#include "storage/files.h"
#include "storage/load.h"
#include "storage/orphan_pictures.h"
#include "storage/picture_lookup.h"

namespace lumicrate::service {

namespace fs = std::filesystem;

namespace {

bool written_before(const fs::directory_entry& entry, fs::file_time_type cutoff) {
  std::error_code ec;
  const fs::file_time_type written = entry.last_write_time(ec);
  return !ec && written < cutoff;
}

void clear_leftovers(GTask* task, gpointer, gpointer, GCancellable*) {
  const auto now = fs::file_time_type::clock::now();
  remove_partial_downloads(downloads_dir());
  if (auto removed = storage::remove_unnamed_picture_files(&storage::xdg_app_data_dir); !removed) {
    std::fprintf(stderr, "%s: picture files of no picture could not be removed: %s\n", kProductName,
                 removed.error().c_str());
  }
  remove_stale_thumbnails(&storage::xdg_app_data_dir, thumbnail_cache_dir(), now);
  g_task_return_boolean(task, TRUE);
}

}  // namespace

void remove_partial_downloads(const fs::path& dir) {
  std::vector<fs::path> partials;
  std::error_code ec;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    if (it->path().filename().string().starts_with(kPartialDownloadPrefix)) {
      partials.push_back(it->path());
    }
  }
  for (const fs::path& path : partials) {
    // Only the files the download writer makes: a link or a folder of that name is not ours.
    const storage::FileDescriptor file(
        ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (file.get() < 0 || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) continue;
    // A writer holds its partial file locked until the file is published.
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;
    // Deleted under the lock, and only if the name still names the file that was locked: a
    // writer that locks it next sees it gone and makes another.
    struct stat named {};
    if (::lstat(path.c_str(), &named) == 0 && named.st_ino == opened.st_ino &&
        named.st_dev == opened.st_dev) {
      ::unlink(path.c_str());
    }
  }
}

void remove_stale_thumbnails(const storage::AppDataDirProvider& provider, const fs::path& cache_dir,
                             fs::file_time_type cutoff) {
  // Opening a library that is not there would create one.
  if (!storage::library_exists(provider)) return;
  std::unordered_set<std::string> current;
  auto visited = storage::visit_listed_pictures(provider, [&](const storage::PictureReference& p) {
    if (!p.version.empty())
      current.insert(thumbnail_stem(thumbnail_key(p.prompt_id, p.kind, p.version)));
  });
  if (!visited) {
    // Without the list of pictures, any thumbnail may be a current one.
    std::fprintf(stderr, "%s: old thumbnails could not be removed: %s\n", kProductName,
                 visited.error().c_str());
    return;
  }
  std::vector<fs::path> stale;
  std::error_code ec;
  for (auto it = fs::directory_iterator(cache_dir, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const size_t dot = name.find('.');
    const std::string_view extension =
        dot == std::string::npos ? std::string_view() : std::string_view(name).substr(dot);
    if ((extension == ".jpg" || extension == ".png") && current.contains(name.substr(0, dot))) {
      continue;
    }
    std::error_code status_error;
    // A link is never one of ours, and its own time cannot be read this way: it goes.
    if (it->is_symlink(status_error) || written_before(*it, cutoff)) stale.push_back(it->path());
  }
  for (const fs::path& path : stale) fs::remove_all(path, ec);
}

void clear_leftovers_in_background() {
  g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer) -> gboolean {
        const GObjectPtr<GTask> task(g_task_new(
            nullptr, nullptr, [](GObject*, GAsyncResult*, gpointer) {}, nullptr));
        g_task_run_in_thread(task.get(), &clear_leftovers);
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
}

}  // namespace lumicrate::service
