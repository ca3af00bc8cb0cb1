#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "service/theme_choice.h"
#include "storage/app_paths.h"
#include "storage/json_output.h"
#include "storage/json_text.h"
#include "storage/result.h"

namespace lumicrate::service {

using storage::Json;
using storage::JsonOutput;
using storage::Result;

enum class ArgType {
  array,          // a JSON array with elements of any kind
  string,         // a JSON string
  any,            // any JSON value, null included
  object,         // a JSON object with members of any kind
  legacy_import,  // the legacy browser store's content: an object with a `prompts` array, ...
};

struct ArgSpec {
  std::string_view name;
  ArgType type;
};

// What a command body receives besides its arguments: the host's path service, and the window
// where there is one.
struct CommandContext {
  storage::AppDataDirProvider app_data_dir;
  // Runs every command through the generic argument decoding, never a fast body; tests set it
  // to compare the two.
  bool generic_only = false;
  // Gives the window the look the person chose (set_window_theme), from the thread that runs the
  // command; empty where there is no window (lumicrate-cmd, the tests).
  std::function<void(ThemeChoice)> window_theme = nullptr;
};

// The argument object after decoding: every argument the command names is present with the
// declared type, so bodies read them without further checks.
class CommandArgs {
 public:
  explicit CommandArgs(const Json& object) : object_(object) {}
  const Json& array(std::string_view name) const { return object_.find(name).value(); }
  const std::string& string(std::string_view name) const {
    return object_.find(name)->get_ref<const std::string&>();
  }
  const Json& value(std::string_view name) const { return *object_.find(name); }

 private:
  const Json& object_;
};

using CommandBody = Result<JsonOutput> (*)(const CommandArgs&, const CommandContext&);
// Runs the command straight from its argument text, or gives nothing, before any side effect,
// when it cannot be sure to match the generic decoding and body; run_command then takes those.
using FastCommandBody = std::optional<Result<JsonOutput>> (*)(std::string_view args_text,
                                                              const CommandContext&);

struct Command {
  std::string_view name;
  std::span<const ArgSpec> args;
  CommandBody body;
  FastCommandBody fast_body = nullptr;  // tried first when set
  bool reads_only = false;              // never changes the library
  bool for_tools = false;  // kept for lumicrate-cmd and older callers; the page does not call it
};

// Every command the page may call. A name that is not here is refused.
std::span<const Command> command_table();
const Command* find_command(std::string_view name);

// Checks the argument object against the command's declared arguments; the error is the
// "invalid args ..." message the page sees. `args_text`, the text `args` was parsed from, lets
// the check see members named twice, which the parsed object no longer shows.
Result<> decode_args(const Command& command, const Json& args, std::string_view args_text = {});

// Decodes `args_json` (one JSON object) and runs the named command. The result is JSON text;
// the error is the rejection message.
Result<JsonOutput> run_command(std::string_view name, std::string_view args_json,
                               const CommandContext& context);

}  // namespace lumicrate::service
