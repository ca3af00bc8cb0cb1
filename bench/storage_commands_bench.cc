// Storage commands as the page runs them (through run_command, from argument JSON text), each
// beside a reference that does only the unavoidable work, in the same run:
// - get_migration_status: the cost every command pays for its own connection, against opening
//   the database, setting the busy wait, running the schema script and closing;
// - save_prompts of 1,000 and 10,000 records of about 1 KB, against replacing the same rows in
//   one transaction on an open connection from strings prepared beforehand;
// - save_prompt_picture of a 4 MiB picture, against decoding it and writing it with one write()
//   and fsync (the same durability), and, for information, without the fsync;
// - put_prompts of 10,000 records of a library of 100,000, each with a tag renamed (the in-process
//   reference of a tag renamed through the window, bench/tags_bench.mjs).
// The data directory lives under /tmp and is removed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "service/command_table.h"
#include "storage/base64.h"
#include "storage/constants.h"
#include "storage/database.h"
#include "storage/json_text.h"

namespace {

namespace fs = std::filesystem;
using namespace lumicrate;
using storage::Json;

constexpr size_t kPictureBytes = 4 * 1024 * 1024;
constexpr int kOpenFlags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

struct Row {
  std::string id;
  std::string json;  // as stored: compact, members sorted
  std::string updated_at;
};

// One save_prompts call: its argument text and the rows it stores.
struct PromptList {
  std::string args_json;
  std::vector<Row> rows;
};

struct Fixture {
  fs::path base;
  fs::path dir;  // the app data directory
  service::CommandContext context;
  std::map<int64_t, PromptList> prompt_lists;
  std::string asset_args_json;
  // A library of 100,000 records, and two put_prompts argument texts for a tenth of them, with a
  // tag renamed one way and back.
  std::string big_library_args_json;
  std::string renamed_args_json[2];
  std::string picture_payload;  // the base64 part of the data URL
};

Fixture* g_fixture = nullptr;

std::string words(std::mt19937_64& random, size_t count) {
  static constexpr const char* kWords[] = {
      "lighthouse", "cliff",  "dusk",       "volumetric", "light",  "35mm",     "portrait",
      "cinematic",  "golden", "hour",       "misty",      "forest", "neon",     "city",
      "rain",       "bokeh",  "watercolor", "ink",        "sketch", "detailed", "soft",
      "shadows",    "wide",   "angle",      "harbor",     "storm",  "quiet",    "morning"};
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) text += ' ';
    text += kWords[random() % std::size(kWords)];
  }
  return text;
}

PromptList make_prompt_list(int64_t count) {
  std::mt19937_64 random(7);
  Json prompts = Json::array();
  PromptList list;
  for (int64_t i = 0; i < count; ++i) {
    const std::string id = "prompt-" + std::to_string(i);
    const std::string updated = "2024-06-" + std::to_string(10 + i % 20) + "T08:30:00.000Z";
    Json record = {
        {"id", id},
        {"title", "Study " + std::to_string(i) + ": " + words(random, 4)},
        {"promptText", words(random, 90)},
        {"negativePrompt", "blurry, low quality, watermark, extra fingers, " + words(random, 8)},
        {"tags", Json::array({"landscape", "dusk", "sea"})},
        {"notes", "Try again with a longer lens. " + words(random, 12)},
        {"rating", static_cast<int>(i % 6)},
        {"platform", "midjourney"},
        {"createdAt", "2024-05-01T10:00:00.000Z"},
        {"updatedAt", updated},
        {"folderId", "folder-" + std::to_string(i % 12)},
        {"type", "image"}};
    list.rows.push_back({id, storage::to_json_text(record), updated});
    prompts.push_back(std::move(record));
  }
  list.args_json = storage::to_json_text(Json{{"prompts", std::move(prompts)}});
  return list;
}

void run(benchmark::State& state, std::string_view name, std::string_view args_json) {
  auto result = service::run_command(name, args_json, g_fixture->context);
  if (!result) state.SkipWithError(result.error().c_str());
  benchmark::DoNotOptimize(result);
}

sqlite3* open_connection() {
  sqlite3* db = nullptr;
  sqlite3_open_v2((g_fixture->dir / storage::kDatabaseFileName).c_str(), &db, kOpenFlags, nullptr);
  sqlite3_busy_timeout(db, storage::kBusyTimeoutMs);
  return db;
}

void BM_GetMigrationStatus(benchmark::State& state) {
  for (auto _ : state) run(state, "get_migration_status", "{}");
}

// What any command must do to have a connection at all.
void BM_OpenReference(benchmark::State& state) {
  for (auto _ : state) {
    sqlite3* db = open_connection();
    sqlite3_exec(db, storage::kSchemaScript, nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
  }
}

void BM_SavePrompts(benchmark::State& state) {
  const std::string& args_json = g_fixture->prompt_lists.at(state.range(0)).args_json;
  for (auto _ : state) run(state, "save_prompts", args_json);
}

// The rows replaced in one transaction, their text already made.
void BM_SavePromptsReference(benchmark::State& state) {
  const std::vector<Row>& rows = g_fixture->prompt_lists.at(state.range(0)).rows;
  sqlite3* db = open_connection();
  for (auto _ : state) {
    sqlite3_exec(db, "BEGIN IMMEDIATE; DELETE FROM prompts", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO prompts (id, json, updated_at) VALUES (?1, ?2, ?3)", -1,
                       &insert, nullptr);
    for (const Row& row : rows) {
      sqlite3_bind_text(insert, 1, row.id.data(), static_cast<int>(row.id.size()), SQLITE_STATIC);
      sqlite3_bind_text(insert, 2, row.json.data(), static_cast<int>(row.json.size()),
                        SQLITE_STATIC);
      sqlite3_bind_text(insert, 3, row.updated_at.data(), static_cast<int>(row.updated_at.size()),
                        SQLITE_STATIC);
      if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db));
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      state.SkipWithError(sqlite3_errmsg(db));
    }
  }
  sqlite3_close_v2(db);
}

// The library is stored once, outside the timing; each round renames the tag one way or back,
// so that every round changes the 10,000 rows.
void BM_PutPromptsInPlace(benchmark::State& state) {
  run(state, "save_prompts", g_fixture->big_library_args_json);
  size_t round = 0;
  for (auto _ : state) run(state, "put_prompts", g_fixture->renamed_args_json[round++ % 2]);
}

void BM_SavePromptAsset(benchmark::State& state) {
  for (auto _ : state) run(state, "save_prompt_asset", g_fixture->asset_args_json);
}

// Decodes the picture and writes it with one write(), then fsync when `durable`.
void write_picture(benchmark::State& state, bool durable) {
  const std::string file = (g_fixture->base / "reference.png").string();
  for (auto _ : state) {
    auto bytes = storage::base64::decode(g_fixture->picture_payload);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (!bytes || fd < 0 ||
        ::write(fd, bytes->data(), bytes->size()) != static_cast<ssize_t>(bytes->size()) ||
        (durable && ::fsync(fd) != 0)) {
      state.SkipWithError("cannot write the reference picture");
    }
    ::close(fd);
  }
}

void BM_WriteFsyncReference(benchmark::State& state) { write_picture(state, true); }
void BM_WriteReference(benchmark::State& state) { write_picture(state, false); }

// Each measured thing is followed at once by its reference, so both see the same machine.
BENCHMARK(BM_GetMigrationStatus)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SavePrompts)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePromptsReference)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePrompts)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_SavePromptsReference)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_SavePromptAsset)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteFsyncReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PutPromptsInPlace)->Arg(10000)->Unit(benchmark::kMillisecond);

std::string picture_data_url_payload() {
  std::mt19937_64 random(42);
  std::vector<uint8_t> bytes(kPictureBytes);
  for (size_t i = 0; i < bytes.size(); i += 8) {
    const uint64_t word = random();
    std::memcpy(bytes.data() + i, &word, 8);
  }
  std::string payload(storage::base64::encoded_size(bytes.size()), '\0');
  storage::base64::encode(bytes.data(), bytes.size(), payload.data());
  return payload;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Fixture fixture;
  fixture.base = fs::path("/tmp") / ("lumicrate-storage-bench-" + std::to_string(getpid()));
  fixture.dir = fixture.base / storage::kIdentifier;
  fixture.context.app_data_dir = [dir = fixture.dir]() -> storage::Result<fs::path> { return dir; };
  for (const int64_t count : {1000, 10000}) fixture.prompt_lists[count] = make_prompt_list(count);
  {
    const PromptList library = make_prompt_list(100000);
    fixture.big_library_args_json = library.args_json;
    const Json records = Json::parse(library.args_json).at("prompts");
    for (int way = 0; way < 2; ++way) {
      Json renamed = Json::array();
      for (size_t i = 0; i < records.size(); i += 10) {
        Json record = records[i];
        record["tags"] = way == 0 ? "port, dusk, sea" : "harbor, dusk, sea";
        renamed.push_back(std::move(record));
      }
      fixture.renamed_args_json[way] =
          storage::to_json_text(Json{{"prompts", renamed}, {"at", "end"}});
    }
  }
  fixture.picture_payload = picture_data_url_payload();
  fixture.asset_args_json =
      R"({"promptId":"prompt-1","kind":"image","dataUrl":"data:image/png;base64,)" +
      fixture.picture_payload + R"("})";
  g_fixture = &fixture;
  std::printf(
      "save_prompts arguments: %.1f MB for 1,000 records, %.1f MB for 10,000; "
      "save_prompt_asset arguments: %.1f MB\n",
      static_cast<double>(fixture.prompt_lists[1000].args_json.size()) / 1e6,
      static_cast<double>(fixture.prompt_lists[10000].args_json.size()) / 1e6,
      static_cast<double>(fixture.asset_args_json.size()) / 1e6);

  // The first command creates the data directory and the schema, which no later one repeats.
  if (auto created = service::run_command("get_migration_status", "{}", fixture.context);
      !created) {
    std::fprintf(stderr, "%s\n", created.error().c_str());
    fs::remove_all(fixture.base);
    return 1;
  }

  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("get_migration_status / open reference", "BM_GetMigrationStatus",
                       "BM_OpenReference");
  reporter.print_ratio("save_prompts 1000 / reference", "BM_SavePrompts/1000",
                       "BM_SavePromptsReference/1000");
  reporter.print_ratio("save_prompts 10000 / reference", "BM_SavePrompts/10000",
                       "BM_SavePromptsReference/10000");
  reporter.print_ratio("save_prompt_asset / decode + write + fsync", "BM_SavePromptAsset",
                       "BM_WriteFsyncReference");
  reporter.print_ratio("save_prompt_asset / decode + write (no fsync, for information)",
                       "BM_SavePromptAsset", "BM_WriteReference");
  fs::remove_all(fixture.base);
  benchmark::Shutdown();
  return 0;
}
