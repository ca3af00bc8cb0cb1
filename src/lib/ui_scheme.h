#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

namespace lumicrate::host {

// Content type sent for an embedded file, by its extension.
const char* content_type_for(std::string_view path);

// Serves the embedded UI files at app://localhost/ to `view` only, each response carrying the
// content policy as a header, and the library's stored pictures at app://localhost/pictures
// by prompt id and kind, found through the picture index.
void register_ui_scheme(WebKitWebContext* context, WebKitWebView* view);

// Starts reading the library index for app://localhost/library ahead of the page's request,
// on a worker thread, when a library exists; first removes the pictures of no prompt.
void read_library_index_ahead();

}  // namespace lumicrate::host
