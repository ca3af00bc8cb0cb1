// load_app_data on a library of illustrated prompts, beside a reference that does only the
// unavoidable work: read every picture file and base64-encode it into one fresh buffer.
// Library size: LUMICRATE_BENCH_PROMPTS prompts (default 1000) with one picture of
// LUMICRATE_BENCH_PICTURE_KB KiB each (default 1024). Prints times, their ratio, and the peak
// memory of one load measured in a child process.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "library_fixture.h"
#include "ratio_reporter.h"
#include "storage/base64.h"
#include "storage/constants.h"
#include "storage/load.h"

namespace {

namespace fs = std::filesystem;
using namespace lumicrate::storage;

size_t env_number(const char* name, size_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::strtoull(text, nullptr, 10) : fallback;
}

struct Library {
  fs::path base;
  std::vector<fs::path> pictures;
  AppDataDirProvider provider() const {
    const fs::path dir = base / kIdentifier;
    return [dir]() -> Result<fs::path> { return dir; };
  }
};

Library make_library(size_t prompts, size_t picture_bytes) {
  Library library{fs::temp_directory_path() / ("lumicrate-bench-" + std::to_string(getpid())), {}};
  library.pictures = lumicrate::bench::make_library(library.base, prompts, picture_bytes);
  return library;
}

Library* g_library = nullptr;

void BM_LoadAppData(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    auto bundle = load_app_data(g_library->provider());
    if (!bundle) state.SkipWithError(bundle.error().c_str());
    bytes = bundle ? bundle->size() : 0;
    benchmark::DoNotOptimize(bundle);
  }
  state.counters["bundle_MB"] = static_cast<double>(bytes) / 1e6;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// Only what no implementation can avoid: every file read, every byte encoded, into fresh memory.
void BM_ReadAndEncodeReference(benchmark::State& state) {
  std::vector<uint8_t> buffer;
  for (auto _ : state) {
    size_t total = 0;
    for (const auto& path : g_library->pictures) total += base64::encoded_size(fs::file_size(path));
    std::unique_ptr<char[]> out(new char[total]);
    char* cursor = out.get();
    for (const auto& path : g_library->pictures) {
      const int fd = ::open(path.c_str(), O_RDONLY);
      struct stat info {};
      ::fstat(fd, &info);
      buffer.resize(static_cast<size_t>(info.st_size));
      size_t done = 0;
      while (done < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + done, buffer.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      ::close(fd);
      cursor += base64::encode(buffer.data(), done, cursor);
    }
    benchmark::DoNotOptimize(out.get());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_LoadAppData)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadAndEncodeReference)->Unit(benchmark::kMillisecond)->Iterations(5);

// Peak resident memory of one load, in a fresh child so the benchmarks above don't count.
void report_peak_memory() {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    auto bundle = load_app_data(g_library->provider());
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const double bundle_mb = bundle ? static_cast<double>(bundle->size()) / 1e6 : 0;
    const double peak_mb = static_cast<double>(usage.ru_maxrss) * 1024 / 1e6;
    std::printf(
        "peak memory of one load: %.0f MB for a %.0f MB bundle (limit 1.2 x bundle + 100 MB = %.0f MB)\n",
        peak_mb, bundle_mb, 1.2 * bundle_mb + 100);
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const size_t prompts = env_number("LUMICRATE_BENCH_PROMPTS", 1000);
  const size_t picture_kb = env_number("LUMICRATE_BENCH_PICTURE_KB", 1024);
  std::printf("library: %zu prompts with a %zu KiB picture each\n", prompts, picture_kb);
  Library library = make_library(prompts, picture_kb * 1024);
  g_library = &library;

  report_peak_memory();
  lumicrate::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("load_app_data / reference", "BM_LoadAppData", "BM_ReadAndEncodeReference");
  fs::remove_all(library.base);
  benchmark::Shutdown();
  return 0;
}
