// What importing an export file costs at the least, for the window's import to be measured
// against: reads the file, parses it, base64-decodes every picture and writes each to its own
// file with fsync. lumicrate-import-reference FILE DIR prints the milliseconds it took.
#include <fcntl.h>
#include <simdjson.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "storage/base64.h"

namespace {

constexpr std::string_view kPictureKinds[] = {"image", "startFrame", "endFrame", "referenceImage"};

bool write_durably(const std::string& path, const std::vector<uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written =
      ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  const bool synced = ::fsync(fd) == 0;
  return ::close(fd) == 0 && written && synced;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: lumicrate-import-reference FILE DIR\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  std::filesystem::create_directories(argv[2]);
  auto text = simdjson::padded_string::load(argv[1]);
  if (text.error() != simdjson::SUCCESS) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  simdjson::ondemand::parser parser;
  auto document = parser.iterate(text.value());
  size_t written = 0;
  for (auto prompt : document["prompts"].get_array()) {
    for (const std::string_view kind : kPictureKinds) {
      std::string_view url;
      if (prompt[kind].get_string().get(url) != simdjson::SUCCESS) continue;
      const size_t comma = url.find(',');
      auto bytes = lumicrate::storage::base64::decode(url.substr(comma + 1));
      const std::string path = std::string(argv[2]) + "/" + std::to_string(written++) + ".bin";
      if (!bytes || !write_durably(path, *bytes)) {
        std::fprintf(stderr, "cannot store picture %zu\n", written);
        return 1;
      }
    }
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  std::printf("%.0f ms for %zu pictures\n",
              std::chrono::duration<double, std::milli>(elapsed).count(), written);
  return 0;
}
