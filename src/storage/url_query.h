#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace lumicrate::storage {

// Every byte but the unreserved ones (letters, digits, "-", ".", "_", "~") as %XX: an id holding
// any byte, NUL included, goes into a URL whole.
std::string percent_encoded(std::string_view text);

// A query value with its %XX escapes (and "+" as a blank) read back, any byte included; nothing
// when an escape is malformed.
std::optional<std::string> percent_decoded(std::string_view text);

// The parameters of a URL's query (the text after "?"), each name and value decoded; of two
// parameters of one name the later counts. Nothing when an escape is malformed.
std::optional<std::map<std::string, std::string>> parse_query(std::string_view query);

}  // namespace lumicrate::storage
