/*
 * Reads the whole request header before touching the disk, has write_download put the file into
 * the Downloads folder, then answers with its path and the count of missing pictures. A daily
 * backup is followed by the rotation of older ones. Each way out of the function responds once.
 */
#include "service/download_route.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "service/backup_rotation.h"
#include "service/download_folder.h"
#include "service/download_writer.h"
#include "storage/json_text.h"

namespace lumicrate::service {

void serve_download(const RouteRequest& request, RouteContext& context, const Respond& respond) {
  const RouteResponse refused = text_answer(400, "not a download");
  const auto headed = request.headed_body();
  std::vector<PictureSlot> pictures;
  std::string name;
  std::string token;
  bool daily_backup = false;
  try {
    // Throwing joins this check to the reads below, which throw on a missing member or a wrong
    // type, so one handler answers 400 for them all.
    if (!headed || !headed->header.is_object()) throw std::invalid_argument("header");
    const storage::Json& header = headed->header;
    name = header.at("name").get<std::string>();
    token = header.at("token").get<std::string>();
    daily_backup = header.value("dailyBackup", false);
    for (const auto& slot : header.at("pictures")) {
      // Order matters: a placeholder ending in :0 takes the first entry.
      pictures.push_back({slot.at(0).get<std::string>(), slot.at(1).get<std::string>()});
    }
  } catch (const std::exception&) {
    respond(refused);
    return;
  }
  const std::filesystem::path folder = downloads_dir();
  auto written =
      write_download(folder, name, headed->rest, token, pictures, context.commands.app_data_dir);
  if (!written) {
    respond(json_answer(storage::fail(written.error())));
    return;
  }
  // The page says what was left out: a picture whose file is gone costs that picture only.
  storage::Json answer = {{"path", written->path.string()},
                          {"missingPictures", written->missing_pictures}};
  // Only once the new backup is whole are older ones let go, and only to the trash.
  if (daily_backup && is_daily_backup_name(written->path.filename().string())) {
    // The name tested is the one the file finally got, which may carry a " (1)" the page did not
    // ask for.
    const BackupRotation rotation = rotate_daily_backups(folder, kDailyBackupsKept);
    answer["trashedBackups"] = rotation.trashed;
    // Failed trashing is only reported; the new backup is already in place.
    if (rotation.left > 0) {
      answer["untrashedBackups"] = rotation.left;
      answer["trashError"] = rotation.error;
    }
  }
  respond(bytes_answer("application/json", storage::to_json_text(answer)));
}

}  // namespace lumicrate::service
