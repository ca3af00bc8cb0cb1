#include "storage/load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "storage/base64.h"
#include "storage/constants.h"
#include "storage/data_dir.h"
#include "storage/database.h"
#include "storage/files.h"
#include "storage/json_text.h"
#include "storage/picture_lookup.h"
#include "storage/pictures.h"

namespace lumicrate::storage {

namespace {

// Pictures are read in pieces of a multiple of three bytes, so each piece encodes without
// padding and stays in cache between the read and the encode.
constexpr size_t kReadChunk = size_t{3} * 64 * 1024;

// Appends the open file's bytes in padded standard base64. A picture never passes through a JSON
// tree: it goes from the file straight into the output text.
Result<> append_file_base64(const FileDescriptor& file, std::vector<uint8_t>& chunk,
                            JsonOutput& out) {
  struct stat info {};
  if (::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode)) {
    out.reserve_tail(base64::encoded_size(static_cast<size_t>(info.st_size)));
  }
  chunk.resize(kReadChunk);
  size_t filled = 0;
  for (;;) {
    const ssize_t n = ::read(file.get(), chunk.data() + filled, chunk.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    if (n == 0) break;
    filled += static_cast<size_t>(n);
    if (filled == chunk.size()) {
      out.commit(
          base64::encode(chunk.data(), filled, out.reserve_tail(base64::encoded_size(filled))));
      filled = 0;
    }
  }
  out.commit(base64::encode(chunk.data(), filled, out.reserve_tail(base64::encoded_size(filled))));
  return ok();
}

const char* sqlite_type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "Integer";
    case SQLITE_FLOAT:
      return "Real";
    case SQLITE_BLOB:
      return "Blob";
    case SQLITE_NULL:
      return "Null";
    default:
      return "Text";
  }
}

// Reads every row of a record table in rowid order and hands each parsed record to `emit`.
template <class Emit>
Result<> read_record_table(const Connection& db, std::string_view table, Emit&& emit) {
  auto select = db.prepare("SELECT json FROM " + std::string(table) + " ORDER BY rowid");
  if (!select) return std::move(select).take_error();
  for (;;) {
    const int rc = select->step();
    if (rc == SQLITE_DONE) return ok();
    if (rc != SQLITE_ROW) return fail(db.message());
    if (const int type = select->column_type(0); type != SQLITE_TEXT) {
      return fail(std::string("Invalid column type ") + sqlite_type_name(type) +
                  " at index: 0, name: json");
    }
    auto record = parse_json(select->column_text(0));
    if (!record) return std::move(record).take_error();
    if (auto emitted = emit(record.value()); !emitted) return emitted;
  }
}

void append_member_name(JsonOutput& out, std::string& scratch, std::string_view name) {
  scratch.assign("\"");
  append_escaped(scratch, name);
  scratch.append("\":");
  out.append(scratch);
}

struct PictureRow {
  std::string kind;
  std::string filename;
  std::string mime_type;
  FileDescriptor file{-1};  // opened before the picture is written, when its bytes go in
};

class BundleWriter {
 public:
  // Without `picture_url`, pictures are written as data URLs of their bytes and the histories
  // are included; with it, each picture is its URL and only the ids of the prompts that have a
  // history are named.
  BundleWriter(const AppDataDirProvider& provider, const Connection& db,
               const PictureUrl* picture_url = nullptr)
      : provider_(provider), db_(db), picture_url_(picture_url) {}

  Result<JsonOutput> write() {
    auto snapshot = Transaction::begin_read(db_);
    if (!snapshot) return std::move(snapshot).take_error();
    auto assets =
        db_.prepare("SELECT kind, filename, mime_type FROM prompt_assets WHERE prompt_id = ?1");
    if (!assets) return std::move(assets).take_error();
    assets_ = std::move(*assets);

    // Every prompt row is read (and must parse) before any picture file is touched.
    std::vector<Json> prompts;
    auto read = read_record_table(db_, kPromptsTable, [&](Json& record) -> Result<> {
      prompts.push_back(std::move(record));
      return ok();
    });
    if (!read) return std::move(read).take_error();

    if (picture_url_ == nullptr) reserve_for_pictures();
    out_.append("{\"prompts\":[");
    for (size_t i = 0; i < prompts.size(); ++i) {
      if (i > 0) out_.push_back(',');
      if (auto appended = append_prompt(prompts[i]); !appended)
        return std::move(appended).take_error();
    }
    out_.push_back(']');

    auto preferences = read_preferences();
    if (!preferences) return std::move(preferences).take_error();
    std::optional<std::string> histories;
    if (picture_url_ == nullptr) {
      auto read_all = read_histories();
      if (!read_all) return std::move(read_all).take_error();
      histories = std::move(*read_all);
    } else {
      auto ids = read_history_ids();
      if (!ids) return std::move(ids).take_error();
      histories = std::move(*ids);
    }

    for (const auto& [table, member] : {std::pair{kFoldersTable, ",\"folders\":["},
                                        std::pair{kTemplatesTable, ",\"templates\":["},
                                        std::pair{kStylePresetsTable, ",\"stylePresets\":["}}) {
      out_.append(member);
      bool first = true;
      auto records = read_record_table(db_, table, [&](const Json& record) -> Result<> {
        if (!std::exchange(first, false)) out_.push_back(',');
        out_.append(to_json_text(record));
        return ok();
      });
      if (!records) return std::move(records).take_error();
      out_.push_back(']');
    }
    out_.append(",\"preferences\":");
    out_.append(*preferences);
    if (histories) {
      out_.append(picture_url_ == nullptr ? ",\"histories\":" : ",\"historyIds\":");
      out_.append(*histories);
    }
    // Only when some are missing: a library whose files are all there keeps the bundle's shape.
    if (missing_pictures_ > 0) {
      out_.append(",\"missingPictures\":" + std::to_string(missing_pictures_));
    }
    out_.push_back('}');
    return std::move(out_);
  }

 private:
  // A prompt with a non-empty string id gets one member per stored picture, named by its kind,
  // written in its sorted place among the record's own members (replacing one of that name).
  Result<> append_prompt(const Json& record) {
    const std::string* id = record_id(record);
    if (id == nullptr) {
      out_.append(to_json_text(record));
      return ok();
    }
    prompt_id_ = *id;
    auto pictures = read_picture_rows(*id);
    if (!pictures) return std::move(pictures).take_error();
    if (pictures->empty()) {
      out_.append(to_json_text(record));
      return ok();
    }
    std::sort(pictures->begin(), pictures->end(),
              [](const PictureRow& a, const PictureRow& b) { return a.kind < b.kind; });

    out_.push_back('{');
    bool first = true;
    auto member = record.begin();
    auto picture = pictures->begin();
    while (member != record.end() || picture != pictures->end()) {
      if (!std::exchange(first, false)) out_.push_back(',');
      if (picture != pictures->end() && (member == record.end() || picture->kind <= member.key())) {
        if (member != record.end() && picture->kind == member.key()) ++member;
        if (auto appended = append_picture(*picture); !appended) return appended;
        ++picture;
      } else {
        append_member_name(out_, scratch_, member.key());
        out_.append(to_json_text(member.value()));
        ++member;
      }
    }
    out_.push_back('}');
    return ok();
  }

  // Sizes the output once for every stored picture, so that a library of a gigabyte is written
  // into one allocation instead of a chain of growing ones. Only an estimate: the reads below
  // grow the output if a file changed meanwhile, and a failure here is left to them to report.
  void reserve_for_pictures() {
    auto dir = provider_();
    auto select = db_.prepare("SELECT filename FROM prompt_assets");
    if (!dir || !select) return;
    const std::string assets = (*dir / kPicturesDirName).string() + "/";
    size_t total = 0;
    struct stat info {};
    while (select->step() == SQLITE_ROW) {
      const std::string path = assets + std::string(select->column_text(0));
      if (::stat(path.c_str(), &info) == 0)
        total += base64::encoded_size(static_cast<size_t>(info.st_size)) + 64;
    }
    out_.reserve_tail(total);
  }

  // The prompt's pictures, of the picture kinds only: a row of another kind (written by an
  // earlier version's command, which took any kind) would replace the record's own member of
  // that name, its title or its id. With the pictures' bytes, each file is opened here, and a
  // picture whose file cannot be opened (gone after a disk error, a restore by hand, a sync
  // tool) is left out and counted: it costs that picture, not the library.
  Result<std::vector<PictureRow>> read_picture_rows(const std::string& prompt_id) {
    const std::filesystem::path* assets = nullptr;
    if (picture_url_ == nullptr) {
      auto folder = assets_folder();
      if (!folder) return std::move(folder).take_error();
      assets = *folder;
    }
    assets_.reset();
    assets_.bind(1, prompt_id);
    std::vector<PictureRow> rows;
    for (;;) {
      const int rc = assets_.step();
      if (rc == SQLITE_DONE) return rows;
      if (rc != SQLITE_ROW) return fail(db_.message());
      const std::string_view kind = assets_.column_text(0);
      if (std::find(std::begin(kPictureKinds), std::end(kPictureKinds), kind) ==
          std::end(kPictureKinds)) {
        continue;
      }
      PictureRow row{std::string(kind), std::string(assets_.column_text(1)),
                     std::string(assets_.column_text(2))};
      if (assets) {
        const auto path = picture_file_path(*assets, row.filename);
        row.file = FileDescriptor(path ? ::open(path->c_str(), O_RDONLY | O_CLOEXEC) : -1);
        if (row.file.get() < 0) {
          ++missing_pictures_;
          continue;
        }
      }
      rows.push_back(std::move(row));
    }
  }

  Result<> append_picture(const PictureRow& picture) {
    append_member_name(out_, scratch_, picture.kind);
    if (picture_url_ != nullptr) {
      auto folder = assets_folder();
      if (!folder) return std::move(folder).take_error();
      const auto path = picture_file_path(**folder, picture.filename);
      const auto stamp = path ? stamp_picture_file(*path) : std::nullopt;
      const std::string url = (*picture_url_)(
          {prompt_id_, picture.kind, picture.mime_type, stamp ? stamp->version : std::string()});
      scratch_.assign("\"");
      append_escaped(scratch_, url);
      scratch_.push_back('"');
      out_.append(scratch_);
      return ok();
    }
    scratch_.assign("\"data:");
    append_escaped(scratch_, picture.mime_type);
    scratch_.append(";base64,");
    out_.append(scratch_);
    if (auto read = append_file_base64(picture.file, chunk_, out_); !read) return read;
    out_.push_back('"');
    return ok();
  }

  // The assets folder, resolved once for the whole bundle.
  Result<const std::filesystem::path*> assets_folder() {
    if (!assets_folder_) {
      auto dir = resolve_app_data_dir(provider_);
      if (!dir) return std::move(dir).take_error();
      assets_folder_ = dir->dir / kPicturesDirName;
    }
    return &*assets_folder_;
  }

  Result<std::string> read_preferences() {
    auto select = db_.prepare("SELECT key, value FROM preferences");
    if (!select) return std::move(select).take_error();
    Json preferences = Json::object();
    for (;;) {
      const int rc = select->step();
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) return fail(db_.message());
      const std::string_view value = select->column_text(1);
      auto parsed = parse_json(value);
      preferences[std::string(select->column_text(0))] =
          parsed ? std::move(*parsed) : Json(std::string(value));
    }
    return to_json_text(preferences);
  }

  // Entries newest first, grouped by prompt id in the order the ids first appear.
  Result<std::string> read_histories() {
    auto select = db_.prepare("SELECT prompt_id, json FROM prompt_history ORDER BY saved_at DESC");
    if (!select) return std::move(select).take_error();
    std::vector<std::pair<std::string, std::string>> lists;
    std::unordered_map<std::string, size_t> index;
    for (;;) {
      const int rc = select->step();
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) return fail(db_.message());
      auto entry = parse_json(select->column_text(1));
      if (!entry) return std::move(entry).take_error();
      std::string prompt_id(select->column_text(0));
      auto [slot, added] = index.try_emplace(prompt_id, lists.size());
      if (added) lists.emplace_back(std::move(prompt_id), std::string());
      std::string& entries = lists[slot->second].second;
      entries.append(entries.empty() ? "" : ",").append(to_json_text(*entry));
    }
    std::string text = "{";
    for (const auto& [prompt_id, entries] : lists) {
      if (text.size() > 1) text.push_back(',');
      text.push_back('"');
      append_escaped(text, prompt_id);
      text.append("\":[").append(entries).push_back(']');
    }
    text.push_back('}');
    return text;
  }

  // The ids of the prompts that have a history, as a JSON array: the index leaves the histories
  // out, and this is all the window's search needs of them. The table's key starts with the id,
  // so this reads the key alone.
  Result<std::string> read_history_ids() {
    auto select = db_.prepare("SELECT DISTINCT prompt_id FROM prompt_history ORDER BY prompt_id");
    if (!select) return std::move(select).take_error();
    std::string text = "[";
    for (;;) {
      const int rc = select->step();
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) return fail(db_.message());
      if (text.size() > 1) text.push_back(',');
      text.push_back('"');
      append_escaped(text, select->column_text(0));
      text.push_back('"');
    }
    text.push_back(']');
    return text;
  }

  const AppDataDirProvider& provider_;
  const Connection& db_;
  const PictureUrl* picture_url_;
  std::string prompt_id_;
  Statement assets_;
  JsonOutput out_;
  std::vector<uint8_t> chunk_;
  std::string scratch_;
  std::optional<std::filesystem::path> assets_folder_;
  size_t missing_pictures_ = 0;
};

}  // namespace

Result<JsonOutput> load_app_data(const AppDataDirProvider& provider) {
  auto db = open_database(provider);
  if (!db) return std::move(db).take_error();
  return BundleWriter(provider, *db).write();
}

Result<JsonOutput> load_library_index(const AppDataDirProvider& provider,
                                      const PictureUrl& picture_url) {
  auto db = open_database(provider);
  if (!db) return std::move(db).take_error();
  return BundleWriter(provider, *db, &picture_url).write();
}

bool library_exists(const AppDataDirProvider& provider) {
  auto dir = provider();
  std::error_code error;
  return dir && std::filesystem::is_regular_file(*dir / kDatabaseFileName, error);
}

Result<JsonOutput> load_prompt_history(const AppDataDirProvider& provider,
                                       std::string_view prompt_id) {
  auto db = open_database(provider);
  if (!db) return std::move(db).take_error();
  return load_prompt_history(*db, prompt_id);
}

Result<JsonOutput> load_prompt_history(const Connection& db, std::string_view prompt_id) {
  auto select =
      db.prepare("SELECT json FROM prompt_history WHERE prompt_id = ?1 ORDER BY saved_at DESC");
  if (!select) return std::move(select).take_error();
  select->bind(1, prompt_id);
  JsonOutput out;
  out.push_back('[');
  for (bool first = true;; first = false) {
    const int rc = select->step();
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return fail(db.message());
    // Entries are written as load_app_data writes them: parsed, then written again.
    auto entry = parse_json(select->column_text(0));
    if (!entry) return std::move(entry).take_error();
    if (!first) out.push_back(',');
    out.append(to_json_text(*entry));
  }
  out.push_back(']');
  return out;
}

}  // namespace lumicrate::storage
