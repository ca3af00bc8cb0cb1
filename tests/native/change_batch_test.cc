/*
 * Sends change batches, a JSON header plus the joined bytes of the new pictures, through reading
 * and then applying, and checks the stored library afterwards. Reading refuses a malformed batch
 * before the database is involved; applying stores history, prompts, pictures and removals
 * together or not at all. Results are checked through load_app_data and by listing the pictures
 * folder, since rows and files must change in step. Each test starts from the two prompts that
 * SetUp stores.
 */
#include "storage/change_batch.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "storage/constants.h"
#include "storage/json_text.h"
#include "test_support.h"

using namespace std::string_literals;

namespace lumicrate::testing {
namespace {

class ChangeBatchTest : public StorageTest {
 protected:
  // Reads and applies a batch as the change route does: what stands for each picture written
  // ("" for none), or the message of a refused or failed batch.
  storage::Result<std::vector<std::string>> apply(const std::string& header,
                                                  const std::string& bytes = {}) {
    const storage::Json parsed = storage::Json::parse(header);
    auto batch = storage::read_change_batch(parsed, bytes);
    // A batch that cannot be read returns here, so apply_change_batch gets only batches that
    // passed every check of the reader.
    if (!batch) return std::move(batch).take_error();
    auto stored = storage::apply_change_batch(temp_.provider(), *batch);
    if (!stored) return std::move(stored).take_error();
    std::vector<std::string> stands;
    // There is one element for each entry under "pictures", in the same order. An entry that
    // leaves no picture, such as a removal, gives an empty string, so positions still match the
    // header.
    for (const auto& picture : *stored) stands.push_back(picture ? picture->media_type : "");
    return stands;
  }

  storage::Json library() { return storage::Json::parse(run_ok("load_app_data")); }

  // Takes a snapshot of the names, so a test can delete files while going through the result
  // without disturbing a directory walk.
  std::set<std::string> asset_files() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp_.app_dir() / storage::kPicturesDirName)) {
      if (entry.is_regular_file()) names.insert(entry.path().filename().string());
    }
    return names;
  }

  // A library of p (with the picture "OLD") and q (with "QQQ").
  void SetUp() override {
    // The bytes of all new pictures follow each other without separators and are cut by the sizes
    // in header order: 3 and 3 split "OLDQQQ" into p's and q's pictures.
    ASSERT_TRUE(apply(R"({"start":[{"id":"p","title":"old"},{"id":"q"}],)"
                      R"("pictures":[{"id":"p","kind":"image","type":"image/png","size":3},)"
                      R"({"id":"q","kind":"image","type":"image/png","size":3}]})",
                      "OLDQQQ"));
  }
};

constexpr const char* kPictureUrl = "/pictures?id=p&kind=image&type=image%2Fpng&v=1";

// An edit with a new picture, a duplicate and a removal: each one batch. The history entry keeps
// the picture the edit replaces; the duplicate's picture is copied by the host into a file of
// its own.
TEST_F(ChangeBatchTest, AppliesAnEditADuplicateAndARemovalEachWhole) {
  // The history entry refers by URL to the picture p has before the batch, while the same batch
  // replaces that picture. The old bytes must be taken first, or the entry would end up with the
  // new ones.
  const auto edited =
      apply(R"({"history":[{"promptId":"p","entry":{"id":"p","title":"old",)"
            R"("image":")" +
                std::string(kPictureUrl) +
                R"(","savedAt":"s1"}}],)"
                R"("start":[{"id":"p","title":"new"}],)"
                R"("pictures":[{"id":"p","kind":"image","type":"image/webp","size":3}]})",
            "NEW");
  ASSERT_TRUE(edited) << edited.error();
  EXPECT_EQ(*edited, std::vector<std::string>{"image/webp"});
  auto loaded = library();
  EXPECT_EQ(loaded["prompts"][0]["title"], "new");
  EXPECT_EQ(loaded["prompts"][0]["image"], "data:image/webp;base64,TkVX");
  const auto history = storage::Json::parse(run_ok("load_app_data"))["histories"]["p"];
  ASSERT_EQ(history.size(), 1u);
  // T0xE is base64 for OLD, and TkVX above is NEW, so the entry holds the replaced picture itself
  // and not a reference to whatever p shows now.
  EXPECT_EQ(history[0]["image"], "data:image/png;base64,T0xE") << "the version the edit replaced";

  const auto duplicated =
      apply(R"({"start":[{"id":"d","title":"copy"}],)"
            R"("pictures":[{"id":"d","kind":"image","copyOf":{"id":"p","kind":"image"}}]})");
  ASSERT_TRUE(duplicated) << duplicated.error();
  // The header gives no type for a copy; the reply carries the one taken over from p's current
  // picture.
  EXPECT_EQ(*duplicated, std::vector<std::string>{"image/webp"});
  loaded = library();
  EXPECT_EQ(loaded["prompts"][0]["id"], "d");
  EXPECT_EQ(loaded["prompts"][0]["image"], "data:image/webp;base64,TkVX");
  // Three files also means that the replaced picture of p has left the folder, even though the
  // history still returns it.
  EXPECT_EQ(asset_files().size(), 3u) << "p, q and d each have a file of their own";

  // "remove" has two meanings: inside a picture entry it is a flag that drops that picture and
  // keeps prompt d, while at the top level it lists whole prompts to delete. Only the picture
  // entry appears in the reply, hence a single empty string.
  const auto removed = apply(R"({"pictures":[{"id":"d","kind":"image","remove":true}],)"
                             R"("remove":["q"]})");
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(*removed, std::vector<std::string>{""});
  loaded = library();
  ASSERT_EQ(loaded["prompts"].size(), 2u);
  EXPECT_FALSE(loaded["prompts"][0].contains("image")) << loaded["prompts"][0];
  EXPECT_EQ(asset_files().size(), 1u) << "the files of d's picture and q's went after the commit";
}

// A batch that fails part-way leaves rows and files exactly as they were: the history entry and
// the picture written before the failing record are rolled back with it.
TEST_F(ChangeBatchTest, AFailedBatchChangesNothing) {
  const auto files = asset_files();
  const std::string before = run_ok("load_app_data");
  // The first prompt is usable and the second has no id, so the failure comes when part of the
  // work could already be done. Prompts are counted from 1 in the message.
  const auto failed = apply(R"({"history":[{"promptId":"p","entry":{"title":"old"}}],)"
                            R"("pictures":[{"id":"p","kind":"image","type":"image/png","size":3}],)"
                            R"("start":[{"id":"p","title":"new"},{"title":"no id"}]})",
                            "NEW");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "prompt 2 of the list has no id");
  // Comparing the whole load text covers titles, pictures and history at once; the file list below
  // catches a picture written and not taken back.
  EXPECT_EQ(run_ok("load_app_data"), before);
  EXPECT_EQ(asset_files(), files);
}

// A duplicate of a prompt whose picture file is gone gets no picture, and says so.
TEST_F(ChangeBatchTest, ACopyOfAPictureWhoseFileIsGoneIsNoPicture) {
  // Only the file goes; q's row still names it, so the copy finds a stored picture whose bytes
  // cannot be read.
  for (const auto& name : asset_files()) {
    if (name.starts_with("q")) fs::remove(temp_.app_dir() / storage::kPicturesDirName / name);
  }
  const auto copied =
      apply(R"({"start":[{"id":"d"}],)"
            R"("pictures":[{"id":"d","kind":"image","copyOf":{"id":"q","kind":"image"}}]})");
  ASSERT_TRUE(copied) << copied.error();
  // The missing source does not fail the batch: prompt d is stored, and the empty string tells the
  // caller that it has no picture.
  EXPECT_EQ(*copied, std::vector<std::string>{""});
  EXPECT_FALSE(library()["prompts"][0].contains("image"));
}

TEST_F(ChangeBatchTest, RefusesABatchItCannotRead) {
  struct Case {
    const char* header;
    std::string bytes;
    const char* message;
  };
  // Each case breaks one rule and keeps the others. The size of 0 comes with an empty body, so the
  // totals agree and the zero itself is refused; text/html comes with a matching size of 3.
  // Pictures count from 1, so a fault behind a good entry reads "picture 2". The last two cases
  // set 5 and then 1 against a body of 3 bytes.
  const Case cases[] = {
      {R"([])", "", "not a change batch"},
      {R"({"put":[]})", "", "unknown member put"},
      {R"({"start":{"id":"p"}})", "", "start must be a list"},
      {R"({"remove":["p",7]})", "", "remove must list prompt ids"},
      {R"({"history":[{"entry":{}}]})", "", "a history entry needs a promptId and an entry"},
      {R"({"history":[{"promptId":"","entry":{}}]})", "",
       "a history entry needs a promptId and an entry"},
      {R"({"pictures":[{"id":7,"kind":"image","remove":true}]})", "",
       "picture 1: id and kind must be texts"},
      {R"({"pictures":[{"id":"","kind":"image","remove":true}]})", "", "picture 1: no prompt id"},
      {R"({"pictures":[{"id":"p","kind":"thumb","remove":true}]})", "",
       "picture 1: the kind must be image, startFrame, endFrame or referenceImage"},
      {R"({"pictures":[{"id":"p","kind":"image","remove":false}]})", "",
       "picture 1: remove must be true"},
      {R"({"pictures":[{"id":"p","kind":"image","copyOf":{"id":"q"}}]})", "",
       "picture 1: copyOf must name a stored picture by id and kind"},
      {R"({"pictures":[{"id":"p","kind":"image","copyOf":{"id":"","kind":"image"}}]})", "",
       "picture 1: copyOf must name a stored picture by id and kind"},
      {R"({"pictures":[{"id":"p","kind":"image","type":"image/png","size":1.5}]})", "ab",
       "picture 1: the size must be a whole number of bytes"},
      {R"({"pictures":[{"id":"p","kind":"image","type":"image/png","size":0}]})", "",
       "picture 1: no bytes"},
      {R"({"pictures":[{"id":"p","kind":"image","remove":true},)"
       R"({"id":"p","kind":"image","type":"text/html","size":3}]})",
       "abc", "picture 2: the type must be an image media type"},
      {R"({"pictures":[{"id":"p","kind":"image","type":"image/png","size":5}]})", "abc",
       "the sizes add up to more than the body"},
      {R"({"pictures":[{"id":"p","kind":"image","type":"image/png","size":1}]})", "abc",
       "the sizes add up to less than the body"},
  };
  // Taken once before the loop and compared after it, so a change made by any of the refused
  // batches would show.
  const std::string before = run_ok("load_app_data");
  for (const Case& c : cases) {
    const auto refused = apply(c.header, c.bytes);
    ASSERT_FALSE(refused) << c.header;
    EXPECT_EQ(refused.error(), c.message) << c.header;
  }
  EXPECT_EQ(run_ok("load_app_data"), before);
}

}  // namespace
}  // namespace lumicrate::testing
