/*
 * Splits a request body into a header line and the rest, and builds the answers routes send. Each
 * answer starts in bytes_answer, so what is not set there or after keeps RouteResponse's defaults,
 * such as no-store.
 */
#include "service/route_types.h"

#include <utility>

namespace lumicrate::service {

std::optional<RouteRequest::HeadedBody> RouteRequest::headed_body() const {
  const std::string_view bytes = body;
  const size_t line_end = bytes.find('\n');
  if (line_end == std::string_view::npos) return std::nullopt;
  auto header = storage::parse_json(bytes.substr(0, line_end));
  if (!header) return std::nullopt;
  // Only the first newline divides, so later ones stay in the rest. The rest is a view into body
  // and must not outlive the request.
  return HeadedBody{std::move(*header), bytes.substr(line_end + 1)};
}

RouteResponse json_answer(storage::Result<storage::JsonOutput> result) {
  if (!result) return text_answer(500, result.error());
  return bytes_answer("application/json", std::string(result->view()));
}

RouteResponse bytes_answer(std::string content_type, std::string body) {
  RouteResponse response;
  response.content_type = std::move(content_type);
  response.body = std::move(body);
  return response;
}

RouteResponse text_answer(int status, std::string text) {
  RouteResponse response = bytes_answer("text/plain; charset=utf-8", std::move(text));
  response.status = status;
  return response;
}

RouteResponse not_found() { return text_answer(404, "not found"); }

}  // namespace lumicrate::service
