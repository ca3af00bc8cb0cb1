// A saving process killed at an arbitrary moment must leave a library that opens, and in which
// every list and every picture is wholly the state before or wholly the state after the save
// that was cut off. A child process saves without pause; the test kills it with SIGKILL after a
// varied delay and examines the data directory, many times over the same directory.

#include <signal.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "storage/base64.h"
#include "storage/change_batch.h"
#include "storage/history.h"
#include "storage/orphan_pictures.h"
#include "storage/pictures.h"
#include "test_support.h"

namespace lumicrate::testing {
namespace {

constexpr int kRounds = 80;
constexpr int kMinDelayUs = 2'000;
constexpr int kMaxDelayUs = 40'000;

// A target's states: never saved (the table empty, or no picture row), list or picture A, or B.
constexpr int kNone = 0;
constexpr int kA = 1;
constexpr int kB = 2;
const char* state_name(int state) { return state == kA ? "A" : state == kB ? "B" : "none"; }

struct Picture {
  std::string prompt_id;
  std::string kind;
};
const Picture kPictures[] = {{"pic0", "image"}, {"pic0", "startFrame"}, {"pic1", "image"}};
constexpr int kPictureCount = std::size(kPictures);
// Targets 0 and 1 are the folder and prompt lists; the pictures follow.
constexpr int kFolders = 0;
constexpr int kPrompts = 1;
constexpr int kTargets = 2 + kPictureCount;
const char* const kTargetNames[] = {"folders", "prompts", "picture pic0/image",
                                    "picture pic0/startFrame", "picture pic1/image"};
static_assert(std::size(kTargetNames) == kTargets);

// Written by the child, read by the test after the child is dead: for each target the state of
// its last finished save and of the save under way. The library may hold either of the two and
// nothing else.
struct Progress {
  struct Target {
    std::atomic<int> saved;
    std::atomic<int> saving;
  } targets[kTargets];
  char error[512];
};

std::string picture_bytes(int picture, int state) {
  // Sizes differ too, so that one picture cut to the other's length is told apart.
  const size_t size = 320'000 + 40'000 * picture + (state == kB ? 27'000 : 0);
  std::mt19937 random(static_cast<unsigned>(1000 * picture + state));
  std::string bytes = "\x89PNG\r\n\x1a\n";
  while (bytes.size() < size) bytes.push_back(static_cast<char>(random()));
  return bytes;
}

std::string data_url(const std::string& bytes, const char* media_type = "image/png") {
  std::string url = std::string("data:") + media_type + ";base64,";
  const size_t prefix = url.size();
  url.resize(prefix + storage::base64::encoded_size(bytes.size()));
  storage::base64::encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                          url.data() + prefix);
  return url;
}

// Everything both processes need, built before the first fork so the child only runs commands.
struct Plan {
  std::vector<std::string> ids[kTargets][3];  // list ids per state; empty for kNone
  std::string pictures[kPictureCount][3];     // picture bytes per state
  std::string urls[kPictureCount][3];
  std::string command[kTargets];
  std::string args[kTargets][3];
};

Plan make_plan() {
  Plan plan;
  for (const int state : {kA, kB}) {
    const std::string tag = state == kA ? "A" : "B";
    storage::Json folders = storage::Json::array();
    for (int i = 0; i < (state == kA ? 40 : 55); ++i) {
      const std::string id = "f" + tag + std::to_string(i);
      folders.push_back({{"id", id}, {"name", "Folder " + tag + " " + std::to_string(i)}});
      plan.ids[kFolders][state].push_back(id);
    }
    // The pictures' prompts are in both lists, at different places, so loading attaches them.
    storage::Json prompts = storage::Json::array();
    std::vector<std::string> prompt_ids;
    for (int i = 0; i < (state == kA ? 30 : 45); ++i)
      prompt_ids.push_back("p" + tag + std::to_string(i));
    prompt_ids.insert(state == kA ? prompt_ids.begin() : prompt_ids.end(), {"pic0", "pic1"});
    for (const std::string& id : prompt_ids) {
      prompts.push_back(
          {{"id", id}, {"title", "Prompt " + id + " " + tag}, {"text", std::string(200, 'x')}});
    }
    plan.ids[kPrompts][state] = prompt_ids;
    plan.command[kFolders] = "save_folders";
    plan.args[kFolders][state] = storage::Json{{"folders", folders}}.dump();
    plan.command[kPrompts] = "save_prompts";
    plan.args[kPrompts][state] = storage::Json{{"prompts", prompts}}.dump();
    for (int p = 0; p < kPictureCount; ++p) {
      plan.pictures[p][state] = picture_bytes(p, state);
      // The last picture changes its media type, and with it its file name, between versions.
      const bool renamed = p == kPictureCount - 1 && state == kB;
      plan.urls[p][state] = data_url(plan.pictures[p][state], renamed ? "image/jpeg" : "image/png");
      plan.command[2 + p] = "save_prompt_asset";
      plan.args[2 + p][state] = storage::Json{
          {"promptId", kPictures[p].prompt_id},
          {"kind", kPictures[p].kind},
          {"dataUrl",
           plan.urls[p][state]}}.dump();
    }
  }
  return plan;
}

// The child: saves every target in turn, each time switching it to the state it is not in, from
// `first` on, until it is killed. It never returns.
[[noreturn]] void save_until_killed(const Plan& plan, Progress& progress, int first,
                                    const service::CommandContext& context) {
  for (int step = first;; ++step) {
    const int target = step % kTargets;
    Progress::Target& t = progress.targets[target];
    const int next = t.saved.load() == kA ? kB : kA;
    t.saving.store(next);
    auto result = service::run_command(plan.command[target], plan.args[target][next], context);
    if (!result) {
      std::snprintf(progress.error, sizeof progress.error, "%s failed: %s",
                    plan.command[target].c_str(), result.error().c_str());
      _exit(1);
    }
    t.saved.store(next);
  }
}

// Rows of one single-column query; a table that does not exist yet reads as empty (the kill may
// come while the first open is still creating the schema).
std::optional<std::vector<std::string>> column(sqlite3* db, const char* sql, std::string& error) {
  sqlite3_stmt* stmt = nullptr;
  std::vector<std::string> rows;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
    const std::string message = sqlite3_errmsg(db);
    if (message.starts_with("no such table")) return rows;
    error = message + " in " + sql;
    return std::nullopt;
  }
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    rows.emplace_back(text != nullptr ? text : "NULL");
  }
  if (rc != SQLITE_DONE) error = std::string(sqlite3_errmsg(db)) + " in " + sql;
  sqlite3_finalize(stmt);
  if (!error.empty()) return std::nullopt;
  return rows;
}

std::string describe_bytes(const std::string& actual, const std::string& expected,
                           const char* name) {
  const auto diff = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  return std::string(" vs ") + name + ": " + std::to_string(expected.size()) +
         " bytes expected, first difference at " + std::to_string(diff.first - actual.begin());
}

// What a child that saves one version after another and the test share across the fork: the
// number of the last version saved whole, that of the version being saved, and why the child
// stopped, if it did. Made in memory shared with the children forked after it.
struct VersionProgress {
  std::atomic<int> saved;
  std::atomic<int> saving;
  char error[512];

  static std::unique_ptr<VersionProgress, void (*)(VersionProgress*)> make_shared() {
    void* memory = ::mmap(nullptr, sizeof(VersionProgress), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return {nullptr, [](VersionProgress*) {}};
    return {new (memory) VersionProgress{},
            [](VersionProgress* p) { ::munmap(p, sizeof(VersionProgress)); }};
  }
};

// A version ready to be saved: saves it, giving a message when that fails.
using Save = std::function<std::optional<std::string>()>;

// Forks a child that saves the versions after the last saved one until it is killed, each made
// ready by `prepare` before it counts as being saved (so that a kill lands in the save itself
// more often than in making its arguments), kills the child with SIGKILL after `delay` and waits
// for it. Fails when the child ended by itself.
::testing::AssertionResult save_versions_until_killed(
    VersionProgress& progress, const std::function<Save(int version)>& prepare,
    std::chrono::microseconds delay) {
  progress.saving.store(progress.saved.load());
  const pid_t child = ::fork();
  if (child < 0) return ::testing::AssertionFailure() << "fork: " << std::strerror(errno);
  if (child == 0) {
    for (;;) {
      const int next = progress.saved.load() + 1;
      const Save save = prepare(next);
      progress.saving.store(next);
      if (auto failed = save()) {
        std::snprintf(progress.error, sizeof progress.error, "%s", failed->c_str());
        _exit(1);
      }
      progress.saved.store(next);
    }
  }
  std::this_thread::sleep_for(delay);
  ::kill(child, SIGKILL);
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFSIGNALED(status)) {
    return ::testing::AssertionFailure() << "the saving process ended by itself, wait status "
                                         << status << ": " << progress.error;
  }
  return ::testing::AssertionSuccess();
}

class CrashSafetyTest : public StorageTest {
 protected:
  // What the checks saw in one round, and how the kill landed.
  struct Observed {
    int state[kTargets] = {};
    bool hot_journal = false;
    bool fresh_temporary = false;
  };

  // Checks 1 to 3 on the data directory of a dead child. Returns nothing after a failure.
  std::optional<Observed> examine(int round, const Plan& plan, const Progress& progress,
                                  fs::file_time_type round_start) {
    Observed seen;
    const std::string where = "round " + std::to_string(round) + ": ";
    const auto allowed = [&](int target) {
      return std::vector<int>{progress.targets[target].saved.load(),
                              progress.targets[target].saving.load()};
    };
    const auto allows = [&](int target, int state) {
      const auto states = allowed(target);
      return std::find(states.begin(), states.end(), state) != states.end();
    };
    const auto allowed_text = [&](int target) {
      return std::string(" (allowed: last saved ") + state_name(allowed(target)[0]) +
             ", being saved " + state_name(allowed(target)[1]) + ")";
    };

    const fs::path journal = fs::path(temp_.database()).concat("-journal");
    std::error_code ec;
    seen.hot_journal = fs::exists(journal, ec) && fs::file_size(journal, ec) > 0;
    for (auto it =
             fs::directory_iterator(temp_.app_dir() / storage::kPicturesDirName / ".saving", ec);
         !ec && it != fs::directory_iterator(); it.increment(ec)) {
      if (it->last_write_time(ec) >= round_start) seen.fresh_temporary = true;
    }

    if (!fs::exists(temp_.database())) {
      // Killed before the database file was made: nothing can have been saved yet.
      for (int target = 0; target < kTargets; ++target) {
        if (!allows(target, kNone)) {
          ADD_FAILURE() << where << "database file missing, yet " << kTargetNames[target]
                        << " was saved";
          return std::nullopt;
        }
      }
      return seen;
    }

    sqlite3* raw = nullptr;
    const int opened =
        sqlite3_open_v2(temp_.database().c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
    if (opened != SQLITE_OK) {
      ADD_FAILURE() << where
                    << "check 1 (integrity): cannot open the database: " << sqlite3_errmsg(raw);
      return std::nullopt;
    }
    std::string error;

    // Check 1. Reading rolls back a journal left by the kill.
    const auto integrity = column(db.get(), "PRAGMA integrity_check", error);
    if (!integrity || *integrity != std::vector<std::string>{"ok"}) {
      ADD_FAILURE() << where << "check 1 (integrity): "
                    << (integrity ? ::testing::PrintToString(*integrity) : error);
      return std::nullopt;
    }

    // Check 2: each list is one of the saved lists, whole and in its order.
    const char* const queries[] = {"SELECT id FROM folders ORDER BY rowid",
                                   "SELECT id FROM prompts ORDER BY rowid"};
    for (const int target : {kFolders, kPrompts}) {
      const auto ids = column(db.get(), queries[target], error);
      if (!ids) {
        ADD_FAILURE() << where << "check 2 (" << kTargetNames[target] << "): " << error;
        return std::nullopt;
      }
      int state = -1;
      for (const int candidate : {kNone, kA, kB}) {
        if (*ids == plan.ids[target][candidate]) state = candidate;
      }
      if (state < 0 || !allows(target, state)) {
        ADD_FAILURE() << where << "check 2 (" << kTargetNames[target] << "): the table holds "
                      << ids->size() << " ids, "
                      << (state < 0 ? "neither list A nor list B" : state_name(state))
                      << allowed_text(target) << "; first ids: "
                      << ::testing::PrintToString(std::vector<std::string>(
                             ids->begin(), ids->begin() + std::min<size_t>(ids->size(), 5)));
        return std::nullopt;
      }
      seen.state[target] = state;
    }

    // Check 3: every picture row names a file holding exactly one of that picture's two versions.
    for (int p = 0; p < kPictureCount; ++p) {
      const int target = 2 + p;
      const std::string sql = "SELECT filename FROM prompt_assets WHERE prompt_id = '" +
                              kPictures[p].prompt_id + "' AND kind = '" + kPictures[p].kind + "'";
      const auto names = column(db.get(), sql.c_str(), error);
      if (!names) {
        ADD_FAILURE() << where << "check 3 (" << kTargetNames[target] << "): " << error;
        return std::nullopt;
      }
      int state = kNone;
      std::string detail = "no row";
      if (!names->empty()) {
        const fs::path file = temp_.app_dir() / storage::kPicturesDirName / names->front();
        const std::string bytes = read_file(file);
        state = bytes == plan.pictures[p][kA] ? kA : bytes == plan.pictures[p][kB] ? kB : -1;
        detail = file.filename().string() + " holds " + std::to_string(bytes.size()) + " bytes" +
                 describe_bytes(bytes, plan.pictures[p][kA], "A") +
                 describe_bytes(bytes, plan.pictures[p][kB], "B");
      }
      if (state < 0 || !allows(target, state)) {
        ADD_FAILURE() << where << "check 3 (" << kTargetNames[target]
                      << "): " << (state < 0 ? "neither picture A nor B" : state_name(state))
                      << allowed_text(target) << "; " << detail;
        return std::nullopt;
      }
      seen.state[target] = state;
    }
    return seen;
  }
};

TEST_F(CrashSafetyTest, KilledSavesLeaveWholeListsAndPictures) {
  const Plan plan = make_plan();
  void* shared =
      ::mmap(nullptr, sizeof(Progress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  std::unique_ptr<void, void (*)(void*)> unmap(shared,
                                               [](void* p) { ::munmap(p, sizeof(Progress)); });
  Progress& progress = *new (shared) Progress{};

  std::mt19937 random(20240611);  // fixed seed: every run tries the same delays
  std::uniform_int_distribution<int> delay_us(kMinDelayUs, kMaxDelayUs);
  Observed last;  // the state the library was left in; nothing saved before the first round
  int interrupted[kTargets] = {};
  int hot_journals = 0;
  int fresh_temporaries = 0;

  for (int round = 0; round < kRounds; ++round) {
    for (int target = 0; target < kTargets; ++target) {
      progress.targets[target].saved.store(last.state[target]);
      progress.targets[target].saving.store(last.state[target]);
    }
    progress.error[0] = '\0';
    // Each round starts at another target, so that short rounds reach the pictures too.
    const int first = round % kTargets;
    const auto round_start = fs::file_time_type::clock::now();

    const pid_t child = ::fork();
    ASSERT_GE(child, 0) << "fork: " << std::strerror(errno);
    if (child == 0) save_until_killed(plan, progress, first, context());
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "round " << round << ": the saving process ended by itself, wait status " << status
        << ": " << progress.error;

    for (int target = 0; target < kTargets; ++target) {
      if (progress.targets[target].saved.load() != progress.targets[target].saving.load())
        ++interrupted[target];
    }
    const auto seen = examine(round, plan, progress, round_start);
    if (!seen) return;
    hot_journals += seen->hot_journal;
    fresh_temporaries += seen->fresh_temporary;
    last = *seen;
  }

  // Check 4: the app loads what the kills left, and the pictures it returns are whole.
  auto loaded = run("load_app_data");
  ASSERT_TRUE(loaded.ok()) << "check 4 (load after the last kill): " << loaded.error();
  const storage::Json bundle = storage::Json::parse(loaded->view());
  for (int p = 0; p < kPictureCount; ++p) {
    for (const storage::Json& prompt : bundle.at("prompts")) {
      if (prompt.at("id") != kPictures[p].prompt_id || !prompt.contains(kPictures[p].kind))
        continue;
      const std::string& url = prompt.at(kPictures[p].kind).get_ref<const std::string&>();
      EXPECT_TRUE(url == plan.urls[p][kA] || url == plan.urls[p][kB])
          << "check 4 (load after the last kill): " << kTargetNames[2 + p] << " comes back as "
          << url.size() << " characters, neither A nor B";
    }
  }

  std::cout << "[ crash    ] " << kRounds << " kills; inside a save of";
  for (int target = 0; target < kTargets; ++target)
    std::cout << " " << kTargetNames[target] << ": " << interrupted[target] << ",";
  std::cout << " with a hot journal: " << hot_journals
            << ", with a fresh temporary picture file: " << fresh_temporaries << "\n";
}

// Pictures sent together (a video prompt's three frames, an import's batch) are stored in one
// transaction. Killed at any moment, the library must hold every picture of the batch as it was
// before or every one as the batch made it, never a mix; and the start-up sweeps that run after
// the kill must delete no file that a row names.
TEST_F(CrashSafetyTest, KilledPictureBatchesLeaveEveryPictureOldOrEveryOneNew) {
  constexpr int kBatchRounds = 40;
  constexpr int kVideos = 20;
  const std::string kinds[] = {"startFrame", "endFrame", "referenceImage"};
  const auto shared = VersionProgress::make_shared();
  ASSERT_NE(shared, nullptr);
  VersionProgress& progress = *shared;

  storage::Json prompts = storage::Json::array();
  for (int v = 0; v < kVideos; ++v) prompts.push_back({{"id", "v" + std::to_string(v)}});
  ASSERT_EQ(run_ok("save_prompts", storage::Json{{"prompts", prompts}}.dump()), "null");
  // Each frame of each version is told apart by its first line.
  const auto frame = [](int version, int video, const std::string& kind) {
    std::string bytes = std::to_string(version) + "|v" + std::to_string(video) + "|" + kind + "\n";
    bytes.append(24'000 + 1'000 * (version % 3), static_cast<char>('a' + version % 26));
    return bytes;
  };
  std::vector<std::string> ids;
  for (int v = 0; v < kVideos; ++v) ids.push_back("v" + std::to_string(v));
  // The pictures of one version, ready to be stored in one batch.
  const auto prepare = [&](int version) -> Save {
    auto bytes = std::make_shared<std::vector<std::string>>();
    for (int v = 0; v < kVideos; ++v) {
      for (const std::string& kind : kinds) bytes->push_back(frame(version, v, kind));
    }
    return [&, bytes]() -> std::optional<std::string> {
      storage::ChangeBatch batch;
      for (size_t i = 0; i < bytes->size(); ++i) {
        const std::string& picture = (*bytes)[i];
        batch.pictures.push_back(storage::PictureWrite::of_bytes(
            ids[i / 3], kinds[i % 3], "image/png",
            std::span(reinterpret_cast<const uint8_t*>(picture.data()), picture.size())));
      }
      auto saved = storage::apply_change_batch(temp_.provider(), batch);
      return saved ? std::nullopt : std::optional(saved.error());
    };
  };
  ASSERT_EQ(prepare(1)(), std::nullopt);
  progress.saved.store(1);

  std::mt19937 random(20261217);
  std::uniform_int_distribution<int> delay_us(kMinDelayUs, 4 * kMaxDelayUs);
  int interrupted = 0;
  for (int round = 0; round < kBatchRounds; ++round) {
    ASSERT_TRUE(
        save_versions_until_killed(progress, prepare, std::chrono::microseconds(delay_us(random))))
        << "round " << round;
    interrupted += progress.saved.load() != progress.saving.load();

    // What the next start does first, then what it does soon after.
    ASSERT_TRUE(storage::remove_orphan_pictures(temp_.provider()).ok());
    ASSERT_TRUE(storage::remove_unnamed_picture_files(temp_.provider()).ok());

    const std::string where = "round " + std::to_string(round) + ": ";
    const auto rows = query_rows(temp_.database(),
                                 "SELECT prompt_id, kind, filename FROM prompt_assets "
                                 "ORDER BY prompt_id, kind");
    ASSERT_EQ(rows.size(), size_t{kVideos} * 3) << where;
    std::set<int> versions;
    std::vector<std::string> named;
    for (const std::string& row : rows) {
      const size_t bar = row.rfind('|');
      const std::string name = row.substr(bar + 1);
      named.push_back(name);
      const std::string bytes = read_file(temp_.app_dir() / storage::kPicturesDirName / name);
      const int version = std::atoi(bytes.c_str());
      const size_t first_bar = row.find('|');
      const std::string id = row.substr(0, first_bar);
      const std::string kind = row.substr(first_bar + 1, bar - first_bar - 1);
      ASSERT_EQ(bytes, frame(version, std::atoi(id.c_str() + 1), kind))
          << where << row << " names a file that is not a whole frame (" << bytes.size()
          << " bytes)";
      versions.insert(version);
    }
    ASSERT_EQ(versions.size(), 1u) << where << "frames of " << versions.size() << " versions";
    const int held = *versions.begin();
    ASSERT_TRUE(held == progress.saved.load() || held == progress.saving.load())
        << where << "version " << held << ", allowed " << progress.saved.load() << " or "
        << progress.saving.load();
    std::sort(named.begin(), named.end());
    std::vector<std::string> in_folder = files_in(temp_.app_dir() / storage::kPicturesDirName);
    std::erase_if(in_folder, [](const std::string& name) { return name.starts_with(".saving"); });
    ASSERT_EQ(in_folder, named) << where << "the sweeps left files no row names";
    progress.saved.store(held);
  }
  std::cout << "[ crash    ] " << kBatchRounds << " kills; inside a batch of " << kVideos * 3
            << " frames: " << interrupted << "\n";
}

// One edit is one batch: its texts, its pictures and the versions it replaces, in one
// transaction. Killed at any moment during edits that change the text and the picture of several
// prompts together, the library must hold every prompt wholly old or wholly new (its title and
// its picture of one version), and each history every replaced version once, with its picture.
TEST_F(CrashSafetyTest, KilledEditsLeaveEveryPromptWhollyOldOrWhollyNew) {
  constexpr int kEditRounds = 30;
  constexpr int kPrompts = 5;
  const auto shared = VersionProgress::make_shared();
  ASSERT_NE(shared, nullptr);
  VersionProgress& progress = *shared;
  const auto id = [](int prompt) { return "e" + std::to_string(prompt); };
  const auto title = [](int version) { return "v" + std::to_string(version); };
  const auto picture = [&](int version, int prompt) {
    std::string bytes = std::to_string(version) + "|" + id(prompt) + "\n";
    bytes.append(40'000 + 3'000 * (version % 4), static_cast<char>('a' + version % 26));
    return bytes;
  };
  // The edit to a version: every prompt's new title and picture, and, after the first, the
  // version each replaces (its picture named by its URL, as the page sends it).
  const auto prepare = [&](int version) -> Save {
    auto header = std::make_shared<storage::Json>(storage::Json::object());
    auto bytes = std::make_shared<std::string>();
    storage::Json& batch = *header;
    for (int p = 0; p < kPrompts; ++p) {
      batch["start"].push_back({{"id", id(p)}, {"title", title(version)}});
      const std::string made = picture(version, p);
      batch["pictures"].push_back(
          {{"id", id(p)}, {"kind", "image"}, {"type", "image/png"}, {"size", made.size()}});
      *bytes += made;
      if (version > 1) {
        char saved_at[16];
        std::snprintf(saved_at, sizeof saved_at, "%06d", version);
        batch["history"].push_back(
            {{"promptId", id(p)},
             {"entry",
              {{"id", id(p)},
               {"title", title(version - 1)},
               {"image", "/pictures?id=" + id(p) + "&kind=image&type=image%2Fpng&v=1"},
               {"savedAt", saved_at}}}});
      }
    }
    return [&, header, bytes]() -> std::optional<std::string> {
      auto read = storage::read_change_batch(*header, *bytes);
      if (!read) return read.error();
      auto applied = storage::apply_change_batch(temp_.provider(), *read);
      return applied ? std::nullopt : std::optional(applied.error());
    };
  };
  ASSERT_EQ(prepare(1)(), std::nullopt);
  progress.saved.store(1);

  std::mt19937 random(20261218);
  std::uniform_int_distribution<int> delay_us(kMinDelayUs, 4 * kMaxDelayUs);
  int interrupted = 0;
  for (int round = 0; round < kEditRounds; ++round) {
    ASSERT_TRUE(
        save_versions_until_killed(progress, prepare, std::chrono::microseconds(delay_us(random))))
        << "round " << round;
    interrupted += progress.saved.load() != progress.saving.load();
    ASSERT_TRUE(storage::remove_orphan_pictures(temp_.provider()).ok());
    ASSERT_TRUE(storage::remove_unnamed_picture_files(temp_.provider()).ok());

    const std::string where = "round " + std::to_string(round) + ": ";
    const auto loaded = storage::Json::parse(run_ok("load_app_data"));
    ASSERT_EQ(loaded["prompts"].size(), size_t{kPrompts}) << where;
    std::set<std::string> held_titles;
    for (int p = 0; p < kPrompts; ++p) {
      const storage::Json& prompt = loaded["prompts"][p];
      const std::string held_title = prompt["title"].get<std::string>();
      held_titles.insert(held_title);
      const int version = std::atoi(held_title.c_str() + 1);
      ASSERT_EQ(prompt["image"], data_url(picture(version, p)))
          << where << id(p) << " is " << held_title << " with the picture of another version";
      // A prompt without a history has no member in "histories".
      const storage::Json history =
          loaded.value("histories", storage::Json::object()).value(id(p), storage::Json::array());
      const int kept = std::min(version - 1, storage::kHistoryLimit);
      ASSERT_EQ(history.size(), size_t(kept)) << where << "the history of " << id(p);
      for (int e = 0; e < kept; ++e) {
        const int replaced = version - 1 - e;
        ASSERT_EQ(history[e]["title"], title(replaced)) << where << id(p) << " entry " << e;
        ASSERT_EQ(history[e]["image"], data_url(picture(replaced, p)))
            << where << id(p) << " entry " << e;
      }
    }
    ASSERT_EQ(held_titles.size(), 1u) << where << "prompts of more than one version";
    const int held = std::atoi(held_titles.begin()->c_str() + 1);
    ASSERT_TRUE(held == progress.saved.load() || held == progress.saving.load())
        << where << "version " << held << ", allowed " << progress.saved.load() << " or "
        << progress.saving.load();
    progress.saved.store(held);
  }
  std::cout << "[ crash    ] " << kEditRounds << " kills; inside an edit: " << interrupted
            << "; versions saved: " << progress.saved.load() << "\n";
}

// The one-time import of the browser store runs in one transaction, whether it fills an empty
// library or adds to one that holds records. Killed at any moment, it must leave the library as
// it was or as the import makes it: every table, and each picture whole. Each import here adds a
// version of new records to what the imports before it left, and offers again the records of
// the first version, which must keep what the first one stored.
struct ImportVersion {
  std::vector<std::string> prompt_ids;  // those it adds
  std::vector<std::string> folder_ids;
  std::string picture;  // of its own picture prompt, and of "pic" as it offers it
  std::string args;
};

ImportVersion make_import_version(int number) {
  const std::string tag = std::to_string(number);
  ImportVersion version;
  version.picture = picture_bytes(7, number % 2 == 0 ? kA : kB) + tag;
  storage::Json prompts = storage::Json::array();
  // Every version offers "pic": only the first adds it, with its picture.
  prompts.push_back({{"id", "pic"}, {"image", data_url(version.picture)}});
  if (number == 0) version.prompt_ids.push_back("pic");
  for (int i = 0; i < 40; ++i) {
    version.prompt_ids.push_back("i" + tag + "-" + std::to_string(i));
    prompts.push_back({{"id", version.prompt_ids.back()}, {"text", std::string(300, 'y')}});
  }
  version.prompt_ids.push_back("pic" + tag);
  prompts.push_back(
      {{"id", version.prompt_ids.back()},
       {"image", data_url(version.picture, number % 2 == 0 ? "image/png" : "image/webp")}});
  storage::Json folders = storage::Json::array();
  for (int i = 0; i < 8; ++i) {
    version.folder_ids.push_back("g" + tag + "-" + std::to_string(i));
    folders.push_back({{"id", version.folder_ids.back()}, {"name", "Folder " + tag}});
  }
  const storage::Json data = {
      {"prompts", prompts},
      {"folders", folders},
      {"preferences", {{"sortBy", tag}, {"seen" + tag, true}}},
      {"histories",
       {{"i" + tag + "-0", {{{"savedAt", "2024-01-01T00:00:00.000Z"}, {"title", tag}}}}}}};
  version.args = storage::Json{{"data", data}}.dump();
  return version;
}

TEST_F(CrashSafetyTest, KilledImportsLeaveTheWholeOldOrNewLibrary) {
  constexpr int kImportRounds = 40;
  constexpr int kMaxVersions = 4096;
  const auto shared = VersionProgress::make_shared();
  ASSERT_NE(shared, nullptr);
  VersionProgress& progress = *shared;
  // The first fills the empty library; every later one adds to it.
  ASSERT_EQ(run_ok("import_legacy_indexeddb", make_import_version(0).args), "null");
  std::vector<ImportVersion> versions = {make_import_version(0)};
  progress.saved.store(1);

  std::mt19937 random(20241216);
  std::uniform_int_distribution<int> delay_us(kMinDelayUs, 4 * kMaxDelayUs);
  int interrupted = 0;
  for (int round = 0; round < kImportRounds; ++round) {
    // Version n is the import of make_import_version(n - 1).
    const auto prepare = [&](int version) -> Save {
      if (version > kMaxVersions) _exit(0);
      return [&, args = make_import_version(version - 1).args]() -> std::optional<std::string> {
        auto result = service::run_command("import_legacy_indexeddb", args, context());
        return result ? std::nullopt : std::optional(result.error());
      };
    };
    ASSERT_TRUE(
        save_versions_until_killed(progress, prepare, std::chrono::microseconds(delay_us(random))))
        << "round " << round;
    interrupted += progress.saved.load() != progress.saving.load();
    while (static_cast<int>(versions.size()) < progress.saving.load()) {
      versions.push_back(make_import_version(static_cast<int>(versions.size())));
    }

    // The prompts tell how many versions the library holds; every other table must agree.
    const std::string where = "round " + std::to_string(round) + ": ";
    const auto rows = [&](const std::string& sql) { return query_rows(temp_.database(), sql); };
    const auto prompts = rows("SELECT id FROM prompts ORDER BY rowid");
    int held = -1;
    std::vector<std::string> expected;
    for (int count = 1; count <= progress.saving.load(); ++count) {
      const auto& added = versions[count - 1].prompt_ids;
      expected.insert(expected.end(), added.begin(), added.end());
      if (count >= progress.saved.load() && prompts == expected) held = count;
    }
    ASSERT_GE(held, 1) << where << "the prompts are neither the library before nor after the "
                       << "import (" << prompts.size() << " rows)";
    std::vector<std::string> folders;
    std::vector<std::string> preferences = {R"(sortBy|"0")"};
    std::vector<std::string> histories;
    for (int v = 0; v < held; ++v) {
      folders.insert(folders.end(), versions[v].folder_ids.begin(), versions[v].folder_ids.end());
      preferences.push_back("seen" + std::to_string(v) + "|true");
      histories.push_back("i" + std::to_string(v) + "-0");
    }
    std::sort(preferences.begin(), preferences.end());
    std::sort(histories.begin(), histories.end());
    EXPECT_EQ(rows("SELECT id FROM folders ORDER BY rowid"), folders) << where;
    const auto sorted = [](std::vector<std::string> list) {
      std::sort(list.begin(), list.end());
      return list;
    };
    EXPECT_EQ(sorted(rows("SELECT key, value FROM preferences")), preferences) << where;
    EXPECT_EQ(sorted(rows("SELECT prompt_id FROM prompt_history")), histories) << where;
    EXPECT_EQ(rows("SELECT value FROM meta WHERE key = 'indexeddb_migrated'"),
              std::vector<std::string>{"true"})
        << where;
    for (int v = -1; v < held; ++v) {
      // "pic" keeps the first version's picture; each version's own prompt has its own.
      const std::string id = v < 0 ? "pic" : "pic" + std::to_string(v);
      const auto names = rows("SELECT filename FROM prompt_assets WHERE prompt_id = '" + id + "'");
      ASSERT_EQ(names.size(), 1u) << where << id;
      EXPECT_TRUE(read_file(temp_.app_dir() / storage::kPicturesDirName / names[0]) ==
                  versions[v < 0 ? 0 : v].picture)
          << where << names[0] << " does not hold the picture of its version";
    }
    EXPECT_EQ(rows("SELECT count(*) FROM prompt_assets"),
              std::vector<std::string>{std::to_string(held + 1)})
        << where;
    if (::testing::Test::HasFailure()) return;
    progress.saved.store(held);
  }
  std::cout << "[ crash    ] " << kImportRounds << " kills; inside an import: " << interrupted
            << "; imports that added to the library: " << progress.saved.load() - 1 << "\n";
}

}  // namespace
}  // namespace lumicrate::testing
