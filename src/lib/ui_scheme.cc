#include "lib/ui_scheme.h"

#include <libsoup/soup.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/app_config.h"
#include "lib/download_writer.h"
#include "lib/downloads.h"
#include "lib/gobject_ptr.h"
#include "lib/gzip.h"
#include "lib/index_prefetch.h"
#include "lib/thumbnails.h"
#include "lib/trusted_pages.h"
#include "storage/app_paths.h"
#include "storage/json_text.h"
#include "storage/load.h"
#include "storage/orphan_pictures.h"
#include "storage/picture_lookup.h"

namespace lumicrate::host {

namespace {

void refuse(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* message) {
  GError* error = g_error_new_literal(G_IO_ERROR, code, message);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Picture responses may never run anything, whatever a stored file holds.
constexpr const char* kPicturePolicy = "default-src 'none'; style-src 'unsafe-inline'; sandbox";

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

void finish_with(WebKitURISchemeRequest* request, GInputStream* stream, gint64 size,
                 const char* type, const char* policy, const char* cache, guint status = 200) {
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream, size));
  webkit_uri_scheme_response_set_content_type(response.get(), type);
  // Setting headers replaces all of them, the content type included, so it is repeated here.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type);
  soup_message_headers_append(headers, "Content-Security-Policy", policy);
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", cache);
  // A development build's page comes from the development server and reads these routes across
  // origins; a release build answers its own origin alone.
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const std::string server = view != nullptr ? trusted_pages_of(view).development_server() : "";
  if (!server.empty())
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", server.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// The query parameters of the request's URI; empty when it has none or they don't parse.
class QueryParams {
 public:
  explicit QueryParams(WebKitURISchemeRequest* request) {
    GUri* uri =
        g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED_QUERY, nullptr);
    const char* query = uri != nullptr ? g_uri_get_query(uri) : nullptr;
    if (query != nullptr) table_ = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, nullptr);
    if (uri != nullptr) g_uri_unref(uri);
  }
  ~QueryParams() {
    if (table_ != nullptr) g_hash_table_unref(table_);
  }
  QueryParams(const QueryParams&) = delete;
  QueryParams& operator=(const QueryParams&) = delete;

  const char* get(const char* name) const {
    return table_ != nullptr ? static_cast<const char*>(g_hash_table_lookup(table_, name))
                             : nullptr;
  }

 private:
  GHashTable* table_ = nullptr;
};

// Sends a picture file; the URL carries its version, so a response may be kept for good.
void finish_with_picture_file(WebKitURISchemeRequest* request, const std::filesystem::path& path,
                              const char* content_type) {
  GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
  GObjectPtr<GFileInputStream> stream(g_file_read(file.get(), nullptr, nullptr));
  GObjectPtr<GFileInfo> info(
      stream != nullptr ? g_file_input_stream_query_info(
                              stream.get(), G_FILE_ATTRIBUTE_STANDARD_SIZE, nullptr, nullptr)
                        : nullptr);
  if (info == nullptr) {
    refuse(request, G_IO_ERROR_NOT_FOUND, "not found");
    return;
  }
  finish_with(request, G_INPUT_STREAM(stream.get()), g_file_info_get_size(info.get()), content_type,
              kPicturePolicy, "private, max-age=31536000, immutable");
}

// A thumbnail being found or made on a worker thread, for a request answered on the main one.
struct ThumbnailJob {
  std::filesystem::path original;
  std::string content_type;
  std::string key;
  ThumbnailChoice choice;
};

void make_thumbnail(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<ThumbnailJob*>(data);
  job->choice = thumbnail_for(job->original, job->content_type, job->key, thumbnail_cache_dir());
  g_task_return_boolean(task, TRUE);
}

void send_thumbnail(GObject*, GAsyncResult* result, gpointer user_data) {
  // The reference the task took on the request ends here.
  const GObjectPtr<WebKitURISchemeRequest> request(static_cast<WebKitURISchemeRequest*>(user_data));
  const auto* job = static_cast<const ThumbnailJob*>(g_task_get_task_data(G_TASK(result)));
  finish_with_picture_file(request.get(), job->choice.path, job->choice.content_type.c_str());
}

// app://localhost/pictures?id=ID&kind=KIND&v=VERSION: the stored picture of that prompt and
// kind, found through the picture index. With size=thumb, its thumbnail instead (made on a worker
// thread the first time, so the window never waits for a picture to be decoded).
void serve_picture(WebKitURISchemeRequest* request) {
  const QueryParams params(request);
  const char* id = params.get("id");
  const char* kind = params.get("kind");
  std::optional<storage::PictureFile> picture;
  if (id != nullptr && kind != nullptr) {
    auto found = storage::find_picture_file(&storage::xdg_app_data_dir, id, kind);
    if (found) picture = std::move(*found);
  }
  if (!picture) {
    refuse(request, G_IO_ERROR_NOT_FOUND, "not found");
    return;
  }
  const char* content_type = picture_content_type(picture->mime_type);
  const char* size = params.get("size");
  if (size == nullptr || std::string_view(size) != "thumb") {
    finish_with_picture_file(request, picture->path, content_type);
    return;
  }
  auto* job =
      new ThumbnailJob{picture->path, content_type, thumbnail_key(id, kind, picture->version), {}};
  const GObjectPtr<GTask> task(
      g_task_new(nullptr, nullptr, &send_thumbnail, g_object_ref(request)));
  g_task_set_task_data(task.get(), job,
                       [](gpointer data) { delete static_cast<ThumbnailJob*>(data); });
  g_task_run_in_thread(task.get(), &make_thumbnail);
}

// A storage read's answer: its JSON, or its failure message as text with status 500, so the page
// can show what went wrong. Never cached: the library changes with every save.
void finish_with_read(WebKitURISchemeRequest* request, storage::Result<storage::JsonOutput> read) {
  const std::string_view text = read ? read->view() : std::string_view(read.error());
  GBytes* bytes = g_bytes_new(text.data(), text.size());
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  finish_with(request, stream.get(), static_cast<gint64>(text.size()),
              read ? "application/json" : "text/plain; charset=utf-8", kContentPolicy, "no-store",
              read ? 200 : 500);
}

std::string escaped(std::string_view text) {
  const GCharPtr escaped(g_uri_escape_string(std::string(text).c_str(), nullptr, FALSE));
  return escaped.get();
}

// The URL of a picture in the library index (carrying the stored media type, which the page
// needs to turn the bytes back into the same data URL a full load gives).
std::string index_picture_url(const storage::PictureReference& picture) {
  return "/pictures?id=" + escaped(picture.prompt_id) + "&kind=" + escaped(picture.kind) +
         "&type=" + escaped(picture.mime_type) + "&v=" + escaped(picture.version);
}

// The index route's answer: the library index, gzip-compressed. The page receives a scheme's
// answer in small pieces, and the compressed index is a tenth of the text (860 KB for 50,000
// prompts instead of 11 MB: 0.5 s less to receive).
storage::Result<std::string> compressed_library_index() {
  auto index = storage::load_library_index(&storage::xdg_app_data_dir, &index_picture_url);
  if (!index) return std::move(index).take_error();
  return gzip(index->view());
}

void finish_with_compressed_index(WebKitURISchemeRequest* request,
                                  storage::Result<std::string> index) {
  if (!index) {
    finish_with_read(request, std::move(index).take_error());
    return;
  }
  auto* text = new std::string(std::move(*index));
  const gsize size = text->size();
  GBytes* bytes = g_bytes_new_with_free_func(
      text->data(), size, [](gpointer data) { delete static_cast<std::string*>(data); }, text);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  finish_with(request, stream.get(), static_cast<gint64>(size), "application/gzip", kContentPolicy,
              "no-store");
}

// app://localhost/library: the library without picture bytes, each picture the URL of its file,
// gzip-compressed. The first request gets the index read ahead at start-up, unless that read
// failed: the index is then read again, so the page sees what a read now gives.
void serve_library_index(WebKitURISchemeRequest* request) {
  const auto read_now = [](WebKitURISchemeRequest* request) {
    finish_with_compressed_index(request, compressed_library_index());
  };
  const std::shared_ptr<WebKitURISchemeRequest> held(
      WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), GObjectUnref());
  const bool taken =
      library_index_prefetch().take([held, read_now](storage::Result<std::string> index) {
        if (index) {
          finish_with_compressed_index(held.get(), std::move(index));
        } else {
          read_now(held.get());
        }
      });
  if (!taken) read_now(request);
}

// app://localhost/history?id=ID: one prompt's history entries, newest first.
void serve_history(WebKitURISchemeRequest* request) {
  const QueryParams params(request);
  const char* id = params.get("id");
  if (id == nullptr) {
    refuse(request, G_IO_ERROR_NOT_FOUND, "not found");
    return;
  }
  finish_with_read(request, storage::load_prompt_history(&storage::xdg_app_data_dir, id));
}

// The whole body of a request, or nothing when it has none or it cannot be read.
std::optional<std::string> request_body(WebKitURISchemeRequest* request) {
  const GObjectPtr<GInputStream> body(webkit_uri_scheme_request_get_http_body(request));
  if (body == nullptr) return std::nullopt;
  std::string text;
  char buffer[64 * 1024];
  for (;;) {
    const gssize n = g_input_stream_read(body.get(), buffer, sizeof buffer, nullptr, nullptr);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

// POST app://localhost/downloads: a file the page made, written into Downloads with its
// pictures put in from their files (see write_download). The body is one line of JSON
// ({"name", "token", "pictures": [[id, kind], ...]}), a line break, then the file's text.
void serve_download(WebKitURISchemeRequest* request) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  auto body = method != nullptr && std::string_view(method) == "POST" ? request_body(request)
                                                                      : std::nullopt;
  const size_t line_end = body ? body->find('\n') : std::string::npos;
  if (line_end == std::string::npos) {
    refuse(request, G_IO_ERROR_INVALID_ARGUMENT, "not a download");
    return;
  }
  auto header = storage::parse_json(std::string_view(*body).substr(0, line_end));
  const auto text = std::string_view(*body).substr(line_end + 1);
  std::vector<PictureSlot> pictures;
  std::string name;
  std::string token;
  try {
    if (!header || !header->is_object()) throw std::invalid_argument("header");
    name = header->at("name").get<std::string>();
    token = header->at("token").get<std::string>();
    for (const auto& slot : header->at("pictures")) {
      pictures.push_back({slot.at(0).get<std::string>(), slot.at(1).get<std::string>()});
    }
  } catch (const std::exception&) {
    refuse(request, G_IO_ERROR_INVALID_ARGUMENT, "not a download");
    return;
  }
  auto written =
      write_download(downloads_dir(), name, text, token, pictures, &storage::xdg_app_data_dir);
  storage::Result<storage::JsonOutput> answer =
      written ? storage::Result<storage::JsonOutput>(
                    storage::JsonOutput(storage::to_json_text(storage::Json(written->string()))))
              : storage::Result<storage::JsonOutput>(storage::fail(written.error()));
  finish_with_read(request, std::move(answer));
}

void serve_ui_file(WebKitURISchemeRequest* request, gpointer user_data) {
  auto* view = static_cast<WebKitWebView*>(user_data);
  if (webkit_uri_scheme_request_get_web_view(request) != view) {
    refuse(request, G_IO_ERROR_PERMISSION_DENIED, "not our view");
    return;
  }
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  if (uri.rfind(std::string(kOrigin) + "/", 0) != 0) {
    refuse(request, G_IO_ERROR_NOT_FOUND, "unknown host");
    return;
  }
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path == "/pictures") {
    serve_picture(request);
    return;
  }
  if (path == "/library") {
    serve_library_index(request);
    return;
  }
  if (path == "/history") {
    serve_history(request);
    return;
  }
  if (path == "/downloads") {
    serve_download(request);
    return;
  }
  if (path.empty() || path == "/") path = "/index.html";
  if (path.find("..") != std::string::npos) {
    refuse(request, G_IO_ERROR_NOT_FOUND, "not found");
    return;
  }

  GBytes* bytes = g_resources_lookup_data((std::string(kResourceRoot) + path).c_str(),
                                          G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (bytes == nullptr) {
    refuse(request, G_IO_ERROR_NOT_FOUND, "not found");
    return;
  }
  const gsize size = g_bytes_get_size(bytes);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);

  finish_with(request, stream.get(), static_cast<gint64>(size), content_type_for(path),
              kContentPolicy, "no-store");
}

}  // namespace

void read_library_index_ahead() {
  library_index_prefetch().start(&storage::xdg_app_data_dir, [] {
    // Before the library is read: pictures that an import killed part-way stored for prompts
    // that never reached the list would otherwise stay for good, unread and unremovable.
    if (auto swept = storage::remove_orphan_pictures(&storage::xdg_app_data_dir); !swept) {
      std::fprintf(stderr, "%s: pictures of no prompt could not be removed: %s\n", kProductName,
                   swept.error().c_str());
    }
    return compressed_library_index();
  });
}

const char* content_type_for(std::string_view path) {
  struct Type {
    std::string_view extension;
    const char* content_type;
  };
  static constexpr Type kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".woff2", "font/woff2"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".json", "application/json"},
  };
  for (const Type& type : kTypes) {
    if (path.ends_with(type.extension)) return type.content_type;
  }
  return "application/octet-stream";
}

void register_ui_scheme(WebKitWebContext* context, WebKitWebView* view) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  webkit_web_context_register_uri_scheme(context, kScheme, &serve_ui_file, view, nullptr);
}

}  // namespace lumicrate::host
