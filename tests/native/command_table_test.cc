/*
 * Tests the way of a command call from argument text to reply: lookup by name, parsing, decoding
 * against the command's argument list, and the body's result. Decoding is checked on a probe
 * command outside the registered table, while the other tests run registered commands against
 * temporary storage. Refusals are compared as whole strings, so any change of wording shows up
 * here.
 */
#include "service/command_table.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace lumicrate::testing {
namespace {

using service::ArgSpec;
using service::ArgType;
using service::Command;

// Body of the probe command. Decoding must not call it, so reaching it records a failure; the
// "null" reply only satisfies the signature.
storage::Result<storage::JsonOutput> never_runs(const service::CommandArgs&,
                                                const service::CommandContext&) {
  ADD_FAILURE() << "the body ran";
  return storage::JsonOutput("null");
}

// The decoder is generic: one command with each kind of argument covers every command.
constexpr ArgSpec kArgs[] = {
    {"promptId", ArgType::string}, {"history", ArgType::array}, {"value", ArgType::any}};
constexpr Command kProbe{"probe_command", kArgs, &never_runs};

// Folds both outcomes into one string, so that a row of the table can expect either "ok" or the
// exact refusal.
std::string decode(const std::string& args) {
  auto decoded = service::decode_args(kProbe, storage::Json::parse(args));
  return decoded.ok() ? "ok" : decoded.error();
}

TEST(CommandTableTest, DecodesArgumentsAndWordsEveryRefusal) {
  struct Case {
    const char* args;
    const char* expected;
  };
  // An argument of type any accepts null, yet its key must be present. When several arguments are
  // wrong, the earliest in kArgs is reported: promptId 7 with history "x" names promptId alone. An
  // array such as [1,2] has no keys, so it reads as a missing promptId.
  const Case cases[] = {
      {R"({"promptId":"p","history":[1,"x",{}],"value":{"a":1}})", "ok"},
      {R"({"promptId":"p","history":[],"value":null})", "ok"},
      {R"({"promptId":"p","history":[],"value":0,"extra":true})", "ok"},
      {R"({"history":[],"value":1})",
       "invalid args `promptId` for command `probe_command`: command probe_command missing "
       "required key promptId"},
      {R"({"promptId":"p","history":[]})",
       "invalid args `value` for command `probe_command`: command probe_command missing required "
       "key value"},
      {R"({"promptId":null,"history":[],"value":1})",
       "invalid args `promptId` for command `probe_command`: type must be string, but is null"},
      {R"({"promptId":"p","history":{},"value":1})",
       "invalid args `history` for command `probe_command`: type must be array, but is object"},
      {R"({"promptId":7,"history":"x","value":1})",
       "invalid args `promptId` for command `probe_command`: type must be string, but is number"},
      {R"([1,2])",
       "invalid args `promptId` for command `probe_command`: command probe_command missing "
       "required key promptId"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.args), c.expected) << c.args;
}

TEST(CommandTableTest, EveryRegisteredCommandHasAUniqueName) {
  const auto table = service::command_table();
  for (size_t i = 0; i < table.size(); ++i) {
    // Comparing addresses is what proves uniqueness: if two entries shared a name, the lookup
    // could return only one of them, and the check would fail for the other.
    EXPECT_EQ(service::find_command(table[i].name), &table[i]);
    EXPECT_NE(table[i].body, nullptr);
  }
}

// GoogleTest wants one fixture class per suite, so the tests that need storage cannot join
// CommandTableTest, which uses plain TEST.
class CommandRunTest : public StorageTest {};

TEST_F(CommandRunTest, RefusesBeforeTheBodyRunsAndLeavesStorageUntouched) {
  EXPECT_EQ(run_error("save_prompts", "{}"),
            "invalid args `prompts` for command `save_prompts`: command save_prompts missing "
            "required key prompts");
  EXPECT_FALSE(fs::exists(temp_.app_dir())) << "a refused call must not prepare storage";
  EXPECT_EQ(run_error("no_such_command"), "command no_such_command not found");
}

TEST_F(CommandRunTest, ExtraMembersAreIgnored) {
  // Comparing two replies, not a fixed text, keeps this test independent of what the loaded data
  // looks like.
  EXPECT_EQ(run_ok("load_app_data", R"({"unused":[1,2,3]})"), run_ok("load_app_data", "{}"));
}

TEST_F(CommandRunTest, RefusesMalformedAndTooDeeplyNestedArgumentText) {
  // This command accepts "{}", so the refusal comes from parsing alone, before any argument is
  // looked at.
  EXPECT_EQ(run_error("load_app_data", "{"),
            "invalid args for command `load_app_data`: parse error at line 1, column 2: syntax "
            "error while parsing object key - unexpected end of input; expected string literal");
  // The brackets balance and the required key is present, so depth is the only reason left to
  // refuse: 100000 levels against a limit of 512.
  const std::string deep =
      R"({"prompts":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_EQ(run_error("save_prompts", deep),
            "invalid args for command `save_prompts`: JSON value nested deeper than 512 levels");
}

// A picture's arguments are read as views into the text when they are plain strings; any text
// must come out as the generic decoding makes it, in the reply and in what is stored.
TEST(SavePromptAssetFastPathTest, GivesWhatTheGenericDecodingGives) {
  const std::string png = "data:image/png;base64,iVBORw0KGgo=";
  const std::string jpg = "data:image/jpeg;base64,/9j/4AAQ";
  // The rows include a reordered object, a repeated dataUrl whose media type shows which one won,
  // an escape that cannot be viewed in place, a missing key, and trailing text after the object.
  // Failing rows matter as much, since both paths must give the same error.
  const std::string cases[] = {
      R"({"promptId":"p","kind":"image","dataUrl":")" + png + R"("})",
      R"( { "dataUrl" : ")" + png + R"(" , "kind":"image", "promptId":"p", "x":"y" } )",
      R"({"promptId":"p","kind":"image","dataUrl":")" + png + R"(","dataUrl":")" + jpg + R"("})",
      R"({"promptId":"p\u00e9","kind":"image","dataUrl":")" + png + R"("})",
      R"({"promptId":"p","kind":"image"})",
      R"({"promptId":"p","kind":"image","dataUrl":")" + png + R"(","n":1})",
      R"({"promptId":"p","kind":"image","dataUrl":"not a data URL"})",
      R"({"promptId":"p","kind":"image","dataUrl":")" + png + R"("} x)",
  };
  for (const std::string& args : cases) {
    std::vector<std::string> outcomes;
    for (const bool generic_only : {false, true}) {
      // Each run gets its own directory, so the second cannot see rows stored by the first.
      TempBase temp;
      auto result =
          service::run_command("save_prompt_asset", args, {temp.provider(), generic_only});
      std::string outcome = result ? std::string(result->view()) : "error " + result.error();
      // A refused call may leave no database, and then the reply or error alone is the outcome.
      if (fs::exists(temp.database())) {
        for (const std::string& row : query_rows(temp.database(),
                                                 "SELECT prompt_id, kind, filename, mime_type "
                                                 "FROM prompt_assets")) {
          outcome += " | " + row;
        }
      }
      outcomes.push_back(outcome);
    }
    EXPECT_EQ(outcomes[0], outcomes[1]) << args;
  }
}

TEST_F(CommandRunTest, ABodyFailureIsTheWholeRejectionMessage) {
  // A plain file now holds the path where a directory is needed, which makes the body itself fail.
  // Its message must come through without the "invalid args" prefix that decoding adds.
  write_file(temp_.app_dir() / "assets", "a file where the assets folder belongs");
  EXPECT_EQ(run_error("load_app_data"), "Not a directory");
}

}  // namespace
}  // namespace lumicrate::testing
