#pragma once

#include <webkit2/webkit2.h>

#include "service/command_table.h"
#include "service/storage_worker.h"

namespace lumicrate::host {

// Installs the page-side `lumicrate.invoke` into the view's trusted pages and answers its messages
// by running the command table on `worker`, in the order they arrive; each is answered on the
// main thread once run. Calls from any other page are refused.
void install_command_channel(WebKitUserContentManager* content, WebKitWebView* view,
                             const service::CommandContext& context,
                             service::StorageWorker& worker);

}  // namespace lumicrate::host
