#pragma once

#include "service/route_types.h"

namespace lumicrate::service {

// POST /downloads: a file the page made, written into Downloads with the stored pictures its text
// names by placeholder put in from their files (see write_download). The body is one line of JSON
// ({"name", "token", "pictures": [[id, kind], ...]}), a line break, then the file's bytes.
// Answers the path written (a JSON string).
void serve_download(const RouteRequest& request, RouteContext& context, const Respond& respond);

}  // namespace lumicrate::service
