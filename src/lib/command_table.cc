/*
 * Runs a command given by name and JSON argument text, and returns its answer as JSON text or an
 * error. run_command finds the name in a fixed table, parses the text, has decode_args check it
 * against the row's argument list, and only then calls the row's body. The bodies rely on that
 * check and pass storage errors on unchanged.
 */
#include "lib/command_table.h"

#include <new>

#include "storage/collections.h"
#include "storage/load.h"
#include "storage/migration_status.h"

namespace lumicrate::host {

namespace {

using storage::fail;

// Adapts storage calls that report only success or failure: the error moves through as it is, and
// success becomes the JSON text null, so the command still has an answer.
Result<JsonOutput> null_result(Result<> done) {
  if (!done) return std::move(done).take_error();
  return JsonOutput("null");
}

Result<JsonOutput> load_app_data(const CommandArgs& /*args*/, const CommandContext& context) {
  return storage::load_app_data(context.app_data_dir);
}

Result<JsonOutput> get_migration_status(const CommandArgs& /*args*/, const CommandContext& context) {
  auto migrated = storage::indexeddb_migrated(context.app_data_dir);
  if (!migrated) return std::move(migrated).take_error();
  return JsonOutput(*migrated ? R"({"indexeddbMigrated":true})" : R"({"indexeddbMigrated":false})");
}

Result<JsonOutput> save_prompts(const CommandArgs& args, const CommandContext& context) {
  return null_result(storage::save_prompts(context.app_data_dir, args.array("prompts")));
}

// Checked before save_prompts runs, so args.array("prompts") there meets a member that exists and
// is an array.
constexpr ArgSpec kSavePromptsArgs[] = {{"prompts", ArgType::array}};

constexpr Command kCommands[] = {
    {"load_app_data", {}, &load_app_data},
    {"save_prompts", kSavePromptsArgs, &save_prompts},
    {"get_migration_status", {}, &get_migration_status},
};

const char* type_label(ArgType type) {
  switch (type) {
    case ArgType::array:
      return "array";
    case ArgType::string:
      return "string";
    case ArgType::any:
      return "any";
  }
  return "?";
}

bool has_type(const Json& value, ArgType type) {
  switch (type) {
    case ArgType::array:
      return value.is_array();
    case ArgType::string:
      return value.is_string();
    case ArgType::any:
      return true;
  }
  return false;
}

}  // namespace

std::span<const Command> command_table() { return kCommands; }

// Matches the whole name, case included. The pointer leads into the static table, so it stays
// valid while the program runs; an unknown name gives nullptr.
const Command* find_command(std::string_view name) {
  for (const Command& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

// Stops at the first missing or mistyped argument, in the row's order; members the row does not
// list are ignored. For save_prompts, {} fails as a missing key, while {"prompts":"x"} is found
// but fails has_type.
Result<> decode_args(const Command& command, const Json& args) {
  for (const ArgSpec& arg : command.args) {
    const auto invalid = [&](const std::string& reason) {
      return fail("invalid args `" + std::string(arg.name) + "` for command `" +
                  std::string(command.name) + "`: " + reason);
    };
    // A non-object argument object has no members: every argument is missing.
    const auto member = args.find(arg.name);
    if (member == args.end()) {
      return invalid("command " + std::string(command.name) + " missing required key " +
                     std::string(arg.name));
    }
    if (!has_type(*member, arg.type)) {
      return invalid(std::string("type must be ") + type_label(arg.type) + ", but is " +
                     member->type_name());
    }
  }
  return storage::ok();
}

Result<JsonOutput> run_command(std::string_view name, std::string_view args_json,
                               const CommandContext& context) {
  const Command* command = find_command(name);
  if (command == nullptr) return fail("command " + std::string(name) + " not found");
  // Covers parsing, checking and the body, so running out of memory in any of them becomes an
  // error result. Other exceptions pass through.
  try {
    auto args = storage::parse_json(args_json);
    if (!args) {
      return fail("invalid args for command `" + std::string(name) + "`: " + args.error());
    }
    if (auto decoded = decode_args(*command, *args); !decoded) return std::move(decoded).take_error();
    return command->body(CommandArgs(*args), context);
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
}

}  // namespace lumicrate::host
