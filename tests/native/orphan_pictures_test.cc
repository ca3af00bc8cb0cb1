/*
 * Builds libraries with leftovers and runs the two clean-up sweeps on them. remove_orphan_pictures
 * deletes the picture and history rows of prompts that are not in the list, along with the files
 * those rows named; remove_unnamed_picture_files deletes files in the assets folder that no row
 * names. A file counts as named as long as a single row still holds its name, so what the first
 * sweep leaves in the table decides what the second may remove.
 */
#include "storage/orphan_pictures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "test_support.h"

namespace lumicrate::testing {
namespace {

constexpr const char* kPicture = "data:image/png;base64,QUFB";  // the bytes "AAA"

// Lays out a library through the storage commands, as the page or lumicrate-cmd would.
class LibraryMaker {
 public:
  explicit LibraryMaker(const TempBase& temp) : temp_(temp), context_{temp.provider()} {}
  void prompts(const std::string& list) { run("save_prompts", R"({"prompts":)" + list + "}"); }
  // Works for an id that is not in the prompt list too, which is how the cases make leftovers. The
  // file is named after id and kind: "x" and "image" give x_image.png.
  void picture(const std::string& prompt_id, const std::string& kind) {
    run("save_prompt_asset", R"({"promptId":")" + prompt_id + R"(","kind":")" + kind +
                                 R"(","dataUrl":")" + kPicture + R"("})");
  }
  fs::path assets() const { return temp_.app_dir() / storage::kPicturesDirName; }

 private:
  // A failed ASSERT_TRUE leaves only this function, so the test has to ask for fatal failures
  // itself after the library is made.
  void run(std::string_view name, const std::string& args) {
    auto result = service::run_command(name, args, context_);
    ASSERT_TRUE(result.ok()) << name << ": " << result.error();
  }
  // Held by reference, so the TempBase has to outlive the maker.
  const TempBase& temp_;
  service::CommandContext context_;
};

// An import killed part-way leaves pictures stored for prompts that never reached the list, and
// files put in place whose rows were never committed. The sweep removes exactly those.
TEST(OrphanPicturesTest, RemovesPicturesOfNoPromptAndFilesOfNoRowOnly) {
  struct Case {
    const char* name;
    std::function<void(LibraryMaker&, const TempBase&)> make;
    std::vector<std::string> rows;            // prompt_id|kind|filename afterwards
    std::vector<std::string> files;           // in the assets folder afterwards
    // This is the error of the rows' sweep; the files' sweep has to succeed in every case.
    std::string error;                        // what the sweeps say, if they fail
    // The default lets cases that expect no history rows leave this out.
    std::vector<std::string> histories = {};  // prompt ids of the history rows afterwards
  };
  const Case cases[] = {
      {"a library without leftovers is left as it is",
       [](LibraryMaker& make, const TempBase&) {
         make.prompts(R"([{"id":"a"},{"id":"b"}])");
         make.picture("a", "image");
         make.picture("b", "startFrame");
       },
       {"a|image|a_image.png", "b|startFrame|b_startFrame.png"},
       {"a_image.png", "b_startFrame.png"},
       ""},
      {"pictures of prompts not in the list go, rows and files",
       [](LibraryMaker& make, const TempBase&) {
         make.prompts(R"([{"id":"a"}])");
         make.picture("a", "image");
         make.picture("x", "image");
         make.picture("y", "endFrame");
       },
       {"a|image|a_image.png"},
       {"a_image.png"},
       ""},
      {"with an empty list, every picture goes",
       [](LibraryMaker& make, const TempBase&) {
         make.prompts("[]");
         make.picture("x", "image");
       },
       {},
       {},
       ""},
      {"files no row names go; folders and what is in them stay",
       [](LibraryMaker& make, const TempBase&) {
         make.prompts(R"([{"id":"a"}])");
         make.picture("a", "image");
         // Written past the commands, so no row names it. The hidden file goes the same way, while
         // old/kept.png lies in a folder and stays.
         write_file(make.assets() / "put-in-place_image.png", "new bytes, row never committed");
         write_file(make.assets() / ".hidden", "x");
         write_file(make.assets() / "old" / "kept.png", "y");
       },
       {"a|image|a_image.png"},
       {"a_image.png", "old/kept.png"},
       ""},
      {"a file another prompt's row still names stays",
       [](LibraryMaker& make, const TempBase& temp) {
         make.prompts(R"([{"id":"a"}])");
         make.picture("a", "image");
         // Two rows now name a_image.png. The row of "x" goes, but the file has to stay because
         // the row of "a" still names it.
         exec_sql(temp.database(),
                  "INSERT INTO prompt_assets VALUES ('x', 'image', 'a_image.png', 'image/png');");
       },
       {"a|image|a_image.png"},
       {"a_image.png"},
       ""},
      {"histories of prompts not in the list go; a row whose file is gone stays",
       [](LibraryMaker& make, const TempBase& temp) {
         make.prompts(R"([{"id":"a"}])");
         make.picture("a", "image");
         make.picture("a", "startFrame");
         // The prompt is in the list, so its row stays although the file is gone: the sweep goes
         // by the prompt and not by the file.
         fs::remove(make.assets() / "a_startFrame.png");
         exec_sql(temp.database(),
                  "INSERT INTO prompt_history VALUES ('a', 's', '{}'), ('gone', 's', '{}'),"
                  " ('gone', 't', '{}')");
       },
       {"a|image|a_image.png", "a|startFrame|a_startFrame.png"},
       {"a_image.png"},
       "",
       {"a"}},
      {"a failure leaves the rows and their files as they were",
       [](LibraryMaker& make, const TempBase& temp) {
         make.prompts(R"([{"id":"a"}])");
         make.picture("x", "image");
         // Comes last, once the picture is stored. The refused delete keeps the row of "x", so its
         // file is still named, and the files' sweep leaves it alone.
         exec_sql(temp.database(),
                  "CREATE TRIGGER refuse BEFORE DELETE ON prompt_assets "
                  "BEGIN SELECT RAISE(ABORT, 'refused by test'); END;");
       },
       {"x|image|x_image.png"},
       {"x_image.png"},
       "refused by test"},
  };
  for (const Case& c : cases) {
    TempBase temp;
    LibraryMaker make(temp);
    c.make(make, temp);
    // A failed step inside the maker returns only from there; without this check the sweeps would
    // run on a half-made library.
    if (::testing::Test::HasFatalFailure()) return;
    // As a start runs them: rows first, before the library is read; files later.
    auto rows_swept = storage::remove_orphan_pictures(temp.provider());
    EXPECT_EQ(rows_swept.ok() ? std::string() : rows_swept.error(), c.error) << c.name;
    auto files_swept = storage::remove_unnamed_picture_files(temp.provider());
    EXPECT_EQ(files_swept.ok() ? std::string() : files_swept.error(), "") << c.name;
    EXPECT_EQ(query_rows(temp.database(),
                         "SELECT prompt_id, kind, filename FROM prompt_assets ORDER BY rowid"),
              c.rows)
        << c.name;
    EXPECT_EQ(files_in(make.assets()), c.files) << c.name;
    // The third field of a case checks files, this one histories: both rows of "gone" have to go
    // while the row of "a" stays.
    EXPECT_EQ(query_rows(temp.database(), "SELECT prompt_id FROM prompt_history"), c.histories)
        << c.name;
    // The names alone would not show a file that was rewritten, so the bytes of the remaining
    // image files are compared too.
    for (const std::string& file : c.files) {
      if (file.ends_with("_image.png")) {
        EXPECT_EQ(read_file(make.assets() / file), "AAA") << c.name;
      }
    }
  }
}

// Each sweep removes what is its own only: the rows' sweep runs before the page has the library,
// so it must stay short; the files' sweep never touches a row.
TEST(OrphanPicturesTest, EachSweepRemovesItsOwnLeftoversOnly) {
  TempBase temp;
  LibraryMaker make(temp);
  make.prompts(R"([{"id":"a"}])");
  make.picture("a", "image");
  make.picture("x", "image");
  write_file(make.assets() / "stray.png", "z");
  // The picture of "x" has no prompt but still has a row, so this sweep keeps its file and removes
  // only stray.png.
  ASSERT_TRUE(storage::remove_unnamed_picture_files(temp.provider()).ok());
  EXPECT_EQ(files_in(make.assets()), (std::vector<std::string>{"a_image.png", "x_image.png"}));
  EXPECT_EQ(query_rows(temp.database(), "SELECT prompt_id FROM prompt_assets ORDER BY rowid"),
            (std::vector<std::string>{"a", "x"}));
  // The sweep before removed this file, so it is written again to show that the rows' sweep leaves
  // it. That sweep takes the row of "x" and its file together.
  write_file(make.assets() / "stray.png", "z");
  ASSERT_TRUE(storage::remove_orphan_pictures(temp.provider()).ok());
  EXPECT_EQ(files_in(make.assets()), (std::vector<std::string>{"a_image.png", "stray.png"}));
  EXPECT_EQ(query_rows(temp.database(), "SELECT prompt_id FROM prompt_assets"),
            std::vector<std::string>{"a"});
}

// The host runs both sweeps at every start; a first start must still create nothing.
TEST(OrphanPicturesTest, CreatesNothingWithoutALibrary) {
  TempBase temp;
  // Both sweeps have the same signature, so their pointers fit in one list. Each is checked right
  // after it ran, so a folder made by either would show.
  for (const auto& sweep :
       {&storage::remove_orphan_pictures, &storage::remove_unnamed_picture_files}) {
    ASSERT_TRUE(sweep(temp.provider()).ok());
    EXPECT_FALSE(fs::exists(temp.app_dir()));
  }
  // The second round starts with an app folder that exists but is empty: neither a database nor an
  // assets folder may appear in it.
  fs::create_directories(temp.app_dir());
  for (const auto& sweep :
       {&storage::remove_orphan_pictures, &storage::remove_unnamed_picture_files}) {
    ASSERT_TRUE(sweep(temp.provider()).ok());
    EXPECT_TRUE(fs::is_empty(temp.app_dir()));
  }
}

}  // namespace
}  // namespace lumicrate::testing
