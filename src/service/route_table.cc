/*
 * Maps a path and method to a handler, the thread it belongs on and whether it may write. Lookup
 * compares whole paths with a fixed table and turns to the page's files only for a GET of a path
 * not listed there.
 */
#include "service/route_table.h"

#include "service/change_route.h"
#include "service/download_route.h"
#include "service/library_routes.h"
#include "service/page_files.h"
#include "service/picture_routes.h"

namespace lumicrate::service {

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

// Kept out of the table so that route_table does not list it; its empty path is never compared.
constexpr Route kPageFiles = {.path = "",
                              .method = "GET",
                              .handler = &serve_page_file,
                              .reads_only = true,
                              .thread = RouteThread::main};

}  // namespace

std::span<const Route> route_table() { return kRoutes; }

const Route* find_route(std::string_view path, std::string_view method) {
  bool known_path = false;
  for (const Route& route : kRoutes) {
    if (route.path != path) continue;
    if (route.method == method) return &route;
    // A listed path with another method is refused, not looked up as a page file: GET /changes
    // gives nullptr, GET /app.js the page's route.
    known_path = true;
  }
  if (!known_path && method == "GET") return &kPageFiles;
  return nullptr;
}

}  // namespace lumicrate::service
