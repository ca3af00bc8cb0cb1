/*
 * Stores a posted batch of changes and answers with the URLs of its pictures. The body is split
 * into a JSON header and the remaining bytes, read as a batch, then applied; unreadable input ends
 * in a 400 and a failed store in a 500. Each path responds once and returns.
 */
#include "service/change_route.h"

#include <string>

#include "service/picture_routes.h"
#include "storage/change_batch.h"
#include "storage/json_text.h"

namespace lumicrate::service {

void store_changes(const RouteRequest& request, RouteContext& context, const Respond& respond) {
  const auto headed = request.headed_body();
  if (!headed) {
    respond(text_answer(400, "not a change batch"));
    return;
  }
  auto batch = storage::read_change_batch(headed->header, headed->rest);
  if (!batch) {
    respond(text_answer(400, batch.error()));
    return;
  }
  auto stored = storage::apply_change_batch(context.commands.app_data_dir, *batch);
  if (!stored) {
    respond(json_answer(std::move(stored).take_error()));
    return;
  }
  storage::Json urls = storage::Json::array();
  for (size_t i = 0; i < stored->size(); ++i) {
    const auto& picture = (*stored)[i];
    // Results and writes are paired by index, so both must keep the same order.
    const storage::PictureWrite& write = batch->pictures[i];
    if (picture) {
      urls.push_back(
          picture_url({write.prompt_id, write.kind, picture->media_type, picture->version}));
    } else {
      // The null holds the place: a second picture without a result gives [url, null, url].
      urls.push_back(nullptr);
    }
  }
  respond(bytes_answer("application/json", storage::to_json_text({{"pictures", urls}})));
}

}  // namespace lumicrate::service
