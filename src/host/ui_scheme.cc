#include "host/ui_scheme.h"

#include <libsoup/soup.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "host/trusted_pages.h"
#include "service/app_config.h"
#include "service/gobject_ptr.h"
#include "service/index_prefetch.h"
#include "service/library_routes.h"
#include "service/route_table.h"
#include "service/storage_worker.h"
#include "storage/app_paths.h"
#include "storage/kept_connections.h"
#include "storage/library_reader.h"
#include "storage/orphan_pictures.h"
#include "storage/url_query.h"

namespace lumicrate::host {

namespace {

// The scheme's state for the life of the process: the view it serves, the workers its routes run
// on, and the kept read-only connection they read pictures and histories through (used on the
// storage worker's thread only).
struct Scheme {
  WebKitWebView* view;
  service::HostWorkers* workers;
  storage::LibraryReader reader{&storage::xdg_app_data_dir};
};

void refuse(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* message) {
  GError* error = g_error_new_literal(G_IO_ERROR, code, message);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// The query parameters of the request's URI, decoded; empty when it has none or they don't parse.
std::map<std::string, std::string> query_of(WebKitURISchemeRequest* request) {
  GUri* uri =
      g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED_QUERY, nullptr);
  const char* text = uri != nullptr ? g_uri_get_query(uri) : nullptr;
  // Decoded here rather than by GLib, which refuses a query holding %00: an id may hold any
  // character.
  auto query = text != nullptr ? storage::parse_query(text) : std::nullopt;
  if (uri != nullptr) g_uri_unref(uri);
  return query ? std::move(*query) : std::map<std::string, std::string>();
}

// The whole body of a request, or nothing when it has none or it cannot be read.
std::optional<std::string> body_of(WebKitURISchemeRequest* request) {
  const service::GObjectPtr<GInputStream> body(webkit_uri_scheme_request_get_http_body(request));
  if (body == nullptr) return std::string();
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    const gssize n = g_input_stream_read(body.get(), buffer, sizeof buffer, nullptr, nullptr);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

// The answer's body as a stream with its size: the file it names, or the bytes it holds.
std::optional<std::pair<service::GObjectPtr<GInputStream>, gint64>> body_stream(
    service::RouteResponse& response) {
  if (!response.file.empty()) {
    service::GObjectPtr<GFile> file(g_file_new_for_path(response.file.c_str()));
    service::GObjectPtr<GFileInputStream> stream(g_file_read(file.get(), nullptr, nullptr));
    service::GObjectPtr<GFileInfo> info(
        stream != nullptr ? g_file_input_stream_query_info(
                                stream.get(), G_FILE_ATTRIBUTE_STANDARD_SIZE, nullptr, nullptr)
                          : nullptr);
    if (info == nullptr) return std::nullopt;
    return std::pair{service::GObjectPtr<GInputStream>(G_INPUT_STREAM(stream.release())),
                     g_file_info_get_size(info.get())};
  }
  auto* bytes = new std::string(std::move(response.body));
  const gsize size = bytes->size();
  GBytes* held = g_bytes_new_with_free_func(
      bytes->data(), size, [](gpointer data) { delete static_cast<std::string*>(data); }, bytes);
  service::GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(held));
  g_bytes_unref(held);
  return std::pair{std::move(stream), static_cast<gint64>(size)};
}

void finish(WebKitURISchemeRequest* request, service::RouteResponse response) {
  auto body = body_stream(response);
  if (!body) {
    refuse(request, G_IO_ERROR_NOT_FOUND, "not found");
    return;
  }
  const char* type = response.content_type.c_str();
  service::GObjectPtr<WebKitURISchemeResponse> answer(
      webkit_uri_scheme_response_new(body->first.get(), body->second));
  webkit_uri_scheme_response_set_content_type(answer.get(), type);
  // Setting headers replaces all of them, the content type included, so it is repeated here.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type);
  soup_message_headers_append(headers, "Content-Security-Policy", response.policy);
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", response.cache);
  // A development build's page comes from the development server and reads these routes across
  // origins; a release build answers its own origin alone.
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const std::string server = view != nullptr ? trusted_pages_of(view).development_server() : "";
  if (!server.empty())
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", server.c_str());
  webkit_uri_scheme_response_set_http_headers(answer.get(), headers);  // takes ownership
  webkit_uri_scheme_response_set_status(answer.get(), response.status, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

// Runs the route's handler on its thread; the answer is finished on the main thread, whichever
// thread gives it, and only once. A handler that throws (no memory for a big body) is answered
// with the failure instead of leaving the page waiting.
void run_route(Scheme& scheme, const service::Route& route, service::RouteRequest request,
               const std::shared_ptr<WebKitURISchemeRequest>& held) {
  auto answered = std::make_shared<std::atomic<bool>>(false);
  service::Respond respond = [held, answered](service::RouteResponse response) {
    if (answered->exchange(true)) return;
    auto shared = std::make_shared<service::RouteResponse>(std::move(response));
    service::run_on_context(g_main_context_default(),
                            [held, shared] { finish(held.get(), std::move(*shared)); });
  };
  auto handle = [&scheme, &route, request = std::move(request), respond = std::move(respond)] {
    service::RouteContext context{.commands = {&storage::xdg_app_data_dir},
                                  .reader = scheme.reader};
    try {
      route.handler(request, context, respond);
    } catch (const std::bad_alloc&) {
      respond(service::text_answer(500, "out of memory"));
    } catch (const std::exception& error) {
      respond(service::text_answer(500, error.what()));
    }
  };
  switch (route.thread) {
    case service::RouteThread::main:
      handle();
      return;
    case service::RouteThread::storage:
      scheme.workers->storage.run(std::move(handle));
      return;
    case service::RouteThread::download:
      // Waits its turn among the storage work, so that it reads every write sent before it, then
      // leaves the storage worker free for what follows.
      scheme.workers->storage.run(
          [&downloads = scheme.workers->downloads, handle = std::move(handle)]() mutable {
            downloads.run(std::move(handle));
          });
      return;
  }
}

// Every request of our own view to app://localhost goes to the route table.
void serve(WebKitURISchemeRequest* request, gpointer data) {
  auto* scheme = static_cast<Scheme*>(data);
  if (webkit_uri_scheme_request_get_web_view(request) != scheme->view) {
    refuse(request, G_IO_ERROR_PERMISSION_DENIED, "not our view");
    return;
  }
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  if (uri.rfind(std::string(service::kOrigin) + "/", 0) != 0) {
    refuse(request, G_IO_ERROR_NOT_FOUND, "unknown host");
    return;
  }
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  service::RouteRequest route_request{.method = method != nullptr ? method : "GET",
                                      .path = webkit_uri_scheme_request_get_path(request),
                                      .query = query_of(request),
                                      .body = {}};
  const service::Route* route = service::find_route(route_request.path, route_request.method);
  if (route == nullptr) {
    refuse(request, G_IO_ERROR_NOT_FOUND, "not found");
    return;
  }
  if (route_request.method == "POST") {
    auto body = body_of(request);
    if (!body) {
      refuse(request, G_IO_ERROR_INVALID_DATA, "the request could not be read");
      return;
    }
    route_request.body = std::move(*body);
  }
  // The page is never given a library older than a write of its own.
  if (!route->reads_only) service::library_index_prefetch().before_write();
  run_route(*scheme, *route, std::move(route_request),
            service::main_thread_ref(
                WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)),
                +[](WebKitURISchemeRequest* held) { g_object_unref(held); }));
}

}  // namespace

void register_ui_scheme(WebKitWebContext* context, WebKitWebView* view,
                        service::HostWorkers& workers) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, service::kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, service::kScheme);
  // One scheme for the process, as there is one view.
  webkit_web_context_register_uri_scheme(context, service::kScheme, &serve,
                                         new Scheme{view, &workers}, nullptr);
}

void read_library_index_ahead(service::StorageWorker& worker) {
  const storage::AppDataDirProvider provider = &storage::xdg_app_data_dir;
  service::library_index_prefetch().start(worker, provider, [provider] {
    // The page's first commands come after this: with the library locked by another program, it
    // fails at once instead of holding them back by two busy waits. A failed read ahead is read
    // again, with the usual wait, when the page asks for the index.
    storage::KeptConnections* kept = storage::KeptConnections::of_this_thread();
    if (kept != nullptr) kept->set_busy_timeout(0);
    // Before the library is read: pictures that an import killed part-way stored for prompts
    // that never reached the list would otherwise stay for good, unread and unremovable.
    auto swept = storage::remove_orphan_pictures(provider);
    if (!swept) {
      std::fprintf(stderr, "%s: pictures of no prompt could not be removed: %s\n",
                   service::kProductName, swept.error().c_str());
    }
    auto index = swept ? service::compressed_library_index(provider)
                       : storage::Result<std::string>(std::move(swept).take_error());
    if (kept != nullptr) kept->set_busy_timeout(storage::kBusyTimeoutMs);
    return index;
  });
}

}  // namespace lumicrate::host
