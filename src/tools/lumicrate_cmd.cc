// Runs one storage command in-process, with the application's data directory and argument
// decoding: `lumicrate-cmd NAME [ARGS]`, where ARGS is a JSON object text or `-` for stdin.
// Prints the JSON result (exit 0) or the rejection message as a JSON string (exit 1). It works
// beside the running application, but a change it makes there is not in the application's
// memory, so it warns that the application's next save may replace it.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "lib/command_table.h"
#include "storage/app_paths.h"
#include "storage/instance_lock.h"

namespace {

int usage() {
  std::cerr << "usage: lumicrate-cmd NAME [ARGS | -]\ncommands:";
  for (const auto& command : lumicrate::host::command_table()) std::cerr << ' ' << command.name;
  std::cerr << '\n';
  return 2;
}

// The commands that change no record of the library.
bool changes_library(std::string_view name) {
  return name != "load_app_data" && name != "get_migration_status";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) return usage();
  std::string args = "{}";
  if (argc == 3) {
    args = argv[2];
    if (args == "-") args.assign(std::istreambuf_iterator<char>(std::cin), {});
  }
  const lumicrate::host::CommandContext context{&lumicrate::storage::xdg_app_data_dir};
  auto result = lumicrate::host::run_command(argv[1], args, context);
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
