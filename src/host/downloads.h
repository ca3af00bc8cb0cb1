#pragma once

#include <webkit2/webkit2.h>

namespace lumicrate::host {

// Sends every download of the page into the Downloads folder (created if missing) under its
// suggested name, never over an existing file.
void route_downloads_to_folder(WebKitWebContext* context);

}  // namespace lumicrate::host
