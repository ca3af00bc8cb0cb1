#include "storage/json_text.h"

#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <optional>
#include <unordered_set>

#include "storage/byte_scan.h"
#include "storage/constants.h"

namespace lumicrate::storage {

namespace {

// The JSON writer recurses once per level, so depth is checked before a tree is built.
bool within_depth_limit(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

// Follows the parse events of the argument object and notes the first member named twice in
// the object at `argument`.
class DuplicateMemberFinder : public nlohmann::json_sax<Json> {
 public:
  explicit DuplicateMemberFinder(std::string_view argument) : argument_(argument) {}
  std::optional<std::string> duplicate;

  bool start_object(std::size_t /*size*/) override { return open(); }
  bool start_array(std::size_t /*size*/) override { return open(); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    if (depth_ == 1) current_argument_ = name;
    if (inside_ && depth_ == 2 && !names_.insert(name).second) {
      duplicate = name;
      return false;
    }
    return true;
  }
  bool null() override { return value(); }
  bool boolean(bool /*value*/) override { return value(); }
  bool number_integer(number_integer_t /*value*/) override { return value(); }
  bool number_unsigned(number_unsigned_t /*value*/) override { return value(); }
  bool number_float(number_float_t /*value*/, const string_t& /*text*/) override { return value(); }
  bool string(string_t& /*value*/) override { return value(); }
  bool binary(binary_t& /*value*/) override { return value(); }
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                   const nlohmann::detail::exception& /*error*/) override {
    return false;
  }

 private:
  bool open() {
    if (depth_ == 1 && current_argument_ == argument_) inside_ = true;
    ++depth_;
    return true;
  }
  bool close() {
    if (--depth_ == 1) inside_ = false;
    return true;
  }
  bool value() { return true; }

  std::string_view argument_;
  std::string current_argument_;
  int depth_ = 0;
  bool inside_ = false;
  std::unordered_set<std::string> names_;
};

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

#ifndef __SSE2__
// Bytes that a plain string may not hold: control characters, a backslash, anything beyond
// printable ASCII.
inline uint64_t unplain_bytes(uint64_t word) {
  return byte_scan::below(word, 0x20) | byte_scan::from_0x7f(word) | byte_scan::equal(word, '\\');
}
#endif

// A plain string: printable ASCII up to the closing quote, nothing the parser would have to
// unescape or validate. Returns the position after the closing quote, or npos. One pass finds
// the first byte that is not plain (the closing quote being one), sixteen bytes a step where
// SSE2 is there and eight otherwise, so a data URL of several megabytes takes a fraction of a
// millisecond.
size_t scan_plain_string(std::string_view text, size_t open_quote) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  size_t at = open_quote + 1;
#ifdef __SSE2__
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i del = _mm_set1_epi8(0x7f);
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  for (; at + 16 <= text.size(); at += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    // Signed: bytes 0x80 and up compare below 0x20 too.
    const __m128i special =
        _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(chunk, space), _mm_cmpeq_epi8(chunk, del)),
                     _mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)));
    if (_mm_movemask_epi8(special) != 0) break;
  }
#else
  for (uint64_t word; at + 8 <= text.size(); at += 8) {
    std::memcpy(&word, bytes + at, 8);
    if ((unplain_bytes(word) | byte_scan::equal(word, '"')) != 0) break;
  }
#endif
  for (; at < text.size(); ++at) {
    const unsigned char c = bytes[at];
    if (c == '"') return at + 1;
    if (c < 0x20 || c > 0x7e || c == '\\') return std::string_view::npos;
  }
  return std::string_view::npos;
}

}  // namespace

std::optional<FlatMembers> parse_flat_string_members(std::string_view text) {
  size_t at = 0;
  const auto skip_space = [&] {
    while (at < text.size() && is_json_space(text[at])) ++at;
  };
  const auto expect = [&](char c) {
    skip_space();
    if (at >= text.size() || text[at] != c) return false;
    ++at;
    return true;
  };
  const auto read_string = [&](std::string_view& out) {
    skip_space();
    if (at >= text.size() || text[at] != '"') return false;
    const size_t end = scan_plain_string(text, at);
    if (end == std::string_view::npos) return false;
    out = text.substr(at + 1, end - at - 2);
    at = end;
    return true;
  };

  if (!expect('{')) return std::nullopt;
  FlatMembers members;
  skip_space();
  if (at < text.size() && text[at] == '}') {
    ++at;
  } else {
    for (;;) {
      std::string_view name;
      std::string_view value;
      if (!read_string(name) || !expect(':') || !read_string(value)) return std::nullopt;
      members.emplace_back(name, value);
      if (expect('}')) break;
      if (!expect(',')) return std::nullopt;
    }
  }
  skip_space();
  if (at != text.size()) return std::nullopt;
  return members;
}

std::optional<Json> parse_flat_string_object(std::string_view text) {
  auto members = parse_flat_string_members(text);
  if (!members) return std::nullopt;
  Json object = Json::object();
  for (const auto& [name, value] : *members) {
    object[std::string(name)] = std::string(value);  // a later same-named member wins
  }
  return object;
}

Result<> check_unique_members(std::string_view args_text, std::string_view argument) {
  DuplicateMemberFinder finder(argument);
  Json::sax_parse(args_text, &finder);
  if (finder.duplicate) return fail("duplicate field `" + *finder.duplicate + "`");
  return ok();
}

std::string json_error_text(const nlohmann::json::exception& error) {
  std::string_view text = error.what();
  if (text.starts_with("[json.exception.")) {
    if (const size_t end = text.find("] "); end != std::string_view::npos)
      text.remove_prefix(end + 2);
  }
  return std::string(text);
}

Result<Json> parse_json(std::string_view text) {
  if (!within_depth_limit(text)) {
    return fail("JSON value nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  }
  try {
    return Json::parse(text);
  } catch (const nlohmann::json::exception& error) {
    return fail(json_error_text(error));
  }
}

std::string to_json_text(const Json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

const std::string* record_id(const Json& record) {
  if (!record.is_object()) return nullptr;
  const auto id = record.find("id");
  if (id == record.end() || !id->is_string()) return nullptr;
  const auto& text = id->get_ref<const std::string&>();
  return text.empty() ? nullptr : &text;
}

void append_escaped(std::string& out, std::string_view text) {
  const std::string quoted = to_json_text(Json(std::string(text)));
  out.append(quoted, 1, quoted.size() - 2);
}

}  // namespace lumicrate::storage
