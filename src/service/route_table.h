#pragma once

#include <span>
#include <string_view>

#include "service/route_types.h"

namespace lumicrate::service {

// The thread a route's handler runs on in the window.
enum class RouteThread {
  main,      // the embedded page's files: no storage, never behind storage work
  storage,   // the storage worker, in order with the commands
  download,  // the downloads' worker, once the storage work that came before has run
};

struct Route {
  std::string_view path;
  std::string_view method;
  RouteHandler handler;
  bool reads_only = false;  // never changes the library: a route writes unless marked so
  RouteThread thread = RouteThread::storage;
};

// The host's routes besides the embedded page, which answers every other GET.
std::span<const Route> route_table();

// The route for the path and method: one of the table, the embedded page for any other GET, or
// nullptr (the request is refused).
const Route* find_route(std::string_view path, std::string_view method);

}  // namespace lumicrate::service
