#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "storage/app_paths.h"
#include "storage/result.h"

namespace lumicrate::service {
class StorageWorker;
}

namespace lumicrate::service {

// The library index read ahead as the storage worker's first work while the window and its page
// start, so that the page finds it ready instead of waiting for a big library to be read. It
// holds the answer the index route sends, whatever form that takes. It is handed over once; a
// command that may write throws it away first (on the main thread, before the command is posted),
// so the page is never given a library older than a write of its own. One per process, as the
// window is; the index route takes it on the storage worker's thread.
class IndexPrefetch {
 public:
  using Answer = storage::Result<std::string>;
  using Read = std::function<Answer()>;
  using Reply = std::function<void(Answer)>;

  IndexPrefetch();
  ~IndexPrefetch();
  IndexPrefetch(const IndexPrefetch&) = delete;
  IndexPrefetch& operator=(const IndexPrefetch&) = delete;

  // Posts `read` to `worker` when the library exists: a first start creates nothing before the
  // page's first command, and an earlier installation is taken over by that command alone.
  void start(StorageWorker& worker, const storage::AppDataDirProvider& provider, Read read);
  // Hands the index read ahead to `reply`, at once or, on the worker's thread, once it is read,
  // and forgets it. False when there is none to hand over: never started, already taken, or
  // thrown away.
  bool take(Reply reply);
  // Called before every command: one that may write throws the index away.
  void before_command(std::string_view name);
  // Called before a write that is no command (a route's): throws the index away.
  void before_write();

 private:
  // Shared with a read still running, which may end after this object; guarded by its mutex.
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

// The process's one index prefetch.
IndexPrefetch& library_index_prefetch();

}  // namespace lumicrate::service
