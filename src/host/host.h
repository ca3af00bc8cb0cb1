#pragma once

#include <string>

namespace lumicrate::host {

struct HostOptions {
  // Lets WebKitWebDriver drive the window; only the end-to-end test build sets it.
  bool allow_automation = false;
  // Offers the web inspector; development builds only.
  bool developer_tools = false;
  // The development server's origin the page is loaded from instead of the embedded files, with
  // the command channel widened to it; development builds only, empty in a release build.
  std::string development_server;
};

// Creates the one window with the embedded UI and runs until it is closed. A second start hands
// over to the first (which raises its window) and ends; one that finds the library held by
// another application without a session bus says so in a message box and ends with a failure.
// A start-up failure stops the process with a fatal message instead of returning.
int run_application(int& argc, char**& argv, const HostOptions& options);

}  // namespace lumicrate::host
