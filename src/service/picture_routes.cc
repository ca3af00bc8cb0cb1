#include "service/picture_routes.h"

#include <gio/gio.h>

#include <cstdint>
#include <span>
#include <vector>

#include "service/gobject_ptr.h"
#include "service/thumbnails.h"
#include "storage/json_text.h"
#include "storage/pictures.h"
#include "storage/url_query.h"

namespace lumicrate::service {

namespace {

// Picture responses may never run anything, whatever a stored file holds.
constexpr const char* kPicturePolicy = "default-src 'none'; style-src 'unsafe-inline'; sandbox";
// The URL carries the picture's version, so an answer may be kept for good.
constexpr const char* kPictureCache = "private, max-age=31536000, immutable";

// The content type a stored picture is served with: its stored media type when that is a
// picture type a web view shows, so that a row can never make the page's origin serve a page.
const char* picture_content_type(std::string_view stored) {
  static constexpr const char* kTypes[] = {"image/png",  "image/jpeg",    "image/gif", "image/webp",
                                           "image/avif", "image/svg+xml", "image/bmp"};
  if (stored == "image/jpg") return "image/jpeg";
  for (const char* type : kTypes) {
    if (stored == type) return type;
  }
  return "application/octet-stream";
}

RouteResponse picture_file(std::filesystem::path path, const char* content_type) {
  RouteResponse response;
  response.content_type = content_type;
  response.policy = kPicturePolicy;
  response.cache = kPictureCache;
  response.file = std::move(path);
  return response;
}

// A thumbnail being found or made on a worker thread, for a request answered on the main one.
struct ThumbnailJob {
  std::filesystem::path original;
  std::string content_type;
  std::string key;
  Respond respond;
  ThumbnailChoice choice;
};

void make_thumbnail(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<ThumbnailJob*>(data);
  job->choice = thumbnail_for(job->original, job->content_type, job->key, thumbnail_cache_dir());
  g_task_return_boolean(task, TRUE);
}

void send_thumbnail(GObject*, GAsyncResult* result, gpointer) {
  auto* job = static_cast<ThumbnailJob*>(g_task_get_task_data(G_TASK(result)));
  job->respond(picture_file(job->choice.path, job->choice.content_type.c_str()));
}

}  // namespace

std::string picture_url(const storage::PictureReference& picture) {
  using storage::percent_encoded;
  return "/pictures?id=" + percent_encoded(picture.prompt_id) +
         "&kind=" + percent_encoded(picture.kind) + "&type=" + percent_encoded(picture.mime_type) +
         // A picture whose file is gone says so, last (the page reads the mark off the URL's end):
         // the page shows "No image" without asking.
         (picture.version.empty() ? std::string("&missing=1")
                                  : "&v=" + percent_encoded(picture.version));
}

void serve_picture(const RouteRequest& request, RouteContext& context, const Respond& respond) {
  const std::string* id = request.param("id");
  const std::string* kind = request.param("kind");
  if (id == nullptr || kind == nullptr) {
    respond(not_found());
    return;
  }
  auto found = context.reader.picture(*id, *kind);
  if (!found || !*found) {
    respond(not_found());
    return;
  }
  const storage::PictureFile& picture = **found;
  const char* content_type = picture_content_type(picture.mime_type);
  const std::string* size = request.param("size");
  if (size == nullptr || *size != "thumb") {
    respond(picture_file(picture.path, content_type));
    return;
  }
  auto* job = new ThumbnailJob{
      picture.path, content_type, thumbnail_key(*id, *kind, picture.version), respond, {}};
  const GObjectPtr<GTask> task(g_task_new(nullptr, nullptr, &send_thumbnail, nullptr));
  g_task_set_task_data(task.get(), job,
                       [](gpointer data) { delete static_cast<ThumbnailJob*>(data); });
  g_task_run_in_thread(task.get(), &make_thumbnail);
}

}  // namespace lumicrate::service
