#include "service/storage_worker.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace lumicrate::testing {
namespace {

using storage::Result;

// Runs the main context until `done` holds.
template <class Done>
void iterate_until(Done done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

TEST(StorageWorkerTest, RunsWorkInOrderOnOneThreadAndAnswersOnTheMainContext) {
  constexpr int kJobs = 200;
  service::StorageWorker worker;
  std::vector<int> ran;  // touched by the worker's thread only, until its answers are in
  std::vector<std::thread::id> work_threads;
  std::vector<int> answered;
  std::vector<std::thread::id> answer_threads;
  for (int i = 0; i < kJobs; ++i) {
    worker.post<int>(
        [&, i]() -> Result<int> {
          ran.push_back(i);
          work_threads.push_back(std::this_thread::get_id());
          return i;
        },
        [&](Result<int> result) {
          ASSERT_TRUE(result.ok()) << result.error();
          answered.push_back(*result);
          answer_threads.push_back(std::this_thread::get_id());
        });
  }
  // Nothing is answered before the main context runs: the worker never answers on its own thread.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(answered.empty());
  iterate_until([&] { return answered.size() == kJobs; });

  std::vector<int> in_order(kJobs);
  for (int i = 0; i < kJobs; ++i) in_order[i] = i;
  EXPECT_EQ(ran, in_order);
  EXPECT_EQ(answered, in_order);
  for (const auto& id : work_threads) {
    EXPECT_EQ(id, work_threads.front());
    EXPECT_NE(id, std::this_thread::get_id());
  }
  for (const auto& id : answer_threads) EXPECT_EQ(id, std::this_thread::get_id());
}

// A background worker (the downloads') runs only where no other thread wants a core; the storage
// worker, which the window waits for, runs as any thread does.
TEST(StorageWorkerTest, ABackgroundWorkerRunsUnderTheIdlePolicy) {
  for (const auto& [priority, policy] :
       {std::pair{service::StorageWorker::Priority::normal, SCHED_OTHER},
        std::pair{service::StorageWorker::Priority::background, SCHED_IDLE}}) {
    service::StorageWorker worker(nullptr, priority);
    std::promise<int> seen;
    worker.run([&] { seen.set_value(::sched_getscheduler(0)); });
    EXPECT_EQ(seen.get_future().get(), policy);
  }
}

TEST(StorageWorkerTest, AFailedWorkIsAnsweredAsAFailureAndTheNextStillRuns) {
  struct Case {
    const char* what;
    std::function<Result<std::string>()> work;
    const char* message;
  };
  const Case cases[] = {
      {"a failure", [] { return Result<std::string>(storage::fail("disk full")); }, "disk full"},
      {"an exception", []() -> Result<std::string> { throw std::runtime_error("no such row"); },
       "no such row"},
      {"no memory", []() -> Result<std::string> { throw std::bad_alloc(); }, "out of memory"},
  };
  service::StorageWorker worker;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<Result<std::string>> failed;
    std::optional<Result<std::string>> next;
    worker.post<std::string>(c.work, [&](Result<std::string> result) { failed = result; });
    worker.post<std::string>([] { return Result<std::string>("next"); },
                             [&](Result<std::string> result) { next = result; });
    iterate_until([&] { return failed && next; });
    ASSERT_FALSE(failed->ok());
    EXPECT_EQ(failed->error(), c.message);
    ASSERT_TRUE(next->ok());
    EXPECT_EQ(**next, "next");
  }
}

// The host ends its workers as it ends: a write the page sent must not be lost on the way out.
TEST(StorageWorkerTest, EndsOnlyOnceWhatWasPostedHasRun) {
  std::promise<void> release;
  std::vector<int> ran;
  {
    service::StorageWorker worker;
    worker.run([opened = release.get_future().share()] { opened.wait(); });
    for (int i = 0; i < 3; ++i) worker.run([&ran, i] { ran.push_back(i); });
    release.set_value();
  }
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
}

TEST(StorageWorkerTest, RunOnContextRunsAtOnceOnlyOnItsOwnThread) {
  bool ran = false;
  // Outside any iteration the main context has no owner: the task waits for the loop.
  service::run_on_context(g_main_context_default(), [&] { ran = true; });
  EXPECT_FALSE(ran);
  iterate_until([&] { return ran; });

  bool inner = false;
  service::run_on_context(g_main_context_default(), [&] {
    service::run_on_context(g_main_context_default(), [&] { inner = true; });
    EXPECT_TRUE(inner);  // inside the loop's own dispatch: at once
  });
  iterate_until([&] { return inner; });
}

}  // namespace
}  // namespace lumicrate::testing
