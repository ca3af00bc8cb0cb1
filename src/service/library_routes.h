#pragma once

#include "service/route_types.h"
#include "storage/app_paths.h"
#include "storage/result.h"

namespace lumicrate::service {

// GET /library: the library without picture bytes, each picture the URL of its file,
// gzip-compressed. The first request gets the index read ahead at start-up, unless that read
// failed: the index is then read again, so the page sees what a read now gives.
void serve_library_index(const RouteRequest& request, RouteContext& context,
                         const Respond& respond);

// GET /history?id=ID: one prompt's history entries, newest first.
void serve_history(const RouteRequest& request, RouteContext& context, const Respond& respond);

// The library index as /library answers it: read, then gzip-compressed.
storage::Result<std::string> compressed_library_index(const storage::AppDataDirProvider& provider);

}  // namespace lumicrate::service
