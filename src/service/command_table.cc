/*
 * Runs commands that arrive as a name and a JSON argument text, and turns each outcome into JSON
 * text or an error message. run_command looks the name up in kCommands, offers the raw text to the
 * command's fast body if it has one, and otherwise parses the text, checks it with decode_args and
 * calls the generic body. The bodies are thin: they take arguments out of CommandArgs and hand
 * them to storage with the context's app_data_dir. They read arguments without testing for
 * presence or type, so a body may run only after decode_args has passed against a spec that names
 * each argument it reads.
 */
#include "service/command_table.h"

#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "storage/collections.h"
#include "storage/constants.h"
#include "storage/history.h"
#include "storage/legacy_import.h"
#include "storage/load.h"
#include "storage/migration_status.h"
#include "storage/pictures.h"

namespace lumicrate::service {

namespace {

using storage::fail;

// A write has no value to give, yet a command must answer with JSON text, so success becomes the
// literal null; a failure keeps its error unchanged.
Result<JsonOutput> null_result(Result<> done) {
  if (!done) return std::move(done).take_error();
  return JsonOutput("null");
}

Result<JsonOutput> load_app_data(const CommandArgs& /*args*/, const CommandContext& context) {
  return storage::load_app_data(context.app_data_dir);
}

Result<JsonOutput> save_prompts(const CommandArgs& args, const CommandContext& context) {
  return null_result(storage::save_prompts(context.app_data_dir, args.array("prompts")));
}

// A fast body's outcome as the command's: nothing when it declined the text.
std::optional<Result<JsonOutput>> null_result_if_taken(std::optional<Result<>> done) {
  // Declined is not the same as failed: an empty optional sends run_command on to the generic
  // body, while an error held inside the optional is the final answer.
  if (!done) return std::nullopt;
  return null_result(std::move(*done));
}

std::optional<Result<JsonOutput>> save_prompts_fast(std::string_view args_text,
                                                    const CommandContext& context) {
  return null_result_if_taken(
      storage::save_prompts_from_args_text(context.app_data_dir, args_text));
}

Result<JsonOutput> put_prompts(const CommandArgs& args, const CommandContext& context) {
  const std::string& at = args.string("at");
  // decode_args has proved only that `at` is a string, so its allowed values are checked here,
  // before storage is called: "middle" is refused with nothing written. The conditional below
  // relies on this, since it takes anything but "start" to mean the end.
  if (at != "start" && at != "end") return fail(R"(`at` must be "start" or "end")");
  return null_result(storage::put_prompts(
      context.app_data_dir, args.array("prompts"),
      at == "start" ? storage::NewPromptsAt::start : storage::NewPromptsAt::end));
}

std::optional<Result<JsonOutput>> put_prompts_fast(std::string_view args_text,
                                                   const CommandContext& context) {
  return null_result_if_taken(storage::put_prompts_from_args_text(context.app_data_dir, args_text));
}

Result<JsonOutput> delete_prompts(const CommandArgs& args, const CommandContext& context) {
  // The ids are gathered in full before storage is called, so one element of the wrong type, as in
  // ["a", 7], refuses the whole request and "a" is not deleted either.
  std::vector<std::string_view> ids;
  for (const Json& id : args.array("promptIds")) {
    if (!id.is_string()) return fail("`promptIds` must hold strings only");
    // The view must point into the string held by the argument object, which outlives this call.
    // Taking a copy with get would leave the view pointing at a temporary that is gone after this
    // statement.
    ids.push_back(id.get_ref<const std::string&>());
  }
  return null_result(storage::delete_prompts(context.app_data_dir, ids));
}

// Folders, templates and style presets all go through storage::save_records; these three bodies
// differ only in the table constant and the argument name.
Result<JsonOutput> save_folders(const CommandArgs& args, const CommandContext& context) {
  return null_result(
      storage::save_records(context.app_data_dir, storage::kFoldersTable, args.array("folders")));
}

Result<JsonOutput> save_templates(const CommandArgs& args, const CommandContext& context) {
  return null_result(storage::save_records(context.app_data_dir, storage::kTemplatesTable,
                                           args.array("templates")));
}

Result<JsonOutput> save_style_presets(const CommandArgs& args, const CommandContext& context) {
  return null_result(storage::save_records(context.app_data_dir, storage::kStylePresetsTable,
                                           args.array("stylePresets")));
}

// `value` is declared as any, so an explicit null reaches storage as the value, while a request
// without the member is refused by decode_args.
Result<JsonOutput> save_preference(const CommandArgs& args, const CommandContext& context) {
  return null_result(
      storage::save_preference(context.app_data_dir, args.string("key"), args.value("value")));
}

// The window's look follows the person's choice at once; the choice itself is stored as a
// preference, apart, so that a page without the host keeps it too.
Result<JsonOutput> set_window_theme(const CommandArgs& args, const CommandContext& context) {
  const auto choice = theme_choice_named(args.string("theme"));
  if (!choice) return fail(R"(`theme` must be "system", "light" or "dark")");
  // Without a window the function is empty, and calling it would throw std::bad_function_call,
  // which run_command does not catch. The command then still checks the name and answers null.
  if (context.window_theme) context.window_theme(*choice);
  return JsonOutput("null");
}

Result<JsonOutput> save_prompt_history(const CommandArgs& args, const CommandContext& context) {
  return null_result(storage::save_prompt_history(context.app_data_dir, args.string("promptId"),
                                                  args.array("history")));
}

Result<JsonOutput> add_prompt_history_entry(const CommandArgs& args,
                                            const CommandContext& context) {
  return null_result(storage::add_prompt_history_entry(
      context.app_data_dir, args.string("promptId"), args.value("entry")));
}

Result<JsonOutput> delete_prompt(const CommandArgs& args, const CommandContext& context) {
  return null_result(storage::delete_prompt(context.app_data_dir, args.string("promptId")));
}

Result<JsonOutput> import_legacy_indexeddb(const CommandArgs& args, const CommandContext& context) {
  return null_result(storage::import_legacy_indexeddb(context.app_data_dir, args.value("data")));
}

Result<JsonOutput> get_migration_status(const CommandArgs& /*args*/,
                                        const CommandContext& context) {
  auto migrated = storage::indexeddb_migrated(context.app_data_dir);
  // This tests whether the status could be read, not what it is; the flag itself is the
  // dereferenced value below.
  if (!migrated) return std::move(migrated).take_error();
  return JsonOutput(*migrated ? R"({"indexeddbMigrated":true})" : R"({"indexeddbMigrated":false})");
}

Result<JsonOutput> save_prompt_picture(const CommandArgs& args, const CommandContext& context) {
  return null_result(storage::save_prompt_picture(context.app_data_dir, args.string("promptId"),
                                                  args.string("kind"), args.string("dataUrl")));
}

// A picture's arguments are three plain strings in the usual case: read as views into the text,
// the data URL of megabytes is never copied. Any other text takes the generic decoding.
std::optional<Result<JsonOutput>> save_prompt_picture_fast(std::string_view args_text,
                                                           const CommandContext& context) {
  auto members = storage::parse_flat_string_members(args_text);
  if (!members) return std::nullopt;
  // Optionals keep a missing member apart from an empty one: "kind":"" counts as given and goes on
  // to storage, as it does on the generic path.
  std::optional<std::string_view> prompt_id;
  std::optional<std::string_view> kind;
  std::optional<std::string_view> data_url;
  for (const auto& [name, value] : *members) {  // the last of same-named members counts
    if (name == "promptId") prompt_id = value;
    if (name == "kind") kind = value;
    if (name == "dataUrl") data_url = value;
  }
  // A missing argument is declined rather than reported, so that decode_args words the error and
  // both paths give the same message. Members with other names are ignored on both paths.
  if (!prompt_id || !kind || !data_url) return std::nullopt;
  return null_result(
      storage::save_prompt_picture(context.app_data_dir, *prompt_id, *kind, *data_url));
}

Result<JsonOutput> remove_prompt_picture(const CommandArgs& args, const CommandContext& context) {
  return null_result(storage::remove_prompt_picture(context.app_data_dir, args.string("promptId"),
                                                    args.string("kind")));
}

// The names in these specs must match the ones the bodies ask CommandArgs for, because the bodies
// look them up unchecked. Their order is the order of checking: `{}` sent to put_prompts is
// reported as missing "prompts", not "at". Command holds only a span over each array, so the
// arrays must live as long as the table.
constexpr ArgSpec kSavePromptsArgs[] = {{"prompts", ArgType::array}};
constexpr ArgSpec kPutPromptsArgs[] = {{"prompts", ArgType::array}, {"at", ArgType::string}};
constexpr ArgSpec kDeletePromptsArgs[] = {{"promptIds", ArgType::array}};
constexpr ArgSpec kSaveFoldersArgs[] = {{"folders", ArgType::array}};
constexpr ArgSpec kSaveTemplatesArgs[] = {{"templates", ArgType::array}};
constexpr ArgSpec kSaveStylePresetsArgs[] = {{"stylePresets", ArgType::array}};
constexpr ArgSpec kSavePreferenceArgs[] = {{"key", ArgType::string}, {"value", ArgType::any}};
constexpr ArgSpec kSetWindowThemeArgs[] = {{"theme", ArgType::string}};
constexpr ArgSpec kSavePromptHistoryArgs[] = {{"promptId", ArgType::string},
                                              {"history", ArgType::array}};
constexpr ArgSpec kAddPromptHistoryEntryArgs[] = {{"promptId", ArgType::string},
                                                  {"entry", ArgType::object}};
constexpr ArgSpec kDeletePromptArgs[] = {{"promptId", ArgType::string}};
constexpr ArgSpec kImportLegacyArgs[] = {{"data", ArgType::legacy_import}};
constexpr ArgSpec kSavePromptPictureArgs[] = {
    {"promptId", ArgType::string}, {"kind", ArgType::string}, {"dataUrl", ArgType::string}};
constexpr ArgSpec kRemovePromptPictureArgs[] = {{"promptId", ArgType::string},
                                                {"kind", ArgType::string}};

// The name is what callers send and need not match the function: save_prompt_asset runs
// save_prompt_picture. Rows written without field names give the name, arguments and body, leaving
// fast_body null and both flags false, so a new row counts as changing the library unless it says
// otherwise. set_window_theme is marked reads_only because it touches the window and not the
// library.
constexpr Command kCommands[] = {
    // What the page calls. Its prompts, pictures and histories go as change batches, through the
    // route table's POST /changes.
    {"save_folders", kSaveFoldersArgs, &save_folders},
    {"save_templates", kSaveTemplatesArgs, &save_templates},
    {"save_style_presets", kSaveStylePresetsArgs, &save_style_presets},
    {"save_preference", kSavePreferenceArgs, &save_preference},
    {"import_legacy_indexeddb", kImportLegacyArgs, &import_legacy_indexeddb},
    {.name = "get_migration_status", .args = {}, .body = &get_migration_status, .reads_only = true},
    {.name = "set_window_theme",
     .args = kSetWindowThemeArgs,
     .body = &set_window_theme,
     .reads_only = true},
    // Kept for lumicrate-cmd (scripts, the tests, the benchmarks) and pages of earlier versions.
    {.name = "load_app_data",
     .args = {},
     .body = &load_app_data,
     .reads_only = true,
     .for_tools = true},
    {.name = "save_prompts",
     .args = kSavePromptsArgs,
     .body = &save_prompts,
     .fast_body = &save_prompts_fast,
     .for_tools = true},
    {.name = "put_prompts",
     .args = kPutPromptsArgs,
     .body = &put_prompts,
     .fast_body = &put_prompts_fast,
     .for_tools = true},
    {.name = "delete_prompts",
     .args = kDeletePromptsArgs,
     .body = &delete_prompts,
     .for_tools = true},
    {.name = "delete_prompt", .args = kDeletePromptArgs, .body = &delete_prompt, .for_tools = true},
    {.name = "save_prompt_asset",
     .args = kSavePromptPictureArgs,
     .body = &save_prompt_picture,
     .fast_body = &save_prompt_picture_fast,
     .for_tools = true},
    {.name = "remove_prompt_asset",
     .args = kRemovePromptPictureArgs,
     .body = &remove_prompt_picture,
     .for_tools = true},
    {.name = "add_prompt_history_entry",
     .args = kAddPromptHistoryEntryArgs,
     .body = &add_prompt_history_entry,
     .for_tools = true},
    {.name = "save_prompt_history",
     .args = kSavePromptHistoryArgs,
     .body = &save_prompt_history,
     .for_tools = true},
};

const char* type_label(ArgType type) {
  switch (type) {
    case ArgType::array:
      return "array";
    case ArgType::string:
      return "string";
    case ArgType::any:
      return "any";
    case ArgType::object:
    case ArgType::legacy_import:
      return "object";
  }
  return "?";
}

// Why `value` does not decode as `type`, or nothing when it does.
std::optional<std::string> mismatch(const Json& value, ArgType type, std::string_view args_text,
                                    std::string_view name) {
  // For {"prompts": "x"} this gives "type must be array, but is string", which decode_args then
  // prefixes with the argument and command names.
  const auto wrong_type = [&] {
    return std::string("type must be ") + type_label(type) + ", but is " + value.type_name();
  };
  switch (type) {
    case ArgType::array:
      if (!value.is_array()) return wrong_type();
      return std::nullopt;
    case ArgType::string:
      if (!value.is_string()) return wrong_type();
      return std::nullopt;
    case ArgType::any:
      return std::nullopt;
    case ArgType::object:
      if (!value.is_object()) return wrong_type();
      return std::nullopt;
    case ArgType::legacy_import:
      // The shape is checked first, so a value with both faults is reported for its shape. The
      // second check needs the argument text and the argument's name, since it cannot work from
      // `value`.
      if (auto shape = storage::check_legacy_import(value); !shape) return shape.error();
      if (auto unique = storage::check_unique_members(args_text, name); !unique)
        return unique.error();
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::span<const Command> command_table() { return kCommands; }

// Names are compared exactly, and the first match in table order wins. The pointer refers into the
// constant table, so it stays valid for callers to keep.
const Command* find_command(std::string_view name) {
  for (const Command& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

// Stops at the first argument that is missing or does not fit, in the order the command declares
// them. Members the command does not declare pass unnoticed.
Result<> decode_args(const Command& command, const Json& args, std::string_view args_text) {
  for (const ArgSpec& arg : command.args) {
    const auto invalid = [&](const std::string& reason) {
      return fail("invalid args `" + std::string(arg.name) + "` for command `" +
                  std::string(command.name) + "`: " + reason);
    };
    // A non-object argument object has no members: every argument is missing.
    const auto member = args.find(arg.name);
    // A member that is present but null is not missing: it goes on to mismatch, which accepts it
    // for `any` and refuses it for an array, a string or an object.
    if (member == args.end()) {
      return invalid("command " + std::string(command.name) + " missing required key " +
                     std::string(arg.name));
    }
    if (auto reason = mismatch(*member, arg.type, args_text, arg.name)) return invalid(*reason);
  }
  return storage::ok();
}

Result<JsonOutput> run_command(std::string_view name, std::string_view args_json,
                               const CommandContext& context) {
  const Command* command = find_command(name);
  if (command == nullptr) return fail("command " + std::string(name) + " not found");
  // Parsing and both kinds of body run inside this block, so running out of memory on a large
  // argument rejects one command with a message. Other exceptions pass through to the caller.
  try {
    if (command->fast_body != nullptr && !context.generic_only) {
      // Once a fast body gives an outcome, even an error, it is final; running the generic body as
      // well could apply the same write twice.
      if (auto done = command->fast_body(args_json, context)) return std::move(*done);
    }
    // A picture's arguments (id, kind, a data URL of megabytes) are plain strings only; they skip
    // the JSON reader, which is slow on long strings. Stored rows never take this path.
    auto flat = storage::parse_flat_string_object(args_json);
    // The full parser runs only when the text is not a flat object of strings. Both ways end in
    // the same Json type, so the checks below need not know which was taken.
    auto args = flat ? Result<Json>(std::move(*flat)) : storage::parse_json(args_json);
    if (!args) {
      return fail("invalid args for command `" + std::string(name) + "`: " + args.error());
    }
    if (auto decoded = decode_args(*command, *args, args_json); !decoded) {
      return std::move(decoded).take_error();
    }
    // CommandArgs keeps only a reference, so `args` has to stay alive until the body returns.
    return command->body(CommandArgs(*args), context);
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
}

}  // namespace lumicrate::service
