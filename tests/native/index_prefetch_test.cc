#include "lib/index_prefetch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "lib/command_table.h"
#include "storage/load.h"
#include "test_support.h"

namespace lumicrate::testing {
namespace {

std::string url_of(const storage::PictureReference& picture) {
  return std::string(picture.prompt_id) + "/" + std::string(picture.kind);
}

class IndexPrefetchTest : public ::testing::Test {
 protected:
  void save_prompts(const std::string& args) {
    auto saved = host::run_command("save_prompts", args, {temp_.provider()});
    ASSERT_TRUE(saved.ok()) << saved.error();
  }

  // Reads the index as the route does, but without compressing it.
  host::IndexPrefetch::Read reader() const {
    return [provider = temp_.provider()]() -> host::IndexPrefetch::Answer {
      auto index = storage::load_library_index(provider, &url_of);
      if (!index) return std::move(index).take_error();
      return std::string(index->view());
    };
  }

  void start() { prefetch_.start(temp_.provider(), reader()); }

  // Takes the index, and runs the main loop until it is handed over (the worker thread's answer
  // comes back through it). Nothing when there was none to take.
  std::optional<std::string> take() {
    std::optional<std::string> index;
    bool answered = false;
    const bool taken = prefetch_.take([&](host::IndexPrefetch::Answer read) {
      answered = true;
      index = read ? *read : "error: " + read.error();
    });
    if (!taken) return std::nullopt;
    while (!answered) g_main_context_iteration(nullptr, TRUE);
    return index;
  }

  // What a read now gives.
  std::string read_now() {
    auto index = storage::load_library_index(temp_.provider(), &url_of);
    return index ? std::string(index->view()) : "error: " + index.error();
  }

  TempBase temp_;
  host::IndexPrefetch prefetch_;
};

TEST_F(IndexPrefetchTest, AFirstStartReadsNothingAhead) {
  start();
  EXPECT_EQ(take(), std::nullopt);
  // Nothing is created before the page's first command.
  EXPECT_FALSE(fs::exists(temp_.app_dir()));
}

TEST_F(IndexPrefetchTest, HandsOverWhatAReadGivesOnce) {
  save_prompts(R"({"prompts":[{"id":"a","title":"A"},{"id":"b"}]})");
  start();
  const auto index = take();
  ASSERT_TRUE(index.has_value());
  EXPECT_EQ(*index, read_now());
  EXPECT_NE(index->find(R"("title":"A")"), std::string::npos);
  EXPECT_EQ(take(), std::nullopt);
}

TEST_F(IndexPrefetchTest, IsThrownAwayByACommandThatMayWriteBeforeItIsTaken) {
  struct Case {
    const char* command;
    bool kept;
  };
  for (const Case& c : {Case{"get_migration_status", true}, Case{"load_app_data", true},
                        Case{"save_preference", false}, Case{"save_prompt_asset", false},
                        Case{"no_such_command", false}}) {
    host::IndexPrefetch prefetch;
    save_prompts(R"({"prompts":[{"id":"a"}]})");
    prefetch.start(temp_.provider(), reader());
    prefetch.before_command(c.command);
    bool answered = false;
    const bool taken = prefetch.take([&](const host::IndexPrefetch::Answer&) { answered = true; });
    EXPECT_EQ(taken, c.kept) << c.command;
    while (taken && !answered) g_main_context_iteration(nullptr, TRUE);
  }
}

// A request that took the index while it was read gets it even when a write follows: the page
// asked before it wrote, and a read at the time of asking would not have seen the write either.
TEST_F(IndexPrefetchTest, ARequestWaitingForTheIndexGetsItWhateverFollows) {
  save_prompts(R"({"prompts":[{"id":"a"}]})");
  const std::string before_write = read_now();
  start();
  std::optional<std::string> index;
  ASSERT_TRUE(prefetch_.take([&](host::IndexPrefetch::Answer read) {
    ASSERT_TRUE(read.ok()) << read.error();
    index = *read;
  }));
  prefetch_.before_command("save_prompts");
  while (!index) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(*index, before_write);
}

}  // namespace
}  // namespace lumicrate::testing
