// Feeds arbitrary bytes to every command in the command table, through the same entry point the
// window uses, against a real data directory (database, picture files) in a temporary folder.
//
// Input layout: the first byte picks the command, as an index into service::command_table()
// (modulo its size); every following byte is the argument text, handed to run_command as is, so
// the JSON reader, the nesting check, the argument decoder and the bodies all see raw input.
// An empty input runs the first command with empty argument text.
//
// The committed seeds (fuzz/corpus/NAME.json, or NAME.VARIANT.json for a second seed) hold
// argument text only, named after their command, because table indices move whenever a command is
// added. scripts/fuzz asks this program for the current table (LUMICRATE_FUZZ_LIST_COMMANDS=1
// prints "INDEX NAME" lines and exits) and prepends the index byte when it builds the working
// corpus; a seed whose command is not in the table (yet) goes to every command instead.
//
// State carries over between inputs on purpose: one save followed by another, or by a load, is
// where stored data meets the reader. The data directory is wiped every kResetEvery runs so it
// stays small. A finding that depends on earlier inputs may therefore not reproduce from its
// crash file alone; run the corpus directory that produced it to replay the sequence.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <system_error>

#include "service/command_table.h"
#include "storage/constants.h"
#include "storage/load.h"

namespace {

namespace fs = std::filesystem;
using lumicrate::service::Command;

// Wipe the data directory this often, so that histories and pictures do not pile up.
constexpr uint64_t kResetEvery = 2000;
// Read the whole library back this often: everything the saves stored must stay loadable text.
constexpr uint64_t kLoadEvery = 100;

// The data directory sits a few levels below the temporary folder, so that a picture or file name
// that climbs out of it ("../..") lands somewhere we look, instead of outside the sandbox.
constexpr const char* kNesting[] = {"home", "share"};

struct Sandbox {
  fs::path root;     // made by mkdtemp, removed at exit
  fs::path app_dir;  // root/home/share/<identifier>, what the path service names
};

Sandbox* sandbox = nullptr;
uint64_t runs = 0;

struct LoadTally {
  uint64_t succeeded = 0;
  uint64_t failed = 0;
  std::string first_failure;
} load_tally;

std::string_view preview(std::string_view text) { return text.substr(0, 400); }

[[noreturn]] void violated(std::string_view what, std::string_view command,
                           std::string_view detail) {
  std::fprintf(
      stderr,
      "\n==lumicrate-fuzz== invariant violated: %.*s\n  command: %.*s\n  detail (%zu bytes): %.*s\n",
      static_cast<int>(what.size()), what.data(), static_cast<int>(command.size()), command.data(),
      detail.size(), static_cast<int>(preview(detail).size()), preview(detail).data());
  std::abort();
}

lumicrate::service::CommandContext context() {
  const fs::path dir = sandbox->app_dir;
  return {[dir]() -> lumicrate::storage::Result<fs::path> { return dir; }};
}

// Nothing may appear beside the data directory: every write belongs inside it.
void check_nothing_outside_data_dir(std::string_view command) {
  std::error_code ec;
  fs::path level = sandbox->root;
  for (const char* name : kNesting) {
    for (fs::directory_iterator it(level, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().filename() != name)
        violated("file written outside the data directory", command, it->path().string());
    }
    if (ec) violated("sandbox unreadable", command, ec.message());
    level /= name;
  }
  for (fs::directory_iterator it(level, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename() != lumicrate::storage::kIdentifier) {
      violated("file written beside the data directory", command, it->path().string());
    }
  }
  if (ec) violated("sandbox unreadable", command, ec.message());
}

void check_load() {
  auto loaded = lumicrate::storage::load_app_data(context().app_data_dir);
  if (loaded.ok()) {
    if (!nlohmann::json::accept(loaded->view())) {
      violated("load_app_data returned text that is not JSON", "load_app_data", loaded->view());
    }
    ++load_tally.succeeded;
  } else {
    if (loaded.error().empty())
      violated("load_app_data failed without a message", "load_app_data", "");
    if (load_tally.failed++ == 0) load_tally.first_failure = loaded.error();
  }
}

void reset_data_dir() {
  std::error_code ec;
  fs::remove_all(sandbox->app_dir, ec);
  if (ec) violated("cannot wipe the data directory", "(reset)", ec.message());
}

void remove_sandbox() {
  if (sandbox == nullptr) return;
  std::fprintf(
      stderr,
      "==lumicrate-fuzz== %llu runs; load_app_data checks: %llu loaded, %llu failed%s%.*s\n",
      static_cast<unsigned long long>(runs), static_cast<unsigned long long>(load_tally.succeeded),
      static_cast<unsigned long long>(load_tally.failed), load_tally.failed > 0 ? " (first: " : "",
      static_cast<int>(preview(load_tally.first_failure).size()),
      preview(load_tally.first_failure).data());
  std::error_code ec;
  fs::remove_all(sandbox->root, ec);
  delete sandbox;
  sandbox = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  const auto table = lumicrate::service::command_table();
  if (table.empty()) {
    std::fprintf(stderr, "the command table is empty: nothing to fuzz\n");
    std::exit(1);
  }
  if (table.size() > 256) {
    // One selector byte reaches 256 commands; beyond that some would never run.
    std::fprintf(stderr, "the command table has %zu commands; the selector byte reaches 256\n",
                 table.size());
    std::exit(1);
  }
  if (const char* list = std::getenv("LUMICRATE_FUZZ_LIST_COMMANDS");
      list != nullptr && *list != '\0') {
    for (size_t i = 0; i < table.size(); ++i) {
      std::printf("%zu %.*s\n", i, static_cast<int>(table[i].name.size()), table[i].name.data());
    }
    std::fflush(stdout);
    std::exit(0);
  }

  // $TMPDIR when set (scripts/fuzz points it at its own scratch folder, which it removes even
  // after a crash), /tmp otherwise.
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = (tmp != nullptr && tmp[0] == '/' ? std::string(tmp) : std::string("/tmp")) +
                        "/lumicrate-fuzz-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror(("mkdtemp " + pattern).c_str());
    std::exit(1);
  }
  sandbox = new Sandbox{pattern, pattern};
  for (const char* name : kNesting) sandbox->app_dir /= name;
  std::error_code ec;
  fs::create_directories(sandbox->app_dir, ec);
  if (ec) {
    std::fprintf(stderr, "cannot create %s: %s\n", sandbox->app_dir.c_str(), ec.message().c_str());
    std::exit(1);
  }
  sandbox->app_dir /= lumicrate::storage::kIdentifier;
  std::atexit(remove_sandbox);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto table = lumicrate::service::command_table();
  const Command& command = table[size > 0 ? data[0] % table.size() : 0];
  // Exactly the input's bytes, without a terminating NUL: a reader that runs past the end of the
  // argument text is caught by AddressSanitizer.
  const std::string_view args =
      size > 0 ? std::string_view(reinterpret_cast<const char*>(data + 1), size - 1)
               : std::string_view();

  // No try/catch: run_command must not throw, and an escaping exception ends the run as a crash.
  auto result = lumicrate::service::run_command(command.name, args, context());
  if (result.ok()) {
    if (!nlohmann::json::accept(result->view()))
      violated("result is not JSON text", command.name, result->view());
  } else if (result.error().empty()) {
    violated("refusal without a message", command.name, args);
  }
  check_nothing_outside_data_dir(command.name);

  ++runs;
  if (runs % kLoadEvery == 0) check_load();
  if (runs % kResetEvery == 0) reset_data_dir();
  return 0;
}
