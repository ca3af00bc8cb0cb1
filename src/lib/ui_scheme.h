#pragma once

#include <webkit2/webkit2.h>

namespace lumicrate::host {

// Serves app://localhost/ to `view` only: every request goes to the route table (the embedded
// UI files, the library index, histories, pictures, downloads), each answer carrying the content
// policy as a header.
void register_ui_scheme(WebKitWebContext* context, WebKitWebView* view);

// Starts reading the library index for app://localhost/library ahead of the page's request,
// on a worker thread, when a library exists; first removes the pictures of no prompt.
void read_library_index_ahead();

}  // namespace lumicrate::host
