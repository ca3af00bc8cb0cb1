/*
 * Compares two ways of turning prompt JSON into stored text: one reads simdjson's document, the
 * other builds nlohmann's tree, and the bytes must agree. The first tests call the writer and
 * member lookup directly. The fixture tests send one argument text through the command in two data
 * directories, one held to the generic decoding, and compare results and rows. They then call the
 * fast function itself, because a declined text is invisible through the command. Rows stay in
 * both directories from case to case within a test, so both must see the same texts in the same
 * order.
 */
#include "storage/record_text.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "storage/collections.h"
#include "storage/json_text.h"
#include "storage/pictures.h"
#include "test_support.h"

namespace lumicrate::testing {
namespace {

// Every control character as a \u escape, then the characters JSON writers handle on their own.
std::string escapes_text() {
  std::string text;
  for (int c = 0; c < 0x20; ++c) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", c);
    text += escape;
  }
  return text +
         "\x7f/\\/\\\"\\\\\\u00e9\xc3\xa9\\ud83d\\ude00\xf0\x9f\x98\x80\\u2028\\uFFFF\\u0041";
}

// Three levels give [[[]]], with the innermost array empty. Zero levels would give an empty
// string, which is no JSON value.
std::string nested_arrays(int levels) {
  return std::string(static_cast<size_t>(levels), '[') +
         std::string(static_cast<size_t>(levels), ']');
}

// The stored text of one value, written from simdjson's document and from nlohmann's tree.
TEST(RecordTextTest, WritesWhatTheTreeWouldWrite) {
  const std::string escapes = escapes_text();
  // The numbers sit at the edges of their kinds: 9223372036854775808 is one past the signed range
  // and must stay an unsigned integer, 1e-400 underflows to zero and -1e-400 to negative zero. The
  // objects have names out of order, repeated names and names with NUL, so sorting and keeping the
  // last member are both compared. The deepest case has 511 levels: 510 arrays inside one object.
  const std::string cases[] = {
      "0",
      "-0",
      "-0.0",
      "1.0",
      "1e300",
      "5e-324",
      "0.1",
      "9223372036854775808",
      "18446744073709551615",
      "-9223372036854775808",
      "1E2",
      "-1e-7",
      "1e-400",
      "-1e-400",
      "1.7976931348623157e308",
      "123456789.123456789",
      "0.30000000000000004",
      "true",
      "null",
      R"("")",
      "\"" + escapes + "\"",
      "[]",
      "{}",
      "[[],{},[{}]]",
      R"({"b":1,"a":2,"B":3,"":4,"é":5,"a\u0000":6,"\u0000":7})",
      R"({"x":1,"x":2,"y":{"z":1,"z":[1,2],"z":{"w":0}},"x":3})",
      "{\"" + escapes + "\":\"" + escapes + "\"}",
      R"({"image":1,"nested":{"image":2,"startFrame":[{"endFrame":3}]}})",
      "{\"deep\":" + nested_arrays(510) + "}",
  };
  // One writer serves all the cases, so anything it carried over from one value would show up in
  // the text of the next.
  storage::RecordTextWriter writer;
  for (const std::string& text : cases) {
    // The element is a view into the parser's document, so the parser has to live until the text
    // is written.
    simdjson::dom::parser parser;
    simdjson::dom::element value;
    ASSERT_EQ(parser.parse(text).get(value), simdjson::SUCCESS) << text;
    std::string written;
    writer.append(written, value);
    // The expected text is computed by the tree rather than spelled out here, so the test holds
    // the two writers together without fixing a format of its own.
    EXPECT_EQ(written, storage::to_json_text(storage::Json::parse(text))) << text;
  }
}

TEST(RecordTextTest, LeavesOutOnlyTheOuterObjectsNamedMembers) {
  // The outer image appears twice and both must go, while the members of the same names inside
  // notes stay. The left-out endFrame holds an object, so a whole nested value has to be skipped
  // as well, and no stray comma may remain around id.
  const std::string text =
      R"({"image":"a","id":"p","startFrame":1,"endFrame":{"image":2},"referenceImage":[],)"
      R"("notes":{"image":"kept","referenceImage":"kept"},"image":"again"})";
  simdjson::dom::parser parser;
  simdjson::dom::element value;
  ASSERT_EQ(parser.parse(text).get(value), simdjson::SUCCESS);
  std::string written;
  storage::RecordTextWriter().append(written, value, storage::kPictureKinds);
  EXPECT_EQ(written, R"({"id":"p","notes":{"image":"kept","referenceImage":"kept"}})");
}

TEST(RecordTextTest, LastMemberIsTheOneTheTreeKeeps) {
  simdjson::dom::parser parser;
  simdjson::dom::object object;
  // The string is a temporary that ends with this statement. The object can still be read because
  // the parser keeps its own copy of the document's strings.
  ASSERT_EQ(parser.parse(std::string(R"({"id":"a","x":1,"id":7,"id":"c"})")).get(object),
            simdjson::SUCCESS);
  std::string_view id;
  // The three ids are "a", 7 and "c". Taking the first would give "a", and taking the second would
  // fail in get_string because 7 is a number.
  ASSERT_EQ(storage::last_member(object, "id")->get_string().get(id), simdjson::SUCCESS);
  EXPECT_EQ(id, "c");
  EXPECT_FALSE(storage::last_member(object, "updatedAt").has_value());
}

// save_prompts through run_command, once with its fast body and once through the generic
// decoding, each in its own data directory: results and stored rows must be the same.
class SavePromptsFastPathTest : public ::testing::Test {
 protected:
  struct Outcome {
    // Starts with "ok " or "error ", so a success and a failure with the same text after it never
    // compare equal.
    std::string result;
    std::vector<std::string> rows;
    bool operator==(const Outcome&) const = default;
  };

  static std::vector<std::string> rows(const TempBase& temp) {
    // A missing database counts as no rows, which lets a command that fails before creating one be
    // compared like any other.
    if (!fs::exists(temp.database())) return {};
    // hex keeps every byte, NUL included; typeof tells NULL from text.
    return query_rows(temp.database(),
                      "SELECT hex(id), hex(json), typeof(updated_at), hex(updated_at) FROM prompts "
                      "ORDER BY rowid");
  }

  static Outcome run(const TempBase& temp, std::string_view args, bool generic_only,
                     std::string_view command = "save_prompts") {
    // The flag is the one difference between the two runs; the command name and argument text
    // reach run_command unchanged.
    const service::CommandContext context{temp.provider(), generic_only};
    auto result = service::run_command(command, args, context);
    // The rows are read after the command has returned, so they show what it left behind, also
    // when it failed.
    return {result ? "ok " + std::string(result->view()) : "error " + result.error(), rows(temp)};
  }

  // Runs `args` both ways and compares; `fast_taken` says whether the fast body should handle
  // the text itself (checked by running it once more where the fast way just ran, which
  // replaces the rows with the same ones) or decline it.
  void expect_same(const std::string& args, bool fast_taken) {
    const Outcome fast = run(fast_dir_, args, false);
    const Outcome generic = run(generic_dir_, args, true);
    // Messages show the first 300 characters, since one case carries 100000 nested arrays.
    EXPECT_EQ(fast.result, generic.result) << args.substr(0, 300);
    EXPECT_EQ(fast.rows, generic.rows) << args.substr(0, 300);
    // A decline shows here as an empty optional. Through run_command it can't be seen, because the
    // generic decoding then answers in its place.
    const auto direct = storage::save_prompts_from_args_text(fast_dir_.provider(), args);
    EXPECT_EQ(direct.has_value(), fast_taken) << args.substr(0, 300);
    // Holds for both answers: a text that was taken writes the same rows again, and a declined one
    // must have changed nothing.
    EXPECT_EQ(rows(fast_dir_), fast.rows) << args.substr(0, 300);
  }

  // Each test gets a fresh fixture and so two new directories, but the cases inside one test build
  // on the rows left by those before them.
  TempBase fast_dir_;
  TempBase generic_dir_;
};

TEST_F(SavePromptsFastPathTest, TrickyRecordsAreStoredAsTheGenericPathStoresThem) {
  const std::string escapes = escapes_text();
  const auto prompts = [](const std::string& records) {
    return R"({"prompts":[)" + records + "]}";
  };
  struct Case {
    std::string args;
    bool fast_taken;
  };
  // The flag says who handles the text, not whether it succeeds. Integers are taken up to
  // 18446744073709551615 and declined from one more, or from one below -9223372036854775808. For
  // depth, the outer object, the list and the record count three: with 509 arrays that makes 512
  // levels, which is taken, and with 510 it makes 513, which is declined even inside an image
  // member that would not be stored.
  const Case cases[] = {
      // numbers
      {prompts(R"({"id":"n","a":0,"b":-0,"c":-0.0,"d":1.0,"e":1e300,"f":5e-324,"g":0.1,)"
               R"("h":9223372036854775808,"i":18446744073709551615,"j":1E2,"k":-1e-7,)"
               R"("l":-9223372036854775808,"m":1.7976931348623157e308,"o":1e-400,"p":-1e-400,)"
               R"("q":[0.30000000000000004,123456789.123456789,2.5e-5,1e21,1e22,-3]})"),
       true},
      {prompts(R"({"id":"big","v":18446744073709551616})"), false},
      {prompts(R"({"id":"small","v":-9223372036854775809})"), false},
      {prompts(R"({"id":"huge","v":123456789012345678901234567890})"), false},
      {prompts(R"({"id":"overflow","v":1e400})"), false},
      {prompts(R"({"id":"overflow","v":1.7976931348623159e308})"), false},
      // strings and names
      {prompts("{\"id\":\"s\",\"text\":\"" + escapes + "\",\"" + escapes + "\":1}"), true},
      {prompts("{\"id\":\"" + escapes + "\",\"updatedAt\":\"" + escapes + "\"}"), true},
      {prompts(R"({"id":"nul\u0000id","a\u0000":"\u0000"})"), true},
      {prompts(R"({"id":"lone","v":"\ud800"})"), false},
      {prompts(R"({"id":"lone","v":"\udc00x"})"), false},
      {prompts(R"({"id":"lone","v":"\ud800\u0041"})"), false},
      {prompts("{\"id\":\"raw\",\"v\":\"tab\there\"}"), false},
      {prompts("{\"id\":\"utf8\",\"v\":\"\xc0\x80\"}"), false},
      {prompts("{\"id\":\"utf8\",\"v\":\"\xed\xa0\x80\"}"), false},
      // same-named members at every level, pictures at the top level only
      {prompts(R"({"id":"d","x":1,"x":{"y":1,"y":[{"z":1,"z":2}]},"id":"d2","x":[3]})"), true},
      {prompts(R"({"id":"p","image":"a","startFrame":1,"endFrame":{},"referenceImage":[],)"
               R"("image":"again","meta":{"image":"kept","startFrame":{"endFrame":2}},)"
               R"("list":[{"referenceImage":3}]})"),
       true},
      {prompts(R"({"id":"e","o":{},"a":[],"aa":[[]],"oo":[{}]},{})"), true},
      {prompts(""), true},
      // depth around the limit: object, array, record, then the member's arrays
      {prompts(R"({"id":"deep","v":)" + nested_arrays(508) + "}"), true},
      {prompts(R"({"id":"deep","v":)" + nested_arrays(509) + "}"), true},
      {prompts(R"({"id":"deep","v":)" + nested_arrays(510) + "}"), false},
      {prompts(R"({"id":"deep","image":)" + nested_arrays(510) + "}"), false},
      // ids and updatedAt
      {prompts(R"({"title":"no id"},{"id":""},{"id":7},{"id":null},{"id":["x"]},null,"text",5,[],)"
               R"({"id":"x","id":""},{"id":7,"id":"late"},{"id":"early","id":7},)"
               R"({"id":"twice","v":1},{"id":"other"},{"id":"twice","v":2})"),
       true},
      {prompts(
           R"({"id":"u1","updatedAt":"2024-01-01T00:00:00.000Z"},{"id":"u2","updatedAt":12},)"
           R"({"id":"u3","updatedAt":"a","updatedAt":3},{"id":"u4","updatedAt":3,"updatedAt":"b"},)"
           R"({"id":"u5","updatedAt":""},{"id":"u6","updatedAt":null},{"id":"u7","updatedAt":{}})"),
       true},
      // the argument object itself
      {" \n\t{ \"other\" : [1, {\"prompts\": 2}] , \"prompts\" : [ { \"id\" : \"w\" } ] }\r\n ",
       true},
      {R"({"prompts":[{"id":"first"}],"prompts":[{"id":"last"}]})", false},
      {R"({"prompts":[{"id":"x"}],"other":18446744073709551616})", false},
      {R"({"prompts":{"id":"x"}})", false},
      {R"({"prompts":null})", false},
      {R"({"Prompts":[]})", false},
      {"{}", false},
      {R"([{"prompts":[]}])", false},
      {R"("prompts")", false},
      {"", false},
      {"\xef\xbb\xbf{\"prompts\":[{\"id\":\"bom\"}]}", false},
      {std::string(R"({"prompts":[{"id":"nul"}]})") + '\0' + "trailing", false},
      {R"({"prompts":[{"id":"x"}]} x)", false},
      {R"({"prompts":[{"id":"x"},]})", false},
      {R"({"prompts":[{"id":"x"}])", false},
      {R"({"prompts":)" + nested_arrays(100000) + "}", false},
  };
  // The order of the cases matters little to the comparison, but both directories must go through
  // all of them, as each case starts from the rows the last one left.
  for (const Case& c : cases) expect_same(c.args, c.fast_taken);
}

TEST_F(SavePromptsFastPathTest, DatabaseFailuresGiveTheSameMessageAndKeepTheOldRows) {
  expect_same(R"({"prompts":[{"id":"keep1"},{"id":"keep2"}]})", true);
  // Both databases need the trigger; with it in one alone, the other run would succeed and the
  // outcomes would differ for no good reason.
  for (const TempBase* temp : {&fast_dir_, &generic_dir_}) {
    exec_sql(temp->database(),
             "CREATE TRIGGER refuse BEFORE INSERT ON prompts WHEN new.id = 'bad' "
             "BEGIN SELECT RAISE(ABORT, 'refused by test'); END;");
  }
  // The refused record stands in the middle, so n1 is already on its way in when the failure comes
  // and has to be undone with the rest.
  const std::string args = R"({"prompts":[{"id":"n1"},{"id":"bad"},{"id":"n2"}]})";
  const Outcome fast = run(fast_dir_, args, false);
  EXPECT_EQ(fast, run(generic_dir_, args, true));
  EXPECT_EQ(fast.result, "error refused by test");
  // The two rows are keep1 and keep2. Had the old rows been cleared and n1 kept, there would be
  // one.
  EXPECT_EQ(fast.rows.size(), 2u);
}

TEST_F(SavePromptsFastPathTest, PutPromptsStoresInPlaceAsTheGenericPathDoes) {
  // Gives both directories the rows a and b, so the puts below meet ids that exist as well as new
  // ones.
  expect_same(R"({"prompts":[{"id":"a","v":1},{"id":"b","v":1}]})", true);
  struct Case {
    std::string args;
    bool fast_taken;
  };
  // Here too, taken does not mean stored: the list with n9, an empty id and 7 is handled by the
  // fast body, yet n9 is absent from the final rows. The repeated at, a missing at and the big
  // integer are left to the generic decoding.
  const Case cases[] = {
      {R"({"at":"start","prompts":[{"id":"n1"},{"id":"b","v":2,"image":"x","updatedAt":"u"},)"
       R"({"id":"n2","x":{"image":1}}]})",
       true},
      {R"({"at":"start","prompts":[{"id":"n9"},{"id":""},7]})", true},
      {R"({"at":"start","prompts":[{"id":"d","v":1},{"id":"n3"},{"id":"d","v":2,"id":"n4"}]})",
       true},
      {R"({"at":"end","prompts":[{"id":"b","v":4},{"id":"b","v":5}]})", true},
      {R"({"prompts":[{"id":"e1"},{"id":"a","v":3,"updatedAt":5}],"at":"end"})", true},
      {R"({"at":"middle","prompts":[{"id":"x"}]})", false},
      {R"({"at":1,"prompts":[{"id":"x"}]})", false},
      {R"({"at":"start","at":"end","prompts":[{"id":"x"}]})", false},
      {R"({"prompts":[{"id":"x"}]})", false},
      {R"({"at":"end","prompts":[{"id":"big","v":18446744073709551616}]})", false},
  };
  for (const Case& c : cases) {
    // expect_same can't be used, as it calls the save function directly; these steps do the same
    // for put.
    const Outcome fast = run(fast_dir_, c.args, false, "put_prompts");
    const Outcome generic = run(generic_dir_, c.args, true, "put_prompts");
    EXPECT_EQ(fast, generic) << c.args;
    // Once more where the fast way ran: a put of the same records leaves the same rows.
    EXPECT_EQ(storage::put_prompts_from_args_text(fast_dir_.provider(), c.args).has_value(),
              c.fast_taken)
        << c.args;
    EXPECT_EQ(rows(fast_dir_), fast.rows) << c.args;
  }
  // Traces the whole run. From a, b the first put places n1 and n2 in front and updates b where it
  // is. The third places d, n3 and n4 in front, its last record being n4 because the later id
  // wins. Then e1 goes to the end while a keeps its place. x and big come from texts the fast way
  // declined, so the generic decoding stored them.
  EXPECT_EQ(query_rows(fast_dir_.database(), "SELECT id FROM prompts ORDER BY rowid"),
            (std::vector<std::string>{"d", "n3", "n4", "n1", "n2", "a", "b", "e1", "x", "big"}));
}

// A text the fast way declines (a big integer, which the tree holds as a floating-point
// number) is saved exactly as before, and declining touched nothing.
TEST_F(SavePromptsFastPathTest, ADeclinedTextGetsTheGenericOutcome) {
  const std::string args =
      R"({"prompts":[{"id":"p","image":18446744073709551616,"n":1},{"id":"q","v":18446744073709551616}]})";
  // Has to come before any run: once a command has created the data directory, its absence could
  // no longer prove that declining touched nothing.
  EXPECT_FALSE(storage::save_prompts_from_args_text(fast_dir_.provider(), args).has_value());
  EXPECT_FALSE(fs::exists(fast_dir_.app_dir())) << "declining must come before any side effect";
  const Outcome fast = run(fast_dir_, args, false);
  EXPECT_EQ(fast, run(generic_dir_, args, true));
  EXPECT_EQ(fast.result, "ok null");
  // The integer is 2 to the power 64, one past the unsigned range, so the tree writes it as
  // 1.8446744073709552e+19. The image of p is left out although it is a number and not a picture.
  EXPECT_EQ(query_rows(fast_dir_.database(), "SELECT id, json FROM prompts ORDER BY rowid"),
            (std::vector<std::string>{R"(p|{"id":"p","n":1})",
                                      R"(q|{"id":"q","v":1.8446744073709552e+19})"}));
}

// Random records: a seeded generator of names (with repeats, ids, updatedAt and picture names),
// strings with escapes and non-ASCII, numbers of every kind, nesting and whitespace.
class RandomRecords {
 public:
  // The same seed gives the same texts on every run, so a failure can be repeated.
  explicit RandomRecords(uint64_t seed) : random_(seed) {}

  // Whatever is drawn, the text is valid JSON within the limits of the fast body; the test that
  // uses it expects every list to be taken.
  std::string list(int count) {
    std::string text = "{\"prompts\":[";
    for (int i = 0; i < count; ++i) {
      if (i > 0) text += ',';
      space(text);
      if (pick(20) == 0) {
        value(text, 2);  // now and then not a record at all
      } else {
        record(text);
      }
    }
    return text + "]}";
  }

 private:
  // Gives 0 to n - 1. n must not be zero, since the remainder would be undefined.
  uint64_t pick(uint64_t n) { return random_() % n; }

  void space(std::string& text) {
    static constexpr const char* kSpaces[] = {"", "", "", " ", "\n", "\t ", "\r\n  "};
    text += kSpaces[pick(std::size(kSpaces))];
  }

  void string(std::string& text) {
    static constexpr const char* kPieces[] = {"a",
                                              "b",
                                              "id",
                                              "Z",
                                              " ",
                                              "/",
                                              "\\/",
                                              "\\\"",
                                              "\\\\",
                                              "\\n",
                                              "\\t",
                                              "\\r",
                                              "\\b",
                                              "\\f",
                                              "\\u0000",
                                              "\\u001f",
                                              "\\u0007",
                                              "\x7f",
                                              "\\u007f",
                                              "\xc3\xa9",
                                              "\\u00e9",
                                              "\xe2\x82\xac",
                                              "\\u20ac",
                                              "\xf0\x9f\x98\x80",
                                              "\\ud83d\\ude00",
                                              "\\uDBFF\\uDFFF",
                                              "~",
                                              "0",
                                              "lighthouse at dusk"};
    text += '"';
    // Zero to five pieces, so empty strings occur. The pieces are JSON source and surrogates come
    // in whole pairs, so no order of them makes an invalid string.
    for (uint64_t n = pick(6); n > 0; --n) text += kPieces[pick(std::size(kPieces))];
    text += '"';
  }

  void name(std::string& text) {
    static constexpr const char* kNames[] = {
        "\"id\"",         "\"updatedAt\"", "\"image\"",
        "\"startFrame\"", "\"endFrame\"",  "\"referenceImage\"",
        "\"title\"",      "\"tags\"",      "\"a\"",
        "\"A\"",          "\"\"",          "\"\xc3\xa9\"",
        "\"a\\u0000\"",   "\"\\u0000\""};
    // One name in four is a random string; the others come from the short list, which makes
    // repeated names and picture names frequent. The list has both a and a with a NUL after it,
    // which must stay two members.
    if (pick(4) == 0) {
      string(text);
    } else {
      text += kNames[pick(std::size(kNames))];
    }
  }

  void number(std::string& text) {
    static constexpr const char* kNumbers[] = {"0",
                                               "-0",
                                               "-0.0",
                                               "0.0",
                                               "1",
                                               "-1",
                                               "1.0",
                                               "1e300",
                                               "5e-324",
                                               "0.1",
                                               "1E2",
                                               "-1e-7",
                                               "9223372036854775807",
                                               "9223372036854775808",
                                               "-9223372036854775808",
                                               "18446744073709551615",
                                               "2.5e-5",
                                               "1e21",
                                               "1e-400",
                                               "123.456e-3"};
    char buffer[40];
    switch (pick(3)) {
      case 0:
        text += kNumbers[pick(std::size(kNumbers))];
        return;
      case 1:
        // The shift keeps the sign and varies the size: by 0 all 64 bits remain, by 63 just 0 or
        // -1. Every result fits a signed 64-bit integer.
        text += std::to_string(static_cast<int64_t>(random_()) >> pick(64));
        return;
      default: {
        double number;
        // Random bits can form an infinity or a NaN, which JSON can't express, so those are drawn
        // again.
        do {
          const uint64_t bits = random_();
          std::memcpy(&number, &bits, sizeof number);
        } while (!std::isfinite(number));
        // Neither format can leave the accepted range. With %.17g, numbers from 1e17 up get an
        // exponent, so no integer too long for 64 bits appears, and with %.6g the largest double
        // becomes 1.79769e+308, which is still finite.
        std::snprintf(buffer, sizeof buffer, pick(2) == 0 ? "%.17g" : "%.6g", number);
        text += buffer;
      }
    }
  }

  void value(std::string& text, int depth) {
    // At depth 0 the choice stops at the five kinds without children, which ends the recursion.
    // Strings have two of the numbers, 0 and 4, and so come up twice as often as the other plain
    // kinds.
    switch (pick(depth > 0 ? 7 : 5)) {
      case 0:
        string(text);
        return;
      case 1:
        number(text);
        return;
      case 2:
        text += pick(2) == 0 ? "true" : "false";
        return;
      case 3:
        text += "null";
        return;
      case 4:
        string(text);
        return;
      case 5: {
        text += '[';
        for (uint64_t n = pick(4); n > 0; --n) {
          value(text, depth - 1);
          if (n > 1) text += ',';
        }
        text += ']';
        return;
      }
      default:
        object(text, depth - 1, pick(5));
    }
  }

  void object(std::string& text, int depth, uint64_t members) {
    // The brace must be the first character, with no space before it, because record cuts off
    // exactly one character.
    text += '{';
    for (uint64_t n = members; n > 0; --n) {
      space(text);
      name(text);
      space(text);
      text += ':';
      space(text);
      value(text, depth);
      if (n > 1) text += ',';
    }
    space(text);
    text += '}';
  }

  void record(std::string& text) {
    const uint64_t members = pick(9);
    std::string rest;
    // Built apart so that an id can be put in front. The same members then follow it, and one of
    // them may be another id that wins as the later one.
    object(rest, 3, members);
    if (pick(8) == 0) {  // no id of its own, though a random member may be named id
      text += rest;
      return;
    }
    text += "{\"id\":";
    if (pick(10) == 0) {
      number(text);
    } else {
      // With 300 possible ids, a list of 100 entries usually repeats some, which exercises the
      // rule for duplicates.
      text += "\"prompt-" + std::to_string(pick(300)) + "\"";
    }
    if (members > 0) text += ',';
    // Skips the opening brace of rest: {"a":1} becomes {"id":"prompt-7","a":1}. With no members,
    // just the closing part is added, which is why the comma above depends on the count.
    text.append(rest, 1, std::string::npos);
  }

  // Every draw advances this one state, so adding or moving a call to pick changes all the texts
  // after it.
  std::mt19937_64 random_;
};

TEST_F(SavePromptsFastPathTest, RandomRecordsAreStoredAsTheGenericPathStoresThem) {
  RandomRecords records(20240611);
  // Forty lists of 100 entries come from one generator, so they differ, and each is saved over the
  // rows of the one before.
  for (int list = 0; list < 40; ++list) expect_same(records.list(100), true);
}

}  // namespace
}  // namespace lumicrate::testing
