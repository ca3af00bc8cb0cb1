#pragma once

#include <string_view>

#include "service/route_types.h"

namespace lumicrate::service {

// Content type sent for an embedded file, by its extension.
const char* content_type_for(std::string_view path);

// GET of any other path: the embedded UI file there ("/" is the page, index.html).
void serve_page_file(const RouteRequest& request, RouteContext& context, const Respond& respond);

}  // namespace lumicrate::service
