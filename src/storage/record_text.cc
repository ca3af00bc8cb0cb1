/*
 * Turns parsed simdjson values into compact JSON text by recursing through them and appending to
 * the caller's string. Each object is first gathered into the member list of its nesting level,
 * then sorted, and written with repeated names dropped; strings and integers are formatted here,
 * and doubles go through nlohmann. The member lists outlive a call, so one writer must not serve
 * two threads at once. Nothing here checks the text itself: that is the work of the parse that
 * came before.
 */
#include "storage/record_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>

#include "storage/byte_scan.h"

namespace lumicrate::storage {

namespace {

using simdjson::dom::element_type;

// Whether any of eight bytes needs escaping: a control character, a quote or a backslash.
// Prompt text is long and rarely has any, so it is checked a word at a time.
constexpr bool needs_escape(uint64_t word) {
  return (byte_scan::below(word, 0x20) | byte_scan::equal(word, '"') |
          byte_scan::equal(word, '\\')) != 0;
}

void append_escape(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default: {
      const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
      out.append(escape, sizeof escape);
    }
  }
}

template <class Number>
void append_integer(std::string& out, Number number) {
  // The longest 64-bit integers, signed or unsigned, take 20 characters, so to_chars always has
  // room and its error code needs no check.
  char digits[24];
  const auto written = std::to_chars(digits, digits + sizeof digits, number);
  out.append(digits, written.ptr);
}

bool is_left_out(std::string_view name, std::span<const std::string_view> left_out) {
  return std::find(left_out.begin(), left_out.end(), name) != left_out.end();
}

}  // namespace

// Bytes that need no escape are not copied one by one: `at` runs ahead of `copied`, and the
// stretch between them is appended in one go when an escape or the end is reached. For "abc", a
// newline and "defghij", the first word holds the newline, so a, b and c are stepped over singly;
// then "abc" and \n are written, and the last 7 bytes, too few for a word, are checked singly and
// appended at the end.
void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  const char* data = text.data();
  const size_t size = text.size();
  size_t copied = 0;  // bytes of `text` already in `out`
  size_t at = 0;
  while (at < size) {
    if (size - at >= 8) {
      // memcpy because data + at may not be aligned for a uint64_t.
      uint64_t word;
      std::memcpy(&word, data + at, 8);
      if (!needs_escape(word)) {
        at += 8;
        continue;
      }
    }
    const auto c = static_cast<unsigned char>(data[at]);
    if (c >= 0x20 && c != '"' && c != '\\') {
      ++at;
      continue;
    }
    out.append(data + copied, at - copied);
    append_escape(out, c);
    copied = ++at;
  }
  out.append(data + copied, size - copied);
  out += '"';
}

std::optional<simdjson::dom::element> last_member(simdjson::dom::object object,
                                                  std::string_view name) {
  std::optional<simdjson::dom::element> found;
  // The loop runs to the end instead of stopping at the first match, since a later member of the
  // same name replaces an earlier one.
  for (const auto member : object) {
    if (member.key == name) found = member.value;
  }
  return found;
}

void RecordTextWriter::append(std::string& out, simdjson::dom::element value,
                              std::span<const std::string_view> left_out) {
  if (value.type() == element_type::OBJECT) {
    append_object(out, value.get_object().value_unsafe(), 0, left_out);
  } else {
    append_value(out, value, 0);
  }
}

void RecordTextWriter::append_value(std::string& out, simdjson::dom::element value, size_t depth) {
  // The type is settled by the switch, so value_unsafe skips an error check that could not fail.
  switch (value.type()) {
    case element_type::OBJECT:
      append_object(out, value.get_object().value_unsafe(), depth, {});
      return;
    case element_type::ARRAY: {
      out += '[';
      bool first = true;
      const simdjson::dom::array items = value.get_array().value_unsafe();
      for (const simdjson::dom::element item : items) {
        if (!first) out += ',';
        first = false;
        // The level grows for arrays too, so an object inside one uses a deeper list than the
        // object around it.
        append_value(out, item, depth + 1);
      }
      out += ']';
      return;
    }
    case element_type::STRING:
      append_json_string(out, value.get_string().value_unsafe());
      return;
    case element_type::INT64:
      append_integer(out, value.get_int64().value_unsafe());
      return;
    case element_type::UINT64:
      append_integer(out, value.get_uint64().value_unsafe());
      return;
    case element_type::DOUBLE:
      // Rare in records, and nlohmann's shortest round-trip form with its own rules for
      // exponents and ".0" is easiest matched by nlohmann itself.
      out += nlohmann::json(value.get_double().value_unsafe()).dump();
      return;
    case element_type::BOOL:
      out += value.get_bool().value_unsafe() ? "true" : "false";
      return;
    case element_type::NULL_VALUE:
      out += "null";
      return;
  }
}

void RecordTextWriter::append_object(std::string& out, simdjson::dom::object object, size_t depth,
                                     std::span<const std::string_view> left_out) {
  // Deeper levels may grow members_, so this level's list is always reached by index.
  if (members_.size() <= depth) members_.resize(depth + 1);
  // clear() keeps the capacity for the next object at this level, and drops views into an earlier
  // document before they could be read.
  members_[depth].clear();
  size_t position = 0;
  for (const auto member : object) {
    if (!left_out.empty() && is_left_out(member.key, left_out)) continue;
    members_[depth].push_back({member.key, position++, member.value});
  }
  // The position breaks ties, so the last of same-named members ends its run. {"b":1,"a":2,"b":3}
  // sorts to a, b (position 0), b (position 2); the first b is skipped because another follows,
  // giving {"a":2,"b":3}.
  std::sort(members_[depth].begin(), members_[depth].end(), [](const Member& a, const Member& b) {
    return a.name != b.name ? a.name < b.name : a.position < b.position;
  });

  out += '{';
  bool first = true;
  for (size_t i = 0; i < members_[depth].size(); ++i) {
    const Member member = members_[depth][i];
    // Of same-named members only the last is kept, as in the tree.
    if (i + 1 < members_[depth].size() && members_[depth][i + 1].name == member.name) continue;
    if (!first) out += ',';
    first = false;
    append_json_string(out, member.name);
    out += ':';
    // The recursion touches only lists of greater depth, so this level's order and size hold for
    // the whole loop.
    append_value(out, member.value, depth + 1);
  }
  out += '}';
}

}  // namespace lumicrate::storage
