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
// that fails leaves files and rows as they were and a kill at any moment leaves every picture of
// the transaction as it was before or as the transaction made it, never a mix.
//
// Create it after the transaction has begun: the transaction holds the database's write lock, so
// no other process is changing picture files meanwhile. A stored file is never written over: new
// bytes are written to a file in the assets folder's work folder, flushed, and moved to a name
// that no row and no file has yet; the rows switch to the new names when the transaction commits.
// Files whose rows the transaction replaced or deleted are deleted only after the commit. A
// killed process leaves at most files that no row names (swept at the next start) and partial
// files in the work folder (swept by the next change set).
class PictureFileChanges {
 public:
  static Result<PictureFileChanges> start(std::filesystem::path assets);
  PictureFileChanges(PictureFileChanges&& other) noexcept;
  PictureFileChanges(const PictureFileChanges&) = delete;
  PictureFileChanges& operator=(const PictureFileChanges&) = delete;
  PictureFileChanges& operator=(PictureFileChanges&&) = delete;
  // Deletes every file added unless finish() ran: the transaction did not commit.
  ~PictureFileChanges();

  // Hands each piece of a file's bytes to the writer it is given; an error from either ends it.
  using ByteSource = std::function<Result<>(const base64::ByteSink& write)>;
  // Whether a name may be given to a new file: no row names it. Asked for each candidate name.
  using NameFree = std::function<Result<bool>(const std::string& name)>;

  // Writes the bytes `source` gives into a new file of the assets folder, named by the first of
  // `candidates(1)`, `candidates(2)`, … that `free` allows and no file has; gives that name. On
  // failure (the source's own included) nothing has changed.
  Result<std::string> add(const ByteSource& source,
                          const std::function<std::string(int attempt)>& candidates,
                          const NameFree& free);
  // Deletes the file of the latest add(), when the row that was to name it could not be written.
  void undo_last_add();
  // Deletes the file once the transaction has committed, unless a row names it by then.
  void remove_once_committed(std::string name);
  // Makes the new files' names durable; called once, just before the transaction commits.
  void sync_before_commit() const;
  // The assets folder these changes are made in.
  const std::filesystem::path& assets() const { return assets_; }

  // After the commit: deletes the files given for removal that no row names. Failures are passed
  // over: a file left behind is never read again, and the start-up sweep takes it.
  void finish(const Connection& db);

 private:
  explicit PictureFileChanges(std::filesystem::path assets) : assets_(std::move(assets)) {}
  std::filesystem::path work_file();

  std::filesystem::path assets_;
  std::vector<std::string> added_;
  std::vector<std::string> removals_;
  bool finished_ = false;
};

}  // namespace lumicrate::storage
