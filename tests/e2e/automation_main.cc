// The application as the end-to-end tests run it: identical to `lumicrate`, except that
// WebKitWebDriver may take control of its window (which then paints as WebKit does by default
// unless LUMICRATE_HARDWARE_ACCELERATION says otherwise), and that a test may start it as a
// development build whose page comes from the origin in LUMICRATE_E2E_DEVELOPMENT_SERVER.
#include <cstdlib>

#include "host/host.h"

int main(int argc, char** argv) {
  lumicrate::host::HostOptions options;
  options.allow_automation = true;
  if (const char* server = std::getenv("LUMICRATE_E2E_DEVELOPMENT_SERVER"); server != nullptr) {
    options.development_server = server;
  }
  return lumicrate::host::run_application(argc, argv, options);
}
