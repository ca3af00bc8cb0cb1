// The application as the end-to-end tests run it: identical to `lumicrate`, except that
// WebKitWebDriver may take control of its window.
#include "lib/host.h"

int main(int argc, char** argv) {
  lumicrate::host::HostOptions options;
  options.allow_automation = true;
  return lumicrate::host::run_application(argc, argv, options);
}
