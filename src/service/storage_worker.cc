#include "service/storage_worker.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "service/app_config.h"
#include "storage/kept_connections.h"

namespace lumicrate::service {

namespace {

// The nice value of a background worker's thread where the idle policy is refused, above the
// process's default of 0.
constexpr int kBackgroundNice = 10;

// Gives the calling thread the scheduler's idle policy: it runs on a core no other thread wants,
// and the kernel's work done on its behalf (copying into the page cache, starting writeback) is
// weighed alike. A nice value of 10 still took about a tenth of a core from the window's thread
// and the web view's process while a download wrote gigabytes.
bool run_when_idle() {
  const sched_param none{};
  return ::sched_setscheduler(0, SCHED_IDLE, &none) == 0 ||
         ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kBackgroundNice) == 0;
}

}  // namespace

void run_on_context(GMainContext* context, std::function<void()> task) {
  if (g_main_context_is_owner(context)) {
    task();
    return;
  }
  // Not g_main_context_invoke: it runs the task on the calling thread whenever it can acquire
  // the context, which a thread that only iterates now and then (lumicrate-cmd, the tests)
  // leaves free between iterations.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, context);
  g_source_unref(source);
}

StorageWorker::StorageWorker(GMainContext* answers, Priority priority)
    : answers_(g_main_context_ref(answers != nullptr ? answers : g_main_context_default())),
      thread_([this, priority] { loop(priority); }) {}

StorageWorker::~StorageWorker() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
  g_main_context_unref(answers_);
}

void StorageWorker::run(std::function<void()> work) {
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  wake_.notify_one();
}

void StorageWorker::loop(Priority priority) {
  // Linux gives each thread its own policy and nice value; lowering them needs no privilege.
  if (priority == Priority::background && !run_when_idle()) {
    std::fprintf(stderr, "%s: a worker keeps its priority: %s\n", kProductName,
                 std::strerror(errno));
  }
  const storage::KeptConnections kept;
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, with everything posted done
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      work();
    } catch (const std::exception& error) {
      // Posted work answers its own failures; this only keeps the thread alive for the next.
      std::fprintf(stderr, "%s: storage work failed: %s\n", kProductName, error.what());
    }
  }
}

}  // namespace lumicrate::service
