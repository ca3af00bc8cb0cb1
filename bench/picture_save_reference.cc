// What importing generated pictures costs at the least, for the window's import to be measured
// against: reads each file and stores it as a new prompt's picture with the storage service's
// own change batch, one a file, in process.
// lumicrate-picture-save-reference DATA_DIR FILE... prints the milliseconds it took.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "storage/change_batch.h"

namespace {

std::vector<uint8_t> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: lumicrate-picture-save-reference DATA_DIR FILE...\n");
    return 2;
  }
  namespace storage = lumicrate::storage;
  const std::filesystem::path data_dir = argv[1];
  std::filesystem::create_directories(data_dir);
  const storage::AppDataDirProvider provider = [&] {
    return storage::Result<std::filesystem::path>(data_dir);
  };
  const auto start = std::chrono::steady_clock::now();
  for (int i = 2; i < argc; ++i) {
    const std::vector<uint8_t> bytes = read_file(argv[i]);
    const std::string id = "reference-" + std::to_string(i);
    storage::ChangeBatch batch;
    batch.pictures.push_back(storage::PictureWrite::of_bytes(id, "image", "image/png", bytes));
    if (bytes.empty() || !storage::apply_change_batch(provider, batch)) {
      std::fprintf(stderr, "cannot store %s\n", argv[i]);
      return 1;
    }
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  std::printf("%.0f ms for %d pictures\n",
              std::chrono::duration<double, std::milli>(elapsed).count(), argc - 2);
  return 0;
}
