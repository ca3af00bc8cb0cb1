/*
 * Hands the command line to run_application, whose result becomes the exit status.
 */
#include "lib/host.h"

int main(int argc, char** argv) {
  lumicrate::host::HostOptions options;
#ifdef LUMICRATE_DEVELOPER_TOOLS
  options.developer_tools = true;
#endif
  return lumicrate::host::run_application(argc, argv, options);
}
