#pragma once

#include "service/route_types.h"

namespace lumicrate::service {

// POST /downloads: a file the page made, written into Downloads with the stored pictures its text
// names by placeholder put in from their files (see write_download). The body is one line of JSON
// ({"name", "token", "pictures": [[id, kind], ...]}, and "dailyBackup": true for the daily
// backup), a line break, then the file's bytes. Answers {"path", "missingPictures"}; after a daily
// backup the older ones beyond a week's worth go to the trash, and the answer says how many
// ("trashedBackups") and how many could not go, and why ("untrashedBackups", "trashError").
void serve_download(const RouteRequest& request, RouteContext& context, const Respond& respond);

}  // namespace lumicrate::service
