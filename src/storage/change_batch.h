#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/app_paths.h"
#include "storage/history.h"
#include "storage/json_text.h"
#include "storage/result.h"

namespace lumicrate::storage {

// What a batch does to one picture of a prompt: stores new bytes, stores a copy of another
// stored picture (the file is copied here, so a duplicate's picture never travels through the
// page), or removes it.
struct PictureWrite {
  enum class Source { bytes, copy, removal };
  // A write of new bytes.
  static PictureWrite of_bytes(std::string_view prompt_id, std::string_view kind,
                               std::string_view media_type, std::span<const uint8_t> bytes) {
    PictureWrite write;
    write.prompt_id = prompt_id;
    write.kind = kind;
    write.media_type = media_type;
    write.bytes = bytes;
    return write;
  }

  std::string_view prompt_id;
  std::string_view kind;
  Source source = Source::bytes;
  std::string_view media_type;      // bytes
  std::span<const uint8_t> bytes;   // bytes
  std::string_view from_prompt_id;  // copy
  std::string_view from_kind;       // copy
};

// An earlier version of a prompt to put at the front of its history.
struct HistoryAddition {
  std::string_view prompt_id;
  const Json* entry;
};

// One user action's changes to the library, applied in one transaction, whole or not at all.
// It holds views into the header and the bytes it was read from, which must outlive it.
struct ChangeBatch {
  const Json* list = nullptr;          // replaces the stored prompt list, in this order
  const Json* put_at_start = nullptr;  // put in place; new prompts join at the start
  const Json* put_at_end = nullptr;    // put in place; new prompts join at the end
  std::vector<std::string_view> removals;
  std::vector<HistoryAddition> history;
  std::vector<PictureWrite> pictures;
};

// Reads a batch as the page sends it: a header object, then the bytes of the pictures sent as
// bytes, one after another in the order the header names them.
//   {"list": [records], "start": [records], "end": [records], "remove": [ids],
//    "history": [{"promptId": id, "entry": record}],
//    "pictures": [{"id", "kind", "type", "size"} | {"id", "kind", "copyOf": {"id", "kind"}} |
//                 {"id", "kind", "remove": true}]}
// Every member may be left out. A batch with an unknown member, a picture that
// is_picture_media_type or the size rules refuse, or sizes that do not add up to the bytes is
// refused whole; a picture is named by its place in the list, from 1.
Result<ChangeBatch> read_change_batch(const Json& header, std::string_view bytes);

// What now stands for a picture the batch stored: its media type and its file's version.
struct StoredPicture {
  std::string media_type;
  std::string version;
};

// Applies the batch in one transaction: the history entries first (their pictures, named by the
// URLs of the prompt's own stored pictures, are read before the batch replaces them), then the
// pictures, the prompts and the removals. Gives, for each picture write in order, what now
// stands for it; nothing for a removal, or for a copy of a picture whose file is gone (the
// prompt then has no picture of that kind). On failure nothing has changed.
Result<std::vector<std::optional<StoredPicture>>> apply_change_batch(
    const AppDataDirProvider& provider, const ChangeBatch& batch,
    const MillisecondClock& clock = system_milliseconds);

}  // namespace lumicrate::storage
