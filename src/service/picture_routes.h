#pragma once

#include <string>

#include "service/route_types.h"
#include "storage/load.h"

namespace lumicrate::service {

// The URL of a stored picture, as the library index and a stored picture's answer give it: its
// prompt, kind, stored media type (which the page needs to turn the bytes back into the data URL
// a full load gives) and version, which changes whenever the file is replaced.
std::string picture_url(const storage::PictureReference& picture);

// GET /pictures?id=ID&kind=KIND&v=VERSION: the stored picture of that prompt and kind, found
// through the picture index (the page never names a path). With size=thumb, its thumbnail
// instead, made on a worker thread the first time, so the window never waits for a decode.
void serve_picture(const RouteRequest& request, RouteContext& context, const Respond& respond);

}  // namespace lumicrate::service
