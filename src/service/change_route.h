#pragma once

#include "service/route_types.h"

namespace lumicrate::service {

// POST /changes: one user action's change batch (storage/change_batch), applied in one
// transaction, whole or not at all. The body is the batch's header as one line of JSON, a line
// break, then the bytes of the pictures it sends, one after another. Answers
// {"pictures": [...]}: for each picture write in order, the URL of the picture now stored, or
// null (a removal, or a copy of a picture whose file is gone). A batch that cannot be read is
// refused with 400 and its reason; a failed write answers 500 with storage's message.
void store_changes(const RouteRequest& request, RouteContext& context, const Respond& respond);

}  // namespace lumicrate::service
