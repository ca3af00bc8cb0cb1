/*
 * Checks how the history of a prompt is stored, one row per entry keyed by prompt and savedAt,
 * through two ways of writing: replacing the whole history, and adding a single entry whose
 * picture URLs are turned into data URLs. Most tests run a command or the storage function, then
 * compare the rows of prompt_history exactly. Where loading matters, they read the histories back
 * through load_app_data.
 */
#include "storage/history.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace lumicrate::testing {
namespace {

class HistoryTest : public StorageTest {
 protected:
  // Gives each row as "saved_at|json", sorted by saved_at as text, which is oldest first for ISO
  // stamps. The id goes into the SQL as it is, so pass one without a single quote.
  std::vector<std::string> rows(const std::string& prompt_id = "p") {
    return query_rows(temp_.database(),
                      "SELECT saved_at, json FROM prompt_history WHERE prompt_id = '" + prompt_id +
                          "' ORDER BY saved_at");
  }
  // Calls the storage function rather than the command so that a test can bring its own clock.
  // Success gives "null", the text the command answers with, and a failure gives its message, so
  // one comparison covers both.
  std::string save(const std::string& history, const storage::MillisecondClock& clock) {
    auto saved =
        storage::save_prompt_history(temp_.provider(), "p", storage::Json::parse(history), clock);
    return saved ? "null" : saved.error();
  }
};

TEST_F(HistoryTest, EntriesAreReplacedPerPromptAndLoadNewestFirst) {
  // The row of another prompt shows that replacing or emptying the history of "p" touches only
  // "p".
  run_ok("save_prompt_history",
         R"({"promptId":"other","history":[{"savedAt":"2024-01-01T00:00:00.000Z"}]})");
  run_ok("save_prompt_history", R"({"promptId":"p","history":[{"savedAt":"old"}]})");
  // v 1 and v 4 share a savedAt, so four entries leave three rows, and the later one in the array
  // wins. The stored JSON has its keys sorted: "image" comes before "savedAt" although it was
  // given after it.
  EXPECT_EQ(run_ok("save_prompt_history", R"({"promptId":"p","history":[
      {"savedAt":"2024-01-01T10:00:00.000Z","v":1},
      {"savedAt":"2024-03-01T10:00:00.000Z","v":3,"image":"data:image/png;base64,QUFB"},
      {"savedAt":"2024-02-01T10:00:00.000Z","v":2},
      {"savedAt":"2024-01-01T10:00:00.000Z","v":4}]})"),
            "null");
  EXPECT_EQ(
      rows(),
      (std::vector<std::string>{
          R"(2024-01-01T10:00:00.000Z|{"savedAt":"2024-01-01T10:00:00.000Z","v":4})",
          R"(2024-02-01T10:00:00.000Z|{"savedAt":"2024-02-01T10:00:00.000Z","v":2})",
          R"(2024-03-01T10:00:00.000Z|{"image":"data:image/png;base64,QUFB","savedAt":"2024-03-01T10:00:00.000Z","v":3})"}));
  EXPECT_TRUE(fs::is_empty(temp_.app_dir() / "assets"))
      << "pictures of history stay inside the entries";
  // Loading turns the order round: index 0 is the March entry, v 3, and index 2 the January one, v
  // 4.
  const auto histories = storage::Json::parse(run_ok("load_app_data"))["histories"];
  EXPECT_EQ(histories["p"].size(), 3u);
  EXPECT_EQ(histories["p"][0]["v"], 3);
  EXPECT_EQ(histories["p"][2]["v"], 4);
  EXPECT_EQ(histories["other"].size(), 1u);

  run_ok("save_prompt_history", R"({"promptId":"p","history":[]})");
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(rows("other").size(), 1u);
}

TEST_F(HistoryTest, EntriesWithoutAStringSavedAtGetUniqueMillisecondStamps) {
  // A clock that stands still: every fallback falls in the same millisecond.
  const auto frozen = [] { return int64_t{1700000000123}; };
  // Three entries have no string savedAt: one lacks it, one has a number, one is no object at all.
  // They get ...123, ...124 and ...125 in array order, while "s" is kept. The stamp goes only into
  // the saved_at column; the stored JSON is not changed.
  EXPECT_EQ(save(R"([{"v":1},{"savedAt":5,"v":2},"text",{"savedAt":"s","v":3}])", frozen), "null");
  EXPECT_EQ(rows(), (std::vector<std::string>{
                        R"(1700000000123|{"v":1})", R"(1700000000124|{"savedAt":5,"v":2})",
                        R"(1700000000125|"text")", R"(s|{"savedAt":"s","v":3})"}));
  const auto before_epoch = [] { return int64_t{-5}; };
  // A clock before 1970 counts as 0, and the second entry moves on to 1 to stay unique.
  EXPECT_EQ(save(R"([{"v":1},{"v":2}])", before_epoch), "null");
  EXPECT_EQ(rows(), (std::vector<std::string>{R"(0|{"v":1})", R"(1|{"v":2})"}));
  // Through the command, the real clock gives digits only.
  run_ok("save_prompt_history", R"({"promptId":"p","history":[{"v":1}]})");
  // The stamp is what stands before the first bar of the row.
  const std::string saved_at = rows()[0].substr(0, rows()[0].find('|'));
  EXPECT_FALSE(saved_at.empty());
  EXPECT_EQ(saved_at.find_first_not_of("0123456789"), std::string::npos) << saved_at;
}

// Each save writes only what differs from the stored rows; the rows must still be exactly those
// the history is replaced by, whatever was stored before.
TEST_F(HistoryTest, EachSaveLeavesExactlyTheRowsOfItsHistory) {
  struct Case {
    const char* history;
    std::vector<std::string> rows;
  };
  // The order matters: each case is saved over the rows the one before it left, so together they
  // cover adding, dropping, changing, emptying and filling again.
  const Case cases[] = {
      {R"([{"savedAt":"b","v":1},{"savedAt":"a","v":1}])",
       {R"(a|{"savedAt":"a","v":1})", R"(b|{"savedAt":"b","v":1})"}},
      // an edit: a new entry at the head
      {R"([{"savedAt":"c","v":1},{"savedAt":"b","v":1},{"savedAt":"a","v":1}])",
       {R"(a|{"savedAt":"a","v":1})", R"(b|{"savedAt":"b","v":1})", R"(c|{"savedAt":"c","v":1})"}},
      // the oldest pushed out, one entry changed under the same savedAt
      {R"([{"savedAt":"d","v":1},{"savedAt":"c","v":2},{"savedAt":"b","v":1}])",
       {R"(b|{"savedAt":"b","v":1})", R"(c|{"savedAt":"c","v":2})", R"(d|{"savedAt":"d","v":1})"}},
      // the same savedAt twice: the later entry wins, as it replaced the earlier
      {R"([{"savedAt":"d","v":3},{"savedAt":"d","v":1},{"savedAt":"b","v":1}])",
       {R"(b|{"savedAt":"b","v":1})", R"(d|{"savedAt":"d","v":1})"}},
      {R"([])", {}},
      {R"([{"savedAt":"a","v":1}])", {R"(a|{"savedAt":"a","v":1})"}},
  };
  for (const Case& c : cases) {
    // Every entry here has a string savedAt, so the real clock leaves no trace in the rows.
    EXPECT_EQ(save(c.history, storage::system_milliseconds), "null") << c.history;
    EXPECT_EQ(rows(), c.rows) << c.history;
  }
}

TEST_F(HistoryTest, AFailingInsertKeepsThePreviousHistory) {
  run_ok("save_prompt_history", R"({"promptId":"p","history":[{"savedAt":"a"},{"savedAt":"b"}]})");
  // The trigger refuses one of the two new entries. RAISE(ABORT) undoes only the failing
  // statement, so the save itself has to take back its other changes; otherwise a or b would be
  // lost, or c would be left behind.
  exec_sql(temp_.database(),
           "CREATE TRIGGER refuse BEFORE INSERT ON prompt_history WHEN new.saved_at = 'bad' "
           "BEGIN SELECT RAISE(ABORT, 'refused by test'); END;");
  EXPECT_EQ(run_error("save_prompt_history",
                      R"({"promptId":"p","history":[{"savedAt":"c"},{"savedAt":"bad"}]})"),
            "refused by test");
  EXPECT_EQ(rows(), (std::vector<std::string>{R"(a|{"savedAt":"a"})", R"(b|{"savedAt":"b"})"}));
}

// An edit adds one entry: the rows are those a whole replacement with the pictures' data leaves,
// the newest ten kept.
TEST_F(HistoryTest, AnAddedEntryTakesItsPicturesFromTheirFilesAndTheNewestTenStay) {
  constexpr const char* kPicture = "data:image/png;base64,iVBORw0KGgo=";
  run_ok("save_prompts", R"({"prompts":[{"id":"p"}]})");
  run_ok("save_prompt_asset",
         std::string(R"({"promptId":"p","kind":"image","dataUrl":")") + kPicture + R"("})");
  // Eleven entries are one more than is kept, so days 2 to 11 remain. The padded zero makes text
  // order agree with date order: "09" sorts before "10", where "9" would not.
  for (int day = 1; day <= 11; ++day) {
    const std::string stamp =
        "2024-01-" + std::string(day < 10 ? "0" : "") + std::to_string(day) + "T00:00:00.000Z";
    // The entry names its picture by URL, with "old" as its v. The id and kind are enough for the
    // stored data to be put in.
    run_ok("add_prompt_history_entry",
           R"({"promptId":"p","entry":{"id":"p","v":)" + std::to_string(day) +
               R"(,"image":"/pictures?id=p&kind=image&type=image%2Fpng&v=old","savedAt":")" +
               stamp + R"("}})");
  }
  const auto stored = rows();
  ASSERT_EQ(stored.size(), 10u) << "the oldest of eleven goes";
  EXPECT_EQ(stored.front(), std::string(R"(2024-01-02T00:00:00.000Z|{"id":"p","image":")") +
                                kPicture + R"(","savedAt":"2024-01-02T00:00:00.000Z","v":2})");

  // The same history written whole, pictures as data URLs, leaves the same rows.
  TempBase other;
  // The loaded history already holds data URLs and comes newest first, while the entries were
  // added oldest first. The rows must agree all the same.
  const auto history = storage::Json::parse(run_ok("load_app_data"))["histories"]["p"];
  ASSERT_TRUE(storage::save_prompt_history(other.provider(), "p", history));
  EXPECT_EQ(
      query_rows(other.database(), "SELECT saved_at, json FROM prompt_history ORDER BY saved_at"),
      stored);
}

TEST_F(HistoryTest, AnAddedEntryOfAVideoKeepsEachFrameInItsPlace) {
  run_ok("save_prompts", R"({"prompts":[{"id":"v","type":"video"}]})");
  run_ok("save_prompt_asset",
         R"({"promptId":"v","kind":"startFrame","dataUrl":"data:image/png;base64,U1RBUlQ="})");
  run_ok("save_prompt_asset",
         R"({"promptId":"v","kind":"referenceImage","dataUrl":"data:image/webp;base64,UkVG"})");
  // Only the frame fields are filled in, each from its own kind: the png for startFrame, the webp
  // for referenceImage. A null endFrame stays null, and "zeta" keeps its URL as plain text
  // although it names a stored picture.
  run_ok("add_prompt_history_entry", R"({"promptId":"v","entry":{"type":"video",)"
                                     R"("startFrame":"/pictures?id=v&kind=startFrame",)"
                                     R"("endFrame":null,"zeta":"/pictures?id=v&kind=startFrame",)"
                                     R"("referenceImage":"/pictures?id=v&kind=referenceImage",)"
                                     R"("savedAt":"s"}})");
  EXPECT_EQ(rows("v"),
            (std::vector<std::string>{
                R"(s|{"endFrame":null,"referenceImage":"data:image/webp;base64,UkVG",)"
                R"("savedAt":"s","startFrame":"data:image/png;base64,U1RBUlQ=","type":"video",)"
                R"("zeta":"/pictures?id=v&kind=startFrame"})"}));
}

// A picture whose file is gone costs the entry that picture, never the edit; another prompt's
// picture is never copied in; a picture that is no stored picture's URL stays as it is.
TEST_F(HistoryTest, AnAddedEntryTakesOnlyItsOwnPicturesThatAreThere) {
  run_ok("save_prompt_asset",
         R"({"promptId":"p","kind":"image","dataUrl":"data:image/png;base64,QUFB"})");
  run_ok("save_prompt_asset",
         R"({"promptId":"other","kind":"image","dataUrl":"data:image/png;base64,T1RIRVI="})");
  // Asset file names begin with the prompt's id, so the prefix finds the file of "p". The file of
  // "other" stays, so the refusal below cannot come from a missing picture.
  for (const auto& entry : fs::directory_iterator(temp_.app_dir() / "assets")) {
    if (entry.path().filename().string().starts_with("p_")) fs::remove(entry.path());
  }
  run_ok("add_prompt_history_entry",
         R"({"promptId":"p","entry":{"v":1,"image":"/pictures?id=p&kind=image",)"
         R"("savedAt":"2024-01-01T00:00:00.000Z"}})");
  EXPECT_EQ(run_error("add_prompt_history_entry",
                      R"({"promptId":"p","entry":{"v":2,"image":"/pictures?id=other&kind=image",)"
                      R"("savedAt":"2024-02-01T00:00:00.000Z"}})"),
            "a history entry may hold only its own prompt's pictures");
  // An id with a NUL inside would look like "p" if it were cut at that byte. The whole id has to
  // be compared, so the URL of "p" is another prompt's picture here.
  EXPECT_EQ(run_error("add_prompt_history_entry",
                      R"({"promptId":"p\u0000x","entry":{"image":"/pictures?id=p&kind=image",)"
                      R"("savedAt":"n"}})"),
            "a history entry may hold only its own prompt's pictures");
  // A data URL is no reference to a stored picture, so it is kept although the file of "p" is
  // gone. The two refused entries leave no row, which the comparison below shows.
  run_ok("add_prompt_history_entry",
         R"({"promptId":"p","entry":{"image":"data:image/png;base64,QUFB","savedAt":"z"}})");
  EXPECT_EQ(
      rows(),
      (std::vector<std::string>{
          R"(2024-01-01T00:00:00.000Z|{"image":null,"savedAt":"2024-01-01T00:00:00.000Z","v":1})",
          R"(z|{"image":"data:image/png;base64,QUFB","savedAt":"z"})"}));
}

// A media type an earlier version stored with a comma or a quote in it is written into the entry
// escaped, so the history stays JSON that loads.
TEST_F(HistoryTest, AnAddedEntryEscapesAnyStoredMediaType) {
  run_ok("save_prompt_asset",
         R"({"promptId":"p","kind":"image","dataUrl":"data:image/png;base64,QUFB"})");
  // Set straight in the database, so that the odd type reaches the entry without passing through
  // the save command.
  exec_sql(temp_.database(), R"(UPDATE prompt_assets SET mime_type = 'image/png,"x')");
  run_ok("add_prompt_history_entry",
         R"({"promptId":"p","entry":{"image":"/pictures?id=p&kind=image","savedAt":"s"}})");
  const auto history = storage::Json::parse(run_ok("load_app_data"))["histories"]["p"];
  // Parsing has removed the escape again, so the quote stands in the value just as it is in the
  // column.
  EXPECT_EQ(history[0]["image"], R"(data:image/png,"x;base64,QUFB)");
}

}  // namespace
}  // namespace lumicrate::testing
