#include "lib/index_prefetch.h"

#include <optional>
#include <utility>

#include "lib/command_table.h"
#include "lib/gobject_ptr.h"
#include "storage/load.h"

namespace lumicrate::host {

struct IndexPrefetch::Shared {
  enum class State { kNone, kReading, kRead };
  State state = State::kNone;
  bool wanted = true;  // false once taken or thrown away
  Reply waiting;       // the request that took the index while it was being read
  std::optional<Answer> index;
};

namespace {

// What the worker thread runs, and what it read.
struct Reading {
  IndexPrefetch::Read read;
  std::optional<IndexPrefetch::Answer> index;
};

void read_index(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* reading = static_cast<Reading*>(data);
  reading->index = reading->read();
  g_task_return_boolean(task, TRUE);
}

}  // namespace

IndexPrefetch::IndexPrefetch() : shared_(std::make_shared<Shared>()) {}
IndexPrefetch::~IndexPrefetch() = default;

void IndexPrefetch::start(const storage::AppDataDirProvider& provider, Read read) {
  if (shared_->state != Shared::State::kNone || !storage::library_exists(provider)) return;
  shared_->state = Shared::State::kReading;
  // Runs on the main thread once the read is done.
  const auto on_read = [](GObject*, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<std::shared_ptr<Shared>> held(
        static_cast<std::shared_ptr<Shared>*>(data));
    Shared& shared = **held;
    auto* reading = static_cast<Reading*>(g_task_get_task_data(G_TASK(result)));
    shared.state = Shared::State::kRead;
    if (shared.waiting) {
      std::exchange(shared.waiting, nullptr)(std::move(*reading->index));
    } else if (shared.wanted) {
      shared.index = std::move(reading->index);
    }
  };
  const GObjectPtr<GTask> task(
      g_task_new(nullptr, nullptr, on_read, new std::shared_ptr<Shared>(shared_)));
  g_task_set_task_data(task.get(), new Reading{std::move(read), std::nullopt},
                       [](gpointer data) { delete static_cast<Reading*>(data); });
  g_task_run_in_thread(task.get(), &read_index);
}

bool IndexPrefetch::take(Reply reply) {
  Shared& shared = *shared_;
  if (!std::exchange(shared.wanted, false) || shared.state == Shared::State::kNone) return false;
  if (shared.state == Shared::State::kReading) {
    shared.waiting = std::move(reply);
  } else {
    reply(std::move(*shared.index));
    shared.index.reset();
  }
  return true;
}

void IndexPrefetch::before_command(std::string_view name) {
  // A name the table does not know is refused later; it counts as a write, the safe side.
  if (const Command* command = find_command(name); command != nullptr && command->reads_only) {
    return;
  }
  before_write();
}

void IndexPrefetch::before_write() {
  shared_->wanted = false;
  shared_->index.reset();
}

IndexPrefetch& library_index_prefetch() {
  static IndexPrefetch prefetch;
  return prefetch;
}

}  // namespace lumicrate::host
