#include "storage/orphan_pictures.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_set>

#include "storage/load.h"
#include "storage/pictures.h"

namespace lumicrate::storage {

namespace fs = std::filesystem;

namespace {

Result<> remove_rows_of_no_prompt(const Connection& db, PictureFileChanges& files) {
  // Histories of prompts that are gone: nothing shows them, and a deletion killed before it
  // reached them, or a tool, leaves them for good.
  if (auto histories = db.execute_script(
          "DELETE FROM prompt_history WHERE prompt_id NOT IN (SELECT id FROM prompts)");
      !histories) {
    return histories;
  }
  auto orphans = db.prepare(
      "SELECT filename FROM prompt_assets WHERE prompt_id NOT IN (SELECT id FROM prompts)");
  if (!orphans) return std::move(orphans).take_error();
  bool found = false;
  for (int rc; (rc = orphans->step()) != SQLITE_DONE;) {
    if (rc != SQLITE_ROW) return fail(db.message());
    // Kept if another row still names it (libraries written before file names were distinct).
    files.remove_once_committed(std::string(orphans->column_text(0)));
    found = true;
  }
  // Nearly always none: the start of a big library then pays for one scan, not two.
  if (!found) return ok();
  return db.execute_script(
      "DELETE FROM prompt_assets WHERE prompt_id NOT IN (SELECT id FROM prompts)");
}

Result<> remove_files_of_no_row(const Connection& db, PictureFileChanges& files) {
  auto named = db.prepare("SELECT filename FROM prompt_assets");
  if (!named) return std::move(named).take_error();
  std::unordered_set<std::string> names;
  for (int rc; (rc = named->step()) != SQLITE_DONE;) {
    if (rc != SQLITE_ROW) return fail(db.message());
    names.emplace(named->column_text(0));
  }
  std::error_code ec;
  for (auto it = fs::directory_iterator(files.assets(), ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    // Regular files only: the work folder, and folders an earlier installation's copy brought,
    // stay.
    std::error_code status_error;
    if (!it->is_regular_file(status_error) || it->is_symlink(status_error)) continue;
    std::string name = it->path().filename().string();
    if (!names.contains(name)) files.remove_once_committed(std::move(name));
  }
  return ok();
}

}  // namespace

Result<> remove_orphan_pictures(const AppDataDirProvider& provider) {
  if (!library_exists(provider)) return ok();
  return run_picture_change(provider, &remove_rows_of_no_prompt);
}

Result<> remove_unnamed_picture_files(const AppDataDirProvider& provider) {
  if (!library_exists(provider)) return ok();
  return run_picture_change(provider, &remove_files_of_no_row);
}

}  // namespace lumicrate::storage
