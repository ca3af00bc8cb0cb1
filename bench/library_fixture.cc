/*
 * Fills the database and picture folder directly: load_app_data first sets up the directory and
 * schema, then each round writes a picture file and the two rows that go with it. The rows bypass
 * the storage commands, so their shape must follow the schema by hand.
 */
#include "library_fixture.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "storage/constants.h"
#include "storage/load.h"

namespace lumicrate::bench {

namespace fs = std::filesystem;
using namespace lumicrate::storage;

std::vector<fs::path> make_library(const fs::path& base, size_t prompts, size_t picture_bytes) {
  const fs::path dir = base / kIdentifier;
  // The first command creates the data directory and the schema.
  if (!load_app_data([dir]() -> Result<fs::path> { return dir; })) std::abort();

  std::vector<fs::path> pictures;
  sqlite3* db = nullptr;
  sqlite3_open((dir / kDatabaseFileName).c_str(), &db);
  // One transaction around the loop spares a commit for each prompt.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  // The fixed seed repeats the same picture bytes on every run.
  std::mt19937_64 random(42);
  std::string bytes(picture_bytes, '\0');
  for (size_t i = 0; i < prompts; ++i) {
    // Fills whole 8-byte words only: of 20 bytes, the last 4 stay zero.
    for (size_t j = 0; j + 8 <= bytes.size(); j += 8) {
      const uint64_t word = random();
      std::memcpy(bytes.data() + j, &word, 8);
    }
    const std::string id = "prompt" + std::to_string(i);
    const std::string file = id + "_image.png";
    pictures.push_back(dir / kPicturesDirName / file);
    std::ofstream(pictures.back(), std::ios::binary) << bytes;
    const std::string json =
        R"({"createdAt":"2024-05-01T10:00:00.000Z","id":")" + id +
        R"(","negativePrompt":"blurry, low quality","notes":"","platform":"midjourney",)"
        R"("promptText":"A lighthouse on a cliff at dusk, volumetric light, 35mm","rating":4,)"
        R"("tags":"landscape, dusk, sea","title":"Lighthouse )" +
        std::to_string(i) + R"(","type":"image"})";
    // The JSON is pasted into a SQL literal, so it must hold no single quote; with no columns
    // named, the values must keep the tables' order.
    const std::string sql = "INSERT INTO prompts VALUES ('" + id + "', '" + json +
                            "', NULL); INSERT INTO prompt_assets VALUES ('" + id + "', 'image', '" +
                            file + "', 'image/png');";
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return pictures;
}

}  // namespace lumicrate::bench
