#include "storage/json_text.h"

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

}  // namespace

std::string json_error_text(const nlohmann::json::exception& error) {
  std::string_view text = error.what();
  if (text.starts_with("[json.exception.")) {
    if (const size_t end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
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
