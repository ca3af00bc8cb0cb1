#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/result.h"

namespace lumicrate::storage {

using Json = nlohmann::json;

// Parses one complete JSON value (trailing characters are an error) with the nesting limit.
// The error is the JSON reader's description, naming line and column.
Result<Json> parse_json(std::string_view text);

// The fast way through an argument object whose members are all plain strings (printable
// ASCII without escapes), such as a picture's id, kind and multi-megabyte data URL: the result
// the JSON reader would give, or nothing when the text is any other JSON (or not JSON at all).
std::optional<Json> parse_flat_string_object(std::string_view text);

// The same object's members as views into `text`, in order (a later same-named member is the one
// the JSON reader keeps): for a command that reads a data URL of megabytes without copying it.
using FlatMembers = std::vector<std::pair<std::string_view, std::string_view>>;
std::optional<FlatMembers> parse_flat_string_members(std::string_view text);

// The JSON reader's description of a failure, without the library's "[json.exception...]" tag.
std::string json_error_text(const nlohmann::json::exception& error);

// In the argument object `args_text`, checks that the object held by member `argument` names
// no member twice; the error is "duplicate field `name`". The JSON tree keeps only the last of
// two same-named members, so this looks at the text itself.
Result<> check_unique_members(std::string_view args_text, std::string_view argument);

// Compact JSON text with object members in ascending byte order of their names.
std::string to_json_text(const Json& value);

// The id of a storable record: an object whose `id` member is a non-empty string. Anything
// else in a stored list is skipped, and gets no pictures.
const std::string* record_id(const Json& record);

// Appends `text` as the inside of a JSON string literal (escaped, without the quotes).
void append_escaped(std::string& out, std::string_view text);

}  // namespace lumicrate::storage
