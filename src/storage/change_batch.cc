/*
 * Turns a JSON header and the bytes sent with it into a checked set of changes to the prompt
 * library, then carries them out. Reading walks the header's lists in order and cuts each
 * picture's bytes off the front of the body, so the order of the pictures decides which bytes
 * belong to which. The resulting batch holds pointers and views rather than copies, so header and
 * body must stay alive and unchanged until it has been applied. Applying runs one callback over a
 * database connection and a set of file changes, and the first failing step ends it with that
 * step's error.
 */
#include "storage/change_batch.h"

#include <algorithm>
#include <array>
#include <string>

#include "storage/collections.h"
#include "storage/picture_files.h"
#include "storage/picture_lookup.h"
#include "storage/pictures.h"

namespace lumicrate::storage {

namespace {

// The names read_change_batch accepts at the top level. A new member has to be added here as well
// as read there, or each batch that uses it is refused.
constexpr std::array<std::string_view, 6> kBatchMembers = {"list",   "start",   "end",
                                                           "remove", "history", "pictures"};

// The member's value when it is a text, else nullptr.
const std::string* text_member(const Json& object, const char* name) {
  // A value that is not an object counts as having no members, so callers can pass a list element
  // of any type. The pointer leads into the tree itself, which is what lets the batch keep views
  // of the text.
  const auto member = object.is_object() ? object.find(name) : object.end();
  return member != object.end() && member->is_string() ? &member->get_ref<const std::string&>()
                                                       : nullptr;
}

// The member's value when it is a text other than "", else nullptr.
const std::string* filled_text_member(const Json& object, const char* name) {
  const std::string* text = text_member(object, name);
  return text != nullptr && !text->empty() ? text : nullptr;
}

bool is_picture_kind(std::string_view kind) {
  return std::find(std::begin(kPictureKinds), std::end(kPictureKinds), kind) !=
         std::end(kPictureKinds);
}

// One picture of the header, taking its bytes from the front of `rest`; `where` names it.
Result<PictureWrite> read_picture_write(const Json& picture, std::string_view& rest,
                                        const std::string& where) {
  // Both texts being found also proves that `picture` is an object, which the find calls further
  // down rely on.
  const std::string* id = text_member(picture, "id");
  const std::string* kind = text_member(picture, "kind");
  if (id == nullptr || kind == nullptr) return fail(where + "id and kind must be texts");
  if (id->empty()) return fail(where + "no prompt id");
  if (!is_picture_kind(*kind)) {
    return fail(where + "the kind must be image, startFrame, endFrame or referenceImage");
  }
  PictureWrite write;
  write.prompt_id = *id;
  write.kind = *kind;
  // Looked at first, so a picture with both remove and copyOf is a removal. `"remove": false` is
  // refused instead of being passed over. Neither a removal nor a copy takes anything from `rest`.
  if (const auto removal = picture.find("remove"); removal != picture.end()) {
    if (*removal != true) return fail(where + "remove must be true");
    write.source = PictureWrite::Source::removal;
    return write;
  }
  if (const auto copy = picture.find("copyOf"); copy != picture.end()) {
    const std::string* from_id = filled_text_member(*copy, "id");
    const std::string* from_kind = filled_text_member(*copy, "kind");
    if (from_id == nullptr || from_kind == nullptr || !is_picture_kind(*from_kind)) {
      return fail(where + "copyOf must name a stored picture by id and kind");
    }
    write.source = PictureWrite::Source::copy;
    write.from_prompt_id = *from_id;
    write.from_kind = *from_kind;
    return write;
  }
  const auto type = picture.find("type");
  if (type == picture.end() || !type->is_string()) return fail(where + "the type must be a text");
  const auto size = picture.find("size");
  // A size read loosely (1.9, 1e30) would take bytes from the next picture or none at all.
  if (size == picture.end() || !size->is_number_unsigned()) {
    return fail(where + "the size must be a whole number of bytes");
  }
  // Compared as 64 bits before the cast to size_t, so a huge size cannot be cut down to one that
  // fits. With a body of 10 bytes and sizes 6 and 5, the second picture finds 4 bytes left and
  // fails.
  const auto count = size->get<uint64_t>();
  if (count > rest.size()) return fail("the sizes add up to more than the body");
  write.media_type = type->get_ref<const std::string&>();
  write.bytes =
      std::span(reinterpret_cast<const uint8_t*>(rest.data()), static_cast<size_t>(count));
  rest.remove_prefix(static_cast<size_t>(count));
  if (auto refusal =
          picture_refusal({write.prompt_id, write.kind, write.media_type, write.bytes})) {
    return fail(where + *refusal);
  }
  return write;
}

// The header member, when given: it must be a list.
Result<const Json*> list_member(const Json& header, const char* name) {
  // A missing member is a success holding a null pointer, so callers check the result first and
  // the pointer second. A JSON null is not a list and fails.
  const auto member = header.find(name);
  if (member == header.end()) return static_cast<const Json*>(nullptr);
  if (!member->is_array()) return fail(std::string(name) + " must be a list");
  return &*member;
}

// The stamp of a file the batch just wrote, as a picture URL carries it.
Result<StoredPicture> stored_picture(const PictureFileChanges& files, const std::string& name,
                                     std::string media_type) {
  const auto stamp = stamp_picture_file(files.assets() / name);
  if (!stamp) return fail("a stored picture could not be read");
  return StoredPicture{std::move(media_type), stamp->version};
}

}  // namespace

Result<ChangeBatch> read_change_batch(const Json& header, std::string_view bytes) {
  if (!header.is_object()) return fail("not a change batch");
  for (auto member = header.begin(); member != header.end(); ++member) {
    if (std::find(kBatchMembers.begin(), kBatchMembers.end(), member.key()) ==
        kBatchMembers.end()) {
      return fail("unknown member " + member.key());
    }
  }
  ChangeBatch batch;
  for (auto [name, slot] : {std::pair{"list", &batch.list}, std::pair{"start", &batch.put_at_start},
                            std::pair{"end", &batch.put_at_end}}) {
    auto list = list_member(header, name);
    if (!list) return std::move(list).take_error();
    *slot = *list;
  }
  auto removals = list_member(header, "remove");
  if (!removals) return std::move(removals).take_error();
  if (*removals != nullptr) {
    for (const Json& id : **removals) {
      if (!id.is_string() || id.get_ref<const std::string&>().empty()) {
        return fail("remove must list prompt ids");
      }
      batch.removals.emplace_back(id.get_ref<const std::string&>());
    }
  }
  auto history = list_member(header, "history");
  if (!history) return std::move(history).take_error();
  if (*history != nullptr) {
    for (const Json& addition : **history) {
      const std::string* id = filled_text_member(addition, "promptId");
      // A non-null `id` means `addition` is an object; otherwise the search is skipped and the end
      // iterator leads to the refusal below.
      const auto entry = id != nullptr ? addition.find("entry") : addition.end();
      if (entry == addition.end() || !entry->is_object()) {
        return fail("a history entry needs a promptId and an entry");
      }
      batch.history.push_back({*id, &*entry});
    }
  }
  auto pictures = list_member(header, "pictures");
  if (!pictures) return std::move(pictures).take_error();
  std::string_view rest = bytes;
  if (*pictures != nullptr) {
    for (const Json& picture : **pictures) {
      // Each earlier picture has been added by now, so the size plus one is this picture's place
      // counted from 1.
      auto write = read_picture_write(
          picture, rest, "picture " + std::to_string(batch.pictures.size() + 1) + ": ");
      if (!write) return std::move(write).take_error();
      batch.pictures.push_back(*write);
    }
  }
  // Bytes left over mean the sizes and the body disagree: sizes 4 and 5 leave one of 10 bytes. A
  // body sent without any pictures list is refused here too.
  if (!rest.empty()) return fail("the sizes add up to less than the body");
  return batch;
}

Result<std::vector<std::optional<StoredPicture>>> apply_change_batch(
    const AppDataDirProvider& provider, const ChangeBatch& batch, const MillisecondClock& clock) {
  std::vector<std::optional<StoredPicture>> stored;
  auto applied = run_picture_change(provider, [&](const Connection& db, PictureFileChanges& files) {
    // Starts from an empty list, so a repeated run of this callback would not add to the results
    // of an earlier one.
    stored.clear();
    if (!batch.history.empty()) {
      if (auto fast = free_history_pages_fast(db); !fast) return fast;
      auto writer = HistoryRowWriter::create(db, clock);
      if (!writer) return Result<>(std::move(writer).take_error());
      for (const HistoryAddition& addition : batch.history) {
        if (auto added =
                add_history_entry(db, files.assets(), *writer, addition.prompt_id, *addition.entry);
            !added) {
          return added;
        }
      }
    }
    for (const PictureWrite& picture : batch.pictures) {
      switch (picture.source) {
        case PictureWrite::Source::removal: {
          if (auto removed = remove_picture(db, files, picture.prompt_id, picture.kind); !removed) {
            return removed;
          }
          // An empty entry keeps `stored` in step with `batch.pictures`, place by place.
          stored.emplace_back();
          break;
        }
        case PictureWrite::Source::bytes: {
          auto name = write_picture_bytes(db, files, picture.prompt_id, picture.kind,
                                          picture.media_type, picture.bytes);
          if (!name) return Result<>(std::move(name).take_error());
          auto written = stored_picture(files, *name, std::string(picture.media_type));
          if (!written) return Result<>(std::move(written).take_error());
          stored.emplace_back(std::move(*written));
          break;
        }
        case PictureWrite::Source::copy: {
          auto copied = copy_picture(db, files, picture.prompt_id, picture.kind,
                                     picture.from_prompt_id, picture.from_kind);
          if (!copied) return Result<>(std::move(copied).take_error());
          // No picture came of the copy. That is not an error: the empty entry is recorded and the
          // loop goes on.
          if (!*copied) {
            stored.emplace_back();
            break;
          }
          // The media type comes from the copy's result, since a copy write leaves its own
          // `media_type` empty.
          auto written = stored_picture(files, (*copied)->name, (*copied)->media_type);
          if (!written) return Result<>(std::move(written).take_error());
          stored.emplace_back(std::move(*written));
          break;
        }
      }
    }
    // Has to come before the puts, because replacing empties the table first and would delete
    // their rows. List [A, B] with start [C] and end [D] gives C, A, B, D. An empty list clears
    // the table, while a null pointer leaves it alone.
    if (batch.list != nullptr) {
      if (auto replaced = replace_prompt_records(db, *batch.list); !replaced) return replaced;
    }
    // A prompt in both lists gets its row from the start list; the end list then updates that row,
    // so it keeps its place at the start with the end list's text.
    for (auto [records, at] : {std::pair{batch.put_at_start, NewPromptsAt::start},
                               std::pair{batch.put_at_end, NewPromptsAt::end}}) {
      if (records == nullptr) continue;
      if (auto put = put_prompt_records(db, *records, at); !put) return put;
    }
    // Last, so an id that is both written and removed ends up deleted, along with its history and
    // pictures. Its entries in `stored` remain.
    return delete_prompt_rows(db, files, batch.removals);
  });
  if (!applied) return std::move(applied).take_error();
  return stored;
}

}  // namespace lumicrate::storage
