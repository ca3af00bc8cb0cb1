#pragma once

#include <webkit2/webkit2.h>

#include "service/storage_worker.h"

namespace lumicrate::host {

// Serves app://localhost/ to `view` only: every request goes to the route table (the embedded
// UI files, the library index, histories, pictures, downloads), each answer carrying the content
// policy as a header. Every route but the page's files runs on one of `workers` (see
// RouteThread) and is answered on the main thread.
void register_ui_scheme(WebKitWebContext* context, WebKitWebView* view,
                        service::HostWorkers& workers);

// Starts reading the library index for app://localhost/library ahead of the page's request, as
// the storage worker's first work, when a library exists; first removes the pictures of no
// prompt there.
void read_library_index_ahead(service::StorageWorker& worker);

}  // namespace lumicrate::host
