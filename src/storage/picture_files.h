#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "storage/base64.h"
#include "storage/database.h"
#include "storage/result.h"

namespace lumicrate::storage {

// The picture file changes of one database transaction, kept in step with it, so that a command
// that fails leaves files and rows as they were and a kill at any moment leaves each picture
// whole, old or new.
//
// Create it after the transaction has begun: the transaction holds the database's write lock, so
// no other process is changing picture files meanwhile. New bytes are written to a file in the
// assets folder's work folder under a name no other process uses, flushed, and renamed over the
// picture's file; the file they replace stays in the work folder until the transaction has
// committed, so a rollback can put it back. Files whose rows the transaction deleted are deleted
// only after the commit. Whatever a killed process left in the work folder is swept away by the
// next change set.
class PictureFileChanges {
 public:
  static Result<PictureFileChanges> start(std::filesystem::path assets);
  PictureFileChanges(PictureFileChanges&& other) noexcept;
  PictureFileChanges(const PictureFileChanges&) = delete;
  PictureFileChanges& operator=(const PictureFileChanges&) = delete;
  PictureFileChanges& operator=(PictureFileChanges&&) = delete;
  // Undoes every change unless finish() ran: the transaction did not commit.
  ~PictureFileChanges();

  // Hands each piece of a file's bytes to the writer it is given; an error from either ends it.
  using ByteSource = std::function<Result<>(const base64::ByteSink& write)>;

  // Makes the file `name` in the assets folder hold the bytes `source` writes. On failure
  // (the source's own included) nothing has changed.
  Result<> replace(const std::string& name, const ByteSource& source);
  // Undoes the latest replace(), when the row that was to name its file could not be written.
  void undo_last_replace();
  // Deletes the file once the transaction has committed, unless a row names it by then.
  void remove_once_committed(std::string name);
  // Makes the replaced files' names durable; called once, just before the transaction commits.
  void sync_before_commit() const;
  // The assets folder these changes are made in.
  const std::filesystem::path& assets() const { return assets_; }

  // After the commit: drops the replaced files and deletes the files given for removal that no
  // row names. Failures are passed over: a file left behind is never read again.
  void finish(const Connection& db);

 private:
  struct Replaced {
    std::string name;
    std::filesystem::path previous;  // empty when the file did not exist before
  };

  explicit PictureFileChanges(std::filesystem::path assets) : assets_(std::move(assets)) {}
  std::filesystem::path work_file(const char* suffix);
  void undo(const Replaced& replaced) const;

  std::filesystem::path assets_;
  std::vector<Replaced> replaced_;
  std::vector<std::string> removals_;
  bool finished_ = false;
};

}  // namespace lumicrate::storage
