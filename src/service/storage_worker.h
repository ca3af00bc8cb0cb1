#pragma once

#include <glib.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>

#include "storage/result.h"

namespace lumicrate::service {

// Runs `task` on the thread that runs `context`'s loop: at once when called there, otherwise
// from that loop. Never on the calling thread otherwise, even when the context is free to take.
void run_on_context(GMainContext* context, std::function<void()> task);

// One reference to an object of the main thread (a WebKit request or reply) that work on other
// threads may carry: however it ends, the reference is dropped on the main context's thread.
template <class T>
std::shared_ptr<T> main_thread_ref(T* object, void (*unref)(T*)) {
  return std::shared_ptr<T>(object, [unref](T* held) {
    run_on_context(g_main_context_default(), [held, unref] { unref(held); });
  });
}

// One thread that runs the storage work given to it, one piece at a time, in the order given,
// and answers on the main context: the window's thread posts a command or a route and goes on
// painting, and a write followed by a read is read after it. The thread keeps its database
// connections (storage::KeptConnections), so the library is opened and its schema run once.
//
// The thread pushes no main context of its own: a GTask started from its work (a thumbnail)
// answers on the main context too.
class StorageWorker {
 public:
  // How the thread's work weighs against the window's: a background thread gives way to the
  // window's thread and the web view's process when they want a core.
  enum class Priority { normal, background };

  // Answers go to `answers` (the process's main context when null).
  explicit StorageWorker(GMainContext* answers = nullptr, Priority priority = Priority::normal);
  // Runs what was posted before, then ends the thread. Answers not yet delivered are dropped
  // once their context is gone.
  ~StorageWorker();
  StorageWorker(const StorageWorker&) = delete;
  StorageWorker& operator=(const StorageWorker&) = delete;

  // Runs `work` on the worker's thread after everything posted before it.
  void run(std::function<void()> work);

  // Runs `work` in order, then `answer` with its result on the main context. Work that throws is
  // answered as a failure with the exception's text, so no exception ends the thread.
  template <class T>
  void post(std::function<storage::Result<T>()> work,
            std::function<void(storage::Result<T>)> answer) {
    run([this, work = std::move(work), answer = std::move(answer)]() mutable {
      auto result = std::make_shared<storage::Result<T>>(storage::fail("not run"));
      try {
        *result = work();
      } catch (const std::bad_alloc&) {
        *result = storage::fail("out of memory");
      } catch (const std::exception& error) {
        *result = storage::fail(error.what());
      }
      run_on_context(answers_,
                     [result, answer = std::move(answer)] { answer(std::move(*result)); });
    });
  }

  GMainContext* answers() const { return answers_; }

 private:
  void loop(Priority priority);

  GMainContext* answers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

// The host's workers: the storage worker, which owns the library, and one for downloads, so that a
// command is never held behind a file of gigabytes being written.
// The storage worker ends first: what it still holds may hand a download over.
struct HostWorkers {
  // A download encodes gigabytes at full speed: in the background, so that on a machine of two
  // cores a command's answer and the next frame do not wait behind it.
  StorageWorker downloads{nullptr, StorageWorker::Priority::background};
  StorageWorker storage;
};

}  // namespace lumicrate::service
