#include "service/library_routes.h"

#include <memory>

#include "service/gzip.h"
#include "service/index_prefetch.h"
#include "service/picture_routes.h"
#include "storage/load.h"

namespace lumicrate::service {

namespace {

RouteResponse compressed_answer(storage::Result<std::string> index) {
  if (!index) return json_answer(std::move(index).take_error());
  return bytes_answer("application/gzip", std::move(*index));
}

}  // namespace

storage::Result<std::string> compressed_library_index(const storage::AppDataDirProvider& provider) {
  // The page receives a route's answer in small pieces, and the compressed index is a tenth of
  // the text (860 KB for 50,000 prompts instead of 11 MB: 0.5 s less to receive).
  auto index = storage::load_library_index(provider, &picture_url);
  if (!index) return std::move(index).take_error();
  return gzip(index->view());
}

void serve_library_index(const RouteRequest& /*request*/, RouteContext& context,
                         const Respond& respond) {
  const storage::AppDataDirProvider provider = context.commands.app_data_dir;
  auto shared = std::make_shared<Respond>(respond);
  const bool taken =
      library_index_prefetch().take([shared, provider](storage::Result<std::string> index) {
        (*shared)(compressed_answer(index ? std::move(index) : compressed_library_index(provider)));
      });
  if (!taken) (*shared)(compressed_answer(compressed_library_index(provider)));
}

void serve_history(const RouteRequest& request, RouteContext& context, const Respond& respond) {
  const std::string* id = request.param("id");
  if (id == nullptr) {
    respond(not_found());
    return;
  }
  respond(json_answer(context.reader.history(*id)));
}

}  // namespace lumicrate::service
