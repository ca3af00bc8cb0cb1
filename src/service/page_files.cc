/*
 * Answers page requests from the resources built into the program, with a content type chosen by
 * the path's ending. A refused path and a missing file get the same 404 answer.
 */
#include "service/page_files.h"

#include <gio/gio.h>

#include <string>

namespace lumicrate::service {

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
    // The dot is part of the ending and case counts: "/data.json" does not end in ".js", so the
    // order of the table does not matter, and "/A.PNG" falls through to the default.
    if (path.ends_with(type.extension)) return type.content_type;
  }
  return "application/octet-stream";
}

void serve_page_file(const RouteRequest& request, RouteContext& /*context*/,
                     const Respond& respond) {
  std::string path = request.path;
  if (path.empty() || path == "/") path = "/index.html";
  if (path.find("..") != std::string::npos) {
    respond(not_found());
    return;
  }
  // The files are built into the program; a program without them (lumicrate-cmd) has none.
  GBytes* bytes = g_resources_lookup_data((std::string(kResourceRoot) + path).c_str(),
                                          G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (bytes == nullptr) {
    respond(not_found());
    return;
  }
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  // The body is a copy, so the reference the lookup gave can be dropped before the answer goes
  // out.
  RouteResponse response = bytes_answer(content_type_for(path), std::string(data, size));
  g_bytes_unref(bytes);
  respond(std::move(response));
}

}  // namespace lumicrate::service
