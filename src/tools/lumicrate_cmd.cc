// Runs one storage command in-process, with the application's data directory and argument
// decoding: `lumicrate-cmd NAME [ARGS]`, where ARGS is a JSON object text or `-` for stdin.
// Prints the JSON result (exit 0) or the rejection message as a JSON string (exit 1).
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "lib/command_table.h"
#include "storage/app_paths.h"

namespace {

int usage() {
  std::cerr << "usage: lumicrate-cmd NAME [ARGS | -]\ncommands:";
  for (const auto& command : lumicrate::host::command_table()) std::cerr << ' ' << command.name;
  std::cerr << '\n';
  return 2;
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
  std::fwrite(result->c_str(), 1, result->size(), stdout);
  std::fputc('\n', stdout);
  return std::ferror(stdout) != 0 ? 1 : 0;
}
