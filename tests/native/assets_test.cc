/*
 * Runs the commands that save and remove a prompt's pictures and checks three results against each
 * other: the reply text, the rows of prompt_assets and the files in the assets folder. The
 * fixture's helpers wrap the commands and read the database and the folder directly, so a row left
 * without its file, or a file without its row, shows up. Where a test loads pictures back, it
 * first stores a prompt with the same id, because the loaded picture is read from that prompt's
 * record.
 */
#include "storage/assets.h"

#include <gtest/gtest.h>

#include "test_support.h"

using namespace std::string_literals;

namespace lumicrate::testing {
namespace {

constexpr const char* kPngBase64 = "iVBORw0KGgo=";  // the eight bytes of a PNG signature
// The hex escape ends at P, which is no hex digit, so the literal holds the eight bytes 89 50 4E
// 47 0D 0A 1A 0A, the same ones that kPngBase64 decodes to.
const std::string kPngBytes = "\x89PNG\r\n\x1a\n"s;

class AssetsTest : public StorageTest {
 protected:
  // Folds success and failure into one string, so a test compares either outcome with a single
  // EXPECT_EQ: "null" is the reply of a successful save, and a failure reads "error: " plus the
  // message.
  std::string save(const std::string& prompt_id, const std::string& kind, const std::string& data_url) {
    // Going through Json and dump() escapes whatever the values hold, so a data URL with a raw
    // line break still reaches the command as valid JSON.
    const storage::Json args = {{"promptId", prompt_id}, {"kind", kind}, {"dataUrl", data_url}};
    auto result = run("save_prompt_asset", args.dump());
    return result ? std::string(result->view()) : "error: " + result.error();
  }
  std::string remove(const std::string& prompt_id, const std::string& kind) {
    const storage::Json args = {{"promptId", prompt_id}, {"kind", kind}};
    return run_ok("remove_prompt_asset", args.dump());
  }
  std::vector<std::string> rows() {
    // Sorting by rowid gives the rows in the order they were stored. Each row comes back as one
    // string with its columns joined by '|'.
    return query_rows(temp_.database(), "SELECT prompt_id, kind, filename, mime_type FROM prompt_assets ORDER BY rowid");
  }
  // Every file in the assets folder, hidden ones included.
  std::vector<std::string> files() {
    std::vector<std::string> names;
    // The iterator throws when the folder is missing, so call this only after something has
    // created the assets folder.
    for (const auto& entry : fs::directory_iterator(temp_.app_dir() / "assets")) {
      names.push_back(entry.path().filename().string());
    }
    // A directory is walked in no fixed order; sorting lets the tests compare with a literal list.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string picture(const std::string& name) { return read_file(temp_.app_dir() / "assets" / name); }
};

TEST_F(AssetsTest, DataUrlFormsGiveTheirFileNamesAndMediaTypes) {
  struct Case {
    std::string data_url;
    std::string row;  // prompt_id|kind|filename|mime_type
  };
  // The extension follows from the exact lower-case media type: image/bmp and IMAGE/PNG both get
  // .bin, though the row keeps the type as it was spelled. Parameters such as charset=x are
  // dropped from the type. A URL without "data:" or without ";base64" is still decoded, but is
  // stored as application/octet-stream, while an empty type stays empty.
  const Case cases[] = {
      {"data:image/png;base64,"s + kPngBase64, "abc|image|abc_image.png|image/png"},
      {"data:image/jpeg;base64,"s + kPngBase64, "abc|image|abc_image.jpg|image/jpeg"},
      {"data:image/jpg;base64,"s + kPngBase64, "abc|image|abc_image.jpg|image/jpg"},
      {"data:image/gif;base64,"s + kPngBase64, "abc|image|abc_image.gif|image/gif"},
      {"data:image/webp;base64,"s + kPngBase64, "abc|image|abc_image.webp|image/webp"},
      {"data:image/svg+xml;base64,"s + kPngBase64, "abc|image|abc_image.svg|image/svg+xml"},
      {"data:image/bmp;base64,"s + kPngBase64, "abc|image|abc_image.bin|image/bmp"},
      {"data:IMAGE/PNG;base64,"s + kPngBase64, "abc|image|abc_image.bin|IMAGE/PNG"},
      {"data:;base64,"s + kPngBase64, "abc|image|abc_image.bin|"},
      {"data:image/png,"s + kPngBase64, "abc|image|abc_image.bin|application/octet-stream"},
      {"image/png;base64,"s + kPngBase64, "abc|image|abc_image.bin|application/octet-stream"},
      {"data:image/png;charset=x;base64,"s + kPngBase64, "abc|image|abc_image.png|image/png"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(save("abc", "image", c.data_url), "null") << c.data_url;
    ASSERT_EQ(rows(), std::vector<std::string>{c.row}) << c.data_url;
    // Every expected row starts with "abc|image|", ten characters, so the file name runs from
    // index 10 to the last '|'. For "abc|image|abc_image.png|image/png" that bar is at 23, which
    // gives the 13 characters of abc_image.png.
    const std::string file = c.row.substr(10, c.row.rfind('|') - 10);
    EXPECT_EQ(picture(file), kPngBytes) << c.data_url;
    // The load gives the picture back under the stored media type.
    const auto prompt_row = R"({"prompts":[{"id":"abc"}]})";
    run_ok("save_prompts", prompt_row);
    const auto loaded = storage::Json::parse(run_ok("load_app_data"))["prompts"][0]["image"];
    EXPECT_EQ(loaded, "data:" + c.row.substr(c.row.rfind('|') + 1) + ";base64," + kPngBase64);
    // Clears the row and file so that the next case starts without a picture for abc.
    remove("abc", "image");
  }
  EXPECT_EQ(files(), std::vector<std::string>{}) << "a changed extension must not leave the old file";
}

TEST_F(AssetsTest, InvalidDataUrlsChangeNothing) {
  // A good picture is stored first, so that each refused save below has a row and a file it could
  // damage.
  ASSERT_EQ(save("p", "image", "data:image/png;base64,"s + kPngBase64), "null");
  struct Case {
    const char* data_url;
    const char* message;
  };
  // The messages give the byte value and its offset: the line break is byte 10 at offset 8. In the
  // last case 'p' has the value 41, binary 101001. Before a single '=' the two low bits carry no
  // data and must be zero, as they are in 'o', 40 or 101000.
  for (const Case& c : {Case{"not-a-data-url", "error: Invalid data URL"},
                        Case{"data:image/png;base64,iVBORw0K\nGgo=", "error: Invalid symbol 10, offset 8."},
                        Case{"data:image/png;base64,iVBORw0KGgo", "error: Invalid padding"},
                        Case{"data:image/png;base64,iVBORw0KGgp=", "error: Invalid last symbol 112, offset 10."}}) {
    EXPECT_EQ(save("p", "image", c.data_url), c.message) << c.data_url;
    EXPECT_EQ(rows(), std::vector<std::string>{"p|image|p_image.png|image/png"});
    EXPECT_EQ(files(), std::vector<std::string>{"p_image.png"});
    EXPECT_EQ(picture("p_image.png"), kPngBytes);
  }
  // A null is refused while the arguments are read, so the message names the argument and the
  // command instead of speaking of a data URL.
  EXPECT_EQ(run_error("save_prompt_asset", R"({"promptId":"p","kind":"image","dataUrl":null})"),
            "invalid args `dataUrl` for command `save_prompt_asset`: type must be string, but is null");
}

TEST_F(AssetsTest, FileNamesUseTheSafeFormAndNeverCollide) {
  // The slash and the space become underscores in the file name only; the row keeps the id as
  // given, so lookups by id still match.
  ASSERT_EQ(save("a/b c", "startFrame", "data:image/png;base64,"s + kPngBase64), "null");
  EXPECT_EQ(rows(), std::vector<std::string>{"a/b c|startFrame|a_b_c_startFrame.png|image/png"});
  // Replacement goes by character, not by byte: é takes two bytes in UTF-8 but yields one
  // underscore, and the dot yields the other.
  ASSERT_EQ(save("é.x", "image", "data:image/png;base64,"s + kPngBase64), "null");
  EXPECT_EQ(query_rows(temp_.database(), "SELECT filename FROM prompt_assets WHERE prompt_id = 'é.x'"),
            std::vector<std::string>{"__x_image.png"});

  // "a b" and "a_b" share a safe form: the second picture gets a name of its own, and both load.
  ASSERT_EQ(save("a b", "image", "data:image/png;base64,QUFB"), "null");
  ASSERT_EQ(save("a_b", "image", "data:image/png;base64,QkJC"), "null");
  const auto names = query_rows(temp_.database(),
                                "SELECT filename FROM prompt_assets WHERE prompt_id IN ('a b', 'a_b') ORDER BY rowid");
  // Stops the test here if a row is missing, since names[0] and names[1] are read next.
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "a_b_image.png");
  EXPECT_NE(names[1], names[0]);
  EXPECT_EQ(picture(names[0]), "AAA");
  EXPECT_EQ(picture(names[1]), "BBB");
  run_ok("save_prompts", R"({"prompts":[{"id":"a b"},{"id":"a_b"}]})");
  const auto prompts = storage::Json::parse(run_ok("load_app_data"))["prompts"];
  EXPECT_EQ(prompts[0]["image"], "data:image/png;base64,QUFB");
  EXPECT_EQ(prompts[1]["image"], "data:image/png;base64,QkJC");
  // Saving the second again keeps its own name.
  ASSERT_EQ(save("a_b", "image", "data:image/png;base64,Q0ND"), "null");
  EXPECT_EQ(picture(names[1]), "CCC");
  EXPECT_EQ(picture(names[0]), "AAA");
}

TEST_F(AssetsTest, SavingAgainReplacesTheFileWholeAndClearsALeftOverTemporaryFile) {
  ASSERT_EQ(save("p", "image", "data:image/png;base64,QUFB"), "null");
  // The left-over is longer than the four bytes saved next, so writing into it without truncating
  // would leave old text in the picture. files() lists hidden names too, so it would also show the
  // temporary file if it stayed.
  write_file(temp_.app_dir() / "assets" / ".p_image.png.saving", "half a picture left by a crash");
  ASSERT_EQ(save("p", "image", "data:image/png;base64,QkJCQg=="), "null");
  EXPECT_EQ(files(), std::vector<std::string>{"p_image.png"});
  EXPECT_EQ(picture("p_image.png"), "BBBB");
  EXPECT_EQ(rows(), std::vector<std::string>{"p|image|p_image.png|image/png"});
}

TEST_F(AssetsTest, RemovalDeletesFileAndRowAndToleratesWhatIsAlreadyGone) {
  EXPECT_EQ(remove("nobody", "image"), "null");
  ASSERT_EQ(save("p", "image", "data:image/png;base64,QUFB"), "null");
  ASSERT_EQ(save("p", "endFrame", "data:image/webp;base64,QUFB"), "null");
  EXPECT_EQ(remove("p", "image"), "null");
  EXPECT_EQ(files(), std::vector<std::string>{"p_endFrame.webp"});
  EXPECT_EQ(rows(), std::vector<std::string>{"p|endFrame|p_endFrame.webp|image/webp"});

  // A file deleted by hand makes every load fail until its row is removed.
  run_ok("save_prompts", R"({"prompts":[{"id":"p"}]})");
  fs::remove(temp_.app_dir() / "assets" / "p_endFrame.webp");
  EXPECT_EQ(run_error("load_app_data"), "No such file or directory");
  EXPECT_EQ(remove("p", "endFrame"), "null");
  EXPECT_TRUE(rows().empty());
  // With the row gone, the prompt loads again, simply without an image member.
  EXPECT_EQ(run_ok("load_app_data"),
            R"({"prompts":[{"id":"p"}],"folders":[],"templates":[],"stylePresets":[],"preferences":{},"histories":{}})");
}

TEST_F(AssetsTest, RemovalKeepsAFileThatAnotherRowStillNames) {
  // Libraries written before names were kept distinct can have two rows on one file.
  run_ok("get_migration_status");
  write_file(temp_.app_dir() / "assets" / "shared.png", "S");
  // The rows are inserted by SQL because the save command gives colliding pictures separate names
  // and so cannot produce two rows on one file.
  exec_sql(temp_.database(),
           "INSERT INTO prompt_assets VALUES ('a', 'image', 'shared.png', 'image/png'),"
           " ('b', 'image', 'shared.png', 'image/png'), ('c', 'image', '../outside.png', 'image/png');");
  write_file(temp_.base() / "outside.png", "O");
  // Row b still names shared.png, so removing a may drop only a's row.
  EXPECT_EQ(remove("a", "image"), "null");
  EXPECT_EQ(picture("shared.png"), "S");
  EXPECT_EQ(remove("c", "image"), "null");
  EXPECT_TRUE(fs::exists(temp_.base() / "outside.png")) << "a row must not steer a deletion outside";
  // The rows of a and c are gone although neither removal deleted a file: keeping the file does
  // not keep the row.
  EXPECT_EQ(rows(), std::vector<std::string>{"b|image|shared.png|image/png"});
}

}  // namespace
}  // namespace lumicrate::testing
