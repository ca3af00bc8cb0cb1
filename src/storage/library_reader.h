#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "storage/app_paths.h"
#include "storage/database.h"
#include "storage/json_output.h"
#include "storage/picture_lookup.h"
#include "storage/result.h"

namespace lumicrate::storage {

// One read-only connection to the library, opened when first needed and then kept: the window
// reads a picture's row for every picture it shows and a history at every edit, and opening the
// database (with its schema script) for each cost more than the read. It creates nothing: until
// the library exists, there is nothing to read. Used from one thread.
class LibraryReader {
 public:
  explicit LibraryReader(AppDataDirProvider provider) : provider_(std::move(provider)) {}

  // The file of the picture of this prompt and kind, or nothing (see find_picture_file).
  Result<std::optional<PictureFile>> picture(std::string_view prompt_id, std::string_view kind);
  // One prompt's history entries, newest first (see load_prompt_history).
  Result<JsonOutput> history(std::string_view prompt_id);

 private:
  // The kept connection, opened now if need be; nothing while no library exists.
  Result<const Connection*> connection();
  // After a failed read the connection is opened afresh next time.
  template <class T>
  Result<T> kept_unless_failed(Result<T> read);

  AppDataDirProvider provider_;
  std::optional<Connection> db_;
  std::filesystem::path assets_;
};

}  // namespace lumicrate::storage
