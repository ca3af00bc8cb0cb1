/*
 * Turns the build's macros into host options, a development build getting both the inspector and
 * the development server, and runs the application.
 */
#include "host/host.h"
#include "service/app_config.h"

int main(int argc, char** argv) {
  lumicrate::host::HostOptions options;
#ifdef LUMICRATE_DEVELOPER_TOOLS
  options.developer_tools = true;
#endif
#ifdef LUMICRATE_DEVELOPMENT_BUILD
  options.developer_tools = true;
  options.development_server = lumicrate::service::kDevelopmentServer;
#endif
  return lumicrate::host::run_application(argc, argv, options);
}
