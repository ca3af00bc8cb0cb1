#include "service/index_prefetch.h"

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>

#include "service/command_table.h"
#include "service/storage_worker.h"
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
    auto saved = service::run_command("save_prompts", args, {temp_.provider()});
    ASSERT_TRUE(saved.ok()) << saved.error();
  }

  // Reads the index as the route does, but without compressing it.
  service::IndexPrefetch::Read reader() const {
    return [provider = temp_.provider()]() -> service::IndexPrefetch::Answer {
      auto index = storage::load_library_index(provider, &url_of);
      if (!index) return std::move(index).take_error();
      return std::string(index->view());
    };
  }

  void start() { prefetch_.start(worker_, temp_.provider(), reader()); }

  // Takes the index and waits until it is handed over (by the worker's thread when it was still
  // being read). Nothing when there was none to take.
  std::optional<std::string> take() {
    std::promise<std::string> index;
    const bool taken = prefetch_.take([&](service::IndexPrefetch::Answer read) {
      index.set_value(read ? *read : "error: " + read.error());
    });
    if (!taken) return std::nullopt;
    return index.get_future().get();
  }

  // Holds the worker until the returned promise is kept: what is posted meanwhile waits.
  std::promise<void> hold_worker() {
    std::promise<void> held;
    worker_.run([released = held.get_future().share()] { released.wait(); });
    return held;
  }

  // What a read now gives.
  std::string read_now() {
    auto index = storage::load_library_index(temp_.provider(), &url_of);
    return index ? std::string(index->view()) : "error: " + index.error();
  }

  TempBase temp_;
  service::StorageWorker worker_;
  service::IndexPrefetch prefetch_;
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
    service::IndexPrefetch prefetch;
    save_prompts(R"({"prompts":[{"id":"a"}]})");
    prefetch.start(worker_, temp_.provider(), reader());
    prefetch.before_command(c.command);
    std::promise<void> answered;
    const bool taken =
        prefetch.take([&](const service::IndexPrefetch::Answer&) { answered.set_value(); });
    EXPECT_EQ(taken, c.kept) << c.command;
    if (taken) answered.get_future().wait();
  }
}

// A request that took the index while it was read gets it even when a write follows: the page
// asked before it wrote, and a read at the time of asking would not have seen the write either.
TEST_F(IndexPrefetchTest, ARequestWaitingForTheIndexGetsItWhateverFollows) {
  save_prompts(R"({"prompts":[{"id":"a"}]})");
  const std::string before_write = read_now();
  std::promise<void> held = hold_worker();  // the index is still to be read when it is taken
  start();
  std::promise<std::string> index;
  ASSERT_TRUE(prefetch_.take([&](service::IndexPrefetch::Answer read) {
    index.set_value(read ? *read : "error: " + read.error());
  }));
  prefetch_.before_command("save_prompts");
  held.set_value();
  EXPECT_EQ(index.get_future().get(), before_write);
}

}  // namespace
}  // namespace lumicrate::testing
