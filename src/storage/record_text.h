#pragma once

#include <simdjson.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumicrate::storage {

// Writes stored record text straight from a simdjson document, without building a JSON tree:
// the same bytes to_json_text gives for the value nlohmann parses from the same text. That is
// compact text with object members in ascending byte order of their names, only the last of
// same-named members (the one the tree keeps), strings escaped as nlohmann escapes them (UTF-8
// left as is, control characters as \b \f \n \r \t or \u00xx) and numbers as nlohmann writes
// them.
//
// The document must come from a successful simdjson parse: simdjson refuses every text
// nlohmann refuses that it would otherwise accept differently (big integers, lone surrogates,
// invalid UTF-8, raw control characters), so its values are the values nlohmann would hold.
class RecordTextWriter {
 public:
  // Appends `value`. When it is an object, its own members named in `left_out` are not
  // written; nested members of those names are.
  void append(std::string& out, simdjson::dom::element value,
              std::span<const std::string_view> left_out = {});

 private:
  struct Member {
    std::string_view name;
    size_t position;  // in the object, so that the last of same-named members is known
    simdjson::dom::element value;
  };

  void append_value(std::string& out, simdjson::dom::element value, size_t depth);
  void append_object(std::string& out, simdjson::dom::object object, size_t depth,
                     std::span<const std::string_view> left_out);

  // One member list per nesting level, kept from record to record to avoid allocating.
  std::vector<std::vector<Member>> members_;
};

// Appends `text` as a JSON string literal, quotes included, escaped as nlohmann escapes it.
void append_json_string(std::string& out, std::string_view text);

// The last member of `object` named `name`: the one nlohmann's tree keeps.
std::optional<simdjson::dom::element> last_member(simdjson::dom::object object,
                                                  std::string_view name);

}  // namespace lumicrate::storage
