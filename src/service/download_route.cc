#include "service/download_route.h"

#include <stdexcept>
#include <string>
#include <vector>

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
  try {
    if (!headed || !headed->header.is_object()) throw std::invalid_argument("header");
    const storage::Json& header = headed->header;
    name = header.at("name").get<std::string>();
    token = header.at("token").get<std::string>();
    for (const auto& slot : header.at("pictures")) {
      pictures.push_back({slot.at(0).get<std::string>(), slot.at(1).get<std::string>()});
    }
  } catch (const std::exception&) {
    respond(refused);
    return;
  }
  auto written = write_download(downloads_dir(), name, headed->rest, token, pictures,
                                context.commands.app_data_dir);
  if (!written) {
    respond(json_answer(storage::fail(written.error())));
    return;
  }
  // The page says what was left out: a picture whose file is gone costs that picture only.
  const storage::Json answer = {{"path", written->path.string()},
                                {"missingPictures", written->missing_pictures}};
  respond(bytes_answer("application/json", storage::to_json_text(answer)));
}

}  // namespace lumicrate::service
