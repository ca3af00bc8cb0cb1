/*
 * Matches a path and method to the handler that answers them, and builds the simple responses that
 * handlers send. A lookup tries the fixed table first and then the page-file route; both are
 * static data, so a returned Route pointer stays valid for the whole run.
 */
#include "lib/route_table.h"

#include "lib/change_route.h"
#include "lib/download_route.h"
#include "lib/library_routes.h"
#include "lib/page_files.h"
#include "lib/picture_routes.h"

namespace lumicrate::host {

namespace {

constexpr Route kRoutes[] = {
    {.path = "/library", .method = "GET", .handler = &serve_library_index, .reads_only = true},
    {.path = "/history", .method = "GET", .handler = &serve_history, .reads_only = true},
    {.path = "/pictures", .method = "GET", .handler = &serve_picture, .reads_only = true},
    {.path = "/changes", .method = "POST", .handler = &store_changes},
    // Written beside the storage worker, so that a big Export or backup holds no command; see
    // write_download for what it reads while writes go on.
    {.path = "/downloads",
     .method = "POST",
     .handler = &serve_download,
     .reads_only = true,
     .thread = RouteThread::download},
};

// Kept apart from kRoutes because its empty path is no path to match: find_route returns it as the
// fallback.
constexpr Route kPageFiles = {.path = "",
                              .method = "GET",
                              .handler = &serve_page_file,
                              .reads_only = true,
                              .thread = RouteThread::main};

}  // namespace

// Splits at the first line break only, so later breaks stay in the rest. A body without a break,
// or whose first line does not parse, gives nothing; a break as the last byte gives an empty rest.
// The rest is cut as a view, so the body's bytes must outlive it.
std::optional<RouteRequest::HeadedBody> RouteRequest::headed_body() const {
  const std::string_view bytes = body;
  const size_t line_end = bytes.find('\n');
  if (line_end == std::string_view::npos) return std::nullopt;
  auto header = storage::parse_json(bytes.substr(0, line_end));
  if (!header) return std::nullopt;
  return HeadedBody{std::move(*header), bytes.substr(line_end + 1)};
}

std::span<const Route> route_table() { return kRoutes; }

const Route* find_route(std::string_view path, std::string_view method) {
  bool known_path = false;
  for (const Route& route : kRoutes) {
    if (route.path != path) continue;
    if (route.method == method) return &route;
    // Remembered so that GET /changes gives null instead of being looked up as a page file, while
    // GET /other falls through to kPageFiles.
    known_path = true;
  }
  if (!known_path && method == "GET") return &kPageFiles;
  return nullptr;
}

// A failed result becomes a 500 whose plain text is the error message.
RouteResponse json_answer(storage::Result<storage::JsonOutput> result) {
  if (!result) return text_answer(500, result.error());
  return bytes_answer("application/json", std::string(result->view()));
}

RouteResponse bytes_answer(std::string content_type, std::string body) {
  RouteResponse response;
  response.content_type = std::move(content_type);
  response.body = std::move(body);
  return response;
}

RouteResponse text_answer(int status, std::string text) {
  RouteResponse response = bytes_answer("text/plain; charset=utf-8", std::move(text));
  response.status = status;
  return response;
}

RouteResponse not_found() { return text_answer(404, "not found"); }

}  // namespace lumicrate::host
