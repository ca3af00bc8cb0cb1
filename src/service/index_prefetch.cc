/*
 * Reads the library index once, ahead of need, for a single taker. The posted read and its callers
 * meet in one shared block under a mutex: the first take or before_write clears the wanted flag,
 * and the finished read then answers a parked reply, keeps its answer or drops it.
 */
#include "service/index_prefetch.h"

#include <mutex>
#include <optional>
#include <utility>

#include "service/command_table.h"
#include "service/storage_worker.h"
#include "storage/load.h"

namespace lumicrate::service {

struct IndexPrefetch::Shared {
  enum class State { kNone, kReading, kRead };
  std::mutex mutex;
  State state = State::kNone;
  bool wanted = true;  // false once taken or thrown away
  Reply waiting;       // the request that took the index while it was being read
  std::optional<Answer> index;
};

IndexPrefetch::IndexPrefetch() : shared_(std::make_shared<Shared>()) {}
IndexPrefetch::~IndexPrefetch() = default;

void IndexPrefetch::start(StorageWorker& worker, const storage::AppDataDirProvider& provider,
                          Read read) {
  {
    const std::lock_guard lock(shared_->mutex);
    if (shared_->state != Shared::State::kNone || !storage::library_exists(provider)) return;
    shared_->state = Shared::State::kReading;
  }
  worker.run([shared = shared_, read = std::move(read)] {
    Answer index = read();
    Reply waiting;
    {
      const std::lock_guard lock(shared->mutex);
      shared->state = Shared::State::kRead;
      if (shared->waiting) {
        // Moved out so that it is called after the lock is released: a reply that came back to
        // take or before_write would otherwise block on the mutex this thread holds.
        waiting = std::exchange(shared->waiting, nullptr);
      } else if (shared->wanted) {
        shared->index = std::move(index);
        return;
      }
    }
    if (waiting) waiting(std::move(index));
  });
}

bool IndexPrefetch::take(Reply reply) {
  std::optional<Answer> index;
  {
    const std::lock_guard lock(shared_->mutex);
    // The flag is cleared even when nothing was started, so a read started later drops its answer.
    if (!std::exchange(shared_->wanted, false) || shared_->state == Shared::State::kNone) {
      return false;
    }
    if (shared_->state == Shared::State::kReading) {
      shared_->waiting = std::move(reply);
      return true;
    }
    index = std::exchange(shared_->index, std::nullopt);
  }
  // There is a value here: the read finished with no reply parked and the flag still set, the case
  // in which it stores its answer.
  reply(std::move(*index));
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
  const std::lock_guard lock(shared_->mutex);
  shared_->wanted = false;
  shared_->index.reset();
}

IndexPrefetch& library_index_prefetch() {
  static IndexPrefetch prefetch;
  return prefetch;
}

}  // namespace lumicrate::service
