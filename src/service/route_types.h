#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "service/app_config.h"
#include "service/command_table.h"
#include "storage/json_output.h"
#include "storage/json_text.h"
#include "storage/library_reader.h"
#include "storage/result.h"

// What the routes of app://localhost take and give: the types every handler and the route table
// share, below both.
namespace lumicrate::service {

// A request to one of the host's routes at app://localhost, as the page sends it.
struct RouteRequest {
  std::string method;
  std::string path;                          // without the query
  std::map<std::string, std::string> query;  // decoded parameters
  std::string body;

  // The parameter's value, or nullptr when the query has none of that name.
  const std::string* param(const std::string& name) const {
    const auto found = query.find(name);
    return found != query.end() ? &found->second : nullptr;
  }

  // A body the page sends as a line of JSON that describes the bytes after it: that line parsed,
  // and the bytes; nothing when the body has no such line.
  struct HeadedBody {
    storage::Json header;
    std::string_view rest;
  };
  std::optional<HeadedBody> headed_body() const;
};

// A route's answer: a body held in memory, or a file sent from disk when `file` is set.
struct RouteResponse {
  int status = 200;
  std::string content_type = "application/json";
  // Every answer carries a content policy; a picture's runs nothing.
  const char* policy = kContentPolicy;
  const char* cache = "no-store";
  std::string body;
  std::filesystem::path file;
};

// Answers a request, at once or later (a thumbnail is made on a worker thread), from any thread.
using Respond = std::function<void(RouteResponse)>;

// What a route receives: the commands' context (the data directory through the path service)
// and the kept read-only connection to the library.
struct RouteContext {
  CommandContext commands;
  storage::LibraryReader& reader;
};

using RouteHandler = void (*)(const RouteRequest& request, RouteContext& context,
                              const Respond& respond);

// A storage read or write's answer: its JSON, or its failure message as text with status 500,
// so the page can show what went wrong.
RouteResponse json_answer(storage::Result<storage::JsonOutput> result);
// Bytes of the given content type.
RouteResponse bytes_answer(std::string content_type, std::string body);
// A plain text, as a refusal says why.
RouteResponse text_answer(int status, std::string text);
RouteResponse not_found();

}  // namespace lumicrate::service
