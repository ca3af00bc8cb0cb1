// Runs one storage command in-process, with the application's data directory and argument
// decoding: `lumicrate-cmd NAME [ARGS]`, where ARGS is a JSON object text or `-` for stdin.
// Prints the JSON result (exit 0) or the rejection message as a JSON string (exit 1). It works
// beside the running application, but a change it makes there is not in the application's
// memory, so it warns that the application's next save may replace it.
//
// `lumicrate-cmd --route METHOD PATH` runs one of the window's routes instead (PATH with its
// query, a POST's body from stdin) and prints the answer's body, exiting 0 when it succeeded;
// otherwise it also prints "status N" (the answer's HTTP status) on standard error.
#include <gio/gio.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "service/command_table.h"
#include "service/route_table.h"
#include "storage/app_paths.h"
#include "storage/instance_lock.h"
#include "storage/library_reader.h"
#include "storage/url_query.h"

namespace {

using lumicrate::service::RouteRequest;
using lumicrate::service::RouteResponse;

int usage() {
  std::cerr << "usage: lumicrate-cmd NAME [ARGS | -]\n"
               "       lumicrate-cmd --route METHOD PATH   (a POST's body on stdin)\ncommands:";
  for (const auto& command : lumicrate::service::command_table()) std::cerr << ' ' << command.name;
  std::cerr << "\nroutes:";
  for (const auto& route : lumicrate::service::route_table()) {
    std::cerr << ' ' << route.method << ' ' << route.path;
  }
  std::cerr << '\n';
  return 2;
}

// The commands that change no record of the library.
bool changes_library(std::string_view name) {
  return name != "load_app_data" && name != "get_migration_status";
}

std::string read_stdin() { return {std::istreambuf_iterator<char>(std::cin), {}}; }

RouteRequest route_request(std::string method, std::string_view target) {
  RouteRequest request{.method = std::move(method), .path = {}, .query = {}, .body = {}};
  const size_t question = target.find('?');
  request.path = std::string(target.substr(0, question));
  if (question != std::string_view::npos) {
    if (auto query = lumicrate::storage::parse_query(target.substr(question + 1))) {
      request.query = std::move(*query);
    }
  }
  if (request.method == "POST") request.body = read_stdin();
  return request;
}

int run_route(std::string method, std::string_view target) {
  const RouteRequest request = route_request(std::move(method), target);
  const auto* route = lumicrate::service::find_route(request.path, request.method);
  if (route == nullptr) {
    std::cout << "no route " << request.method << ' ' << request.path << '\n';
    return 1;
  }
  lumicrate::storage::LibraryReader reader(&lumicrate::storage::xdg_app_data_dir);
  lumicrate::service::RouteContext context{.commands = {&lumicrate::storage::xdg_app_data_dir},
                                           .reader = reader};
  std::optional<RouteResponse> answer;
  route->handler(request, context,
                 [&answer](RouteResponse response) { answer = std::move(response); });
  // A route may answer from a worker thread's result (a thumbnail): wait for it.
  while (!answer) g_main_context_iteration(nullptr, TRUE);
  if (!answer->file.empty()) {
    std::ifstream file(answer->file, std::ios::binary);
    std::cout << file.rdbuf();
  } else {
    std::cout.write(answer->body.data(), static_cast<std::streamsize>(answer->body.size()));
  }
  std::cout.flush();
  const bool succeeded = answer->status >= 200 && answer->status < 300;
  // The status tells a failure from "not found" (a picture whose file is gone).
  if (!succeeded) std::cerr << "status " << answer->status << '\n';
  return succeeded && std::cout ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "--route") return run_route(argv[2], argv[3]);
  if (argc < 2 || argc > 3) return usage();
  std::string args = "{}";
  if (argc == 3) {
    args = argv[2];
    if (args == "-") args = read_stdin();
  }
  const lumicrate::service::CommandContext context{&lumicrate::storage::xdg_app_data_dir};
  auto result = lumicrate::service::run_command(argv[1], args, context);
  if (!result) {
    std::cout << lumicrate::storage::to_json_text(lumicrate::storage::Json(result.error())) << '\n';
    return 1;
  }
  if (changes_library(argv[1]) &&
      lumicrate::storage::InstanceLock::held_elsewhere(context.app_data_dir)) {
    std::cerr << "lumicrate-cmd: Lumicrate is running on this library; its next save may replace "
                 "this change.\n";
  }
  std::fwrite(result->c_str(), 1, result->size(), stdout);
  std::fputc('\n', stdout);
  return std::ferror(stdout) != 0 ? 1 : 0;
}
