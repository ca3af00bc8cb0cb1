#pragma once

#include <string>
#include <string_view>

#include "storage/result.h"

namespace lumicrate::service {

// The text as one gzip member, compressed for speed rather than size: for texts the host hands
// the page through its scheme, which delivers an answer in small pieces.
storage::Result<std::string> gzip(std::string_view text);

}  // namespace lumicrate::service
