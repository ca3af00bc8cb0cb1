#include "storage/pictures.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <set>

#include "storage/base64.h"
#include "storage/change_batch.h"
#include "test_support.h"

using namespace std::string_literals;

namespace lumicrate::testing {
namespace {

constexpr const char* kPngBase64 = "iVBORw0KGgo=";  // the eight bytes of a PNG signature
const std::string kPngBytes = "\x89PNG\r\n\x1a\n"s;

std::string base64(const std::string& bytes) {
  std::string text(storage::base64::encoded_size(bytes.size()), '\0');
  storage::base64::encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                          text.data());
  return text;
}

class PicturesTest : public StorageTest {
 protected:
  std::string save(const std::string& prompt_id, const std::string& kind,
                   const std::string& data_url) {
    const storage::Json args = {{"promptId", prompt_id}, {"kind", kind}, {"dataUrl", data_url}};
    auto result = run("save_prompt_asset", args.dump());
    return result ? std::string(result->view()) : "error: " + result.error();
  }
  std::string remove(const std::string& prompt_id, const std::string& kind) {
    const storage::Json args = {{"promptId", prompt_id}, {"kind", kind}};
    return run_ok("remove_prompt_asset", args.dump());
  }
  std::vector<std::string> rows() {
    return query_rows(
        temp_.database(),
        "SELECT prompt_id, kind, filename, mime_type FROM prompt_assets ORDER BY rowid");
  }
  std::vector<std::string> files() { return files_in(temp_.app_dir() / "assets"); }
  std::string picture(const std::string& name) {
    return read_file(temp_.app_dir() / "assets" / name);
  }
  // The file name the picture's row holds.
  std::string stored_name(const std::string& prompt_id, const std::string& kind) {
    const auto names =
        query_rows(temp_.database(), "SELECT filename FROM prompt_assets WHERE prompt_id = '" +
                                         prompt_id + "' AND kind = '" + kind + "'");
    return names.size() == 1 ? names[0] : "";
  }

  // save() from a process that the file permissions bind: a user other than root, so that a
  // read-only database file is read-only for it (root writes to it regardless).
  std::string save_bound_by_permissions(const std::string& prompt_id, const std::string& kind,
                                        const std::string& data_url) {
    if (::geteuid() != 0) return save(prompt_id, kind, data_url);
    constexpr uid_t kNobody = 65534;
    for (const auto& entry : fs::recursive_directory_iterator(temp_.base())) {
      EXPECT_EQ(::chown(entry.path().c_str(), kNobody, kNobody), 0);
    }
    EXPECT_EQ(::chown(temp_.base().c_str(), kNobody, kNobody), 0);
    int answer[2];
    EXPECT_EQ(::pipe(answer), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(answer[0]);
      if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(1);
      const std::string result = save(prompt_id, kind, data_url);
      (void)!::write(answer[1], result.data(), result.size());
      ::_exit(0);
    }
    ::close(answer[1]);
    std::string result;
    char buffer[256];
    for (ssize_t n; (n = ::read(answer[0], buffer, sizeof buffer)) > 0;) result.append(buffer, n);
    ::close(answer[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return result;
  }
};

TEST_F(PicturesTest, DataUrlFormsGiveTheirFileNamesAndMediaTypes) {
  struct Case {
    std::string data_url;
    std::string row;  // prompt_id|kind|filename|mime_type
  };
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
    const std::string file = c.row.substr(10, c.row.rfind('|') - 10);
    EXPECT_EQ(picture(file), kPngBytes) << c.data_url;
    // The load gives the picture back under the stored media type.
    const auto prompt_row = R"({"prompts":[{"id":"abc"}]})";
    run_ok("save_prompts", prompt_row);
    const auto loaded = storage::Json::parse(run_ok("load_app_data"))["prompts"][0]["image"];
    EXPECT_EQ(loaded, "data:" + c.row.substr(c.row.rfind('|') + 1) + ";base64," + kPngBase64);
    remove("abc", "image");
  }
  EXPECT_EQ(files(), std::vector<std::string>{})
      << "a changed extension must not leave the old file";
}

// The page sends a picture's bytes and media type; they are stored as the data URL of that type
// and those bytes would be.
TEST_F(PicturesTest, APictureGivenAsBytesIsStoredAsItsDataUrlWouldBe) {
  TempBase by_data_url;
  for (const char* type : {"image/png", "image/jpeg", "image/bmp", "IMAGE/SVG+XML"}) {
    const auto bytes =
        std::span(reinterpret_cast<const uint8_t*>(kPngBytes.data()), kPngBytes.size());
    storage::ChangeBatch sent;
    sent.pictures.push_back(storage::PictureWrite::of_bytes("abc", "image", type, bytes));
    ASSERT_TRUE(storage::apply_change_batch(temp_.provider(), sent));
    ASSERT_TRUE(storage::save_prompt_picture(by_data_url.provider(), "abc", "image",
                                             "data:"s + type + ";base64," + kPngBase64));
    const auto query = "SELECT prompt_id, kind, filename, mime_type FROM prompt_assets";
    EXPECT_EQ(rows(), query_rows(by_data_url.database(), query)) << type;
    EXPECT_EQ(files(), files_in(by_data_url.app_dir() / "assets")) << type;
    EXPECT_EQ(picture(files().at(0)), kPngBytes) << type;
  }
}

TEST_F(PicturesTest, InvalidDataUrlsChangeNothing) {
  ASSERT_EQ(save("p", "image", "data:image/png;base64,"s + kPngBase64), "null");
  struct Case {
    const char* data_url;
    const char* message;
  };
  for (const Case& c :
       {Case{"not-a-data-url", "error: Invalid data URL"},
        Case{"data:image/png;base64,iVBORw0K\nGgo=", "error: Invalid symbol 10, offset 8."},
        Case{"data:image/png;base64,iVBORw0KGgo", "error: Invalid padding"},
        Case{"data:image/png;base64,iVBORw0KGgp=", "error: Invalid last symbol 112, offset 10."}}) {
    EXPECT_EQ(save("p", "image", c.data_url), c.message) << c.data_url;
    EXPECT_EQ(rows(), std::vector<std::string>{"p|image|p_image.png|image/png"});
    EXPECT_EQ(files(), std::vector<std::string>{"p_image.png"});
    EXPECT_EQ(picture("p_image.png"), kPngBytes);
  }
  // A picture of megabytes is written a piece at a time: a fault far into it leaves no file.
  std::string big(4 << 20, 'A');
  big[big.size() - 5] = '*';
  EXPECT_EQ(save("p", "image", "data:image/png;base64," + big),
            "error: Invalid symbol 42, offset " + std::to_string(big.size() - 5) + ".");
  EXPECT_EQ(files(), std::vector<std::string>{"p_image.png"});
  EXPECT_EQ(files_in(temp_.app_dir() / "assets" / ".saving"), std::vector<std::string>{});
  EXPECT_EQ(picture("p_image.png"), kPngBytes);
  EXPECT_EQ(
      run_error("save_prompt_asset", R"({"promptId":"p","kind":"image","dataUrl":null})"),
      "invalid args `dataUrl` for command `save_prompt_asset`: type must be string, but is null");
}

TEST_F(PicturesTest, FileNamesUseTheSafeFormAndNeverCollide) {
  ASSERT_EQ(save("a/b c", "startFrame", "data:image/png;base64,"s + kPngBase64), "null");
  EXPECT_EQ(rows(), std::vector<std::string>{"a/b c|startFrame|a_b_c_startFrame.png|image/png"});
  ASSERT_EQ(save("é.x", "image", "data:image/png;base64,"s + kPngBase64), "null");
  EXPECT_EQ(
      query_rows(temp_.database(), "SELECT filename FROM prompt_assets WHERE prompt_id = 'é.x'"),
      std::vector<std::string>{"__x_image.png"});

  // "a b" and "a_b" share a safe form: the second picture gets a name of its own, and both load.
  ASSERT_EQ(save("a b", "image", "data:image/png;base64,QUFB"), "null");
  ASSERT_EQ(save("a_b", "image", "data:image/png;base64,QkJC"), "null");
  const auto names = query_rows(
      temp_.database(),
      "SELECT filename FROM prompt_assets WHERE prompt_id IN ('a b', 'a_b') ORDER BY rowid");
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "a_b_image.png");
  EXPECT_NE(names[1], names[0]);
  EXPECT_EQ(picture(names[0]), "AAA");
  EXPECT_EQ(picture(names[1]), "BBB");
  run_ok("save_prompts", R"({"prompts":[{"id":"a b"},{"id":"a_b"}]})");
  const auto prompts = storage::Json::parse(run_ok("load_app_data"))["prompts"];
  EXPECT_EQ(prompts[0]["image"], "data:image/png;base64,QUFB");
  EXPECT_EQ(prompts[1]["image"], "data:image/png;base64,QkJC");
  // Saved again, the second gets a new file of its own, never the first one's.
  ASSERT_EQ(save("a_b", "image", "data:image/png;base64,Q0ND"), "null");
  const std::string again = stored_name("a_b", "image");
  EXPECT_NE(again, names[0]);
  EXPECT_NE(again, names[1]);
  EXPECT_EQ(picture(again), "CCC");
  EXPECT_EQ(picture(names[0]), "AAA");
  EXPECT_EQ(files(), (std::vector<std::string>{"__x_image.png", "a_b_c_startFrame.png",
                                               "a_b_image-5c738236-2.png", "a_b_image.png"}));
  EXPECT_EQ(again, "a_b_image-5c738236-2.png");
}

// Ids (and kinds) of any length store: a file name longer than the file system's 255 bytes would
// fail the save, and with it a whole import. Names up to the bound stay as they always were.
TEST_F(PicturesTest, IdsOfAnyLengthStoreUnderBoundedNamesOfTheirOwn) {
  const std::string png = "data:image/png;base64,"s + kPngBase64;
  struct Case {
    std::string id;
    std::string kind;
    std::string file;  // the expected name; empty for "cut, with a hash"
  };
  const std::string long_kind(300, 'k');
  const Case cases[] = {
      {std::string(150, 'a'), "image", std::string(150, 'a') + "_image.png"},
      {std::string(151, 'b'), "image", ""},
      {std::string(255, 'c'), "image", ""},
      {std::string(400, 'd'), "startFrame", ""},
      {std::string(5000, 'e'), "image", ""},
      {std::string(400, 'f') + "/one", "image", ""},
      {std::string(400, 'f') + "/two", "image", ""},
      {"g", long_kind, ""},
  };
  std::set<std::string> names;
  storage::Json prompts = storage::Json::array();
  for (const Case& c : cases) {
    const std::string where =
        std::to_string(c.id.size()) + " characters, kind of " + std::to_string(c.kind.size());
    ASSERT_EQ(save(c.id, c.kind, png), "null") << where;
    const auto name = query_rows(temp_.database(),
                                 "SELECT filename FROM prompt_assets WHERE "
                                 "prompt_id = '" +
                                     c.id + "' AND kind = '" + c.kind + "'");
    ASSERT_EQ(name.size(), 1u) << where;
    EXPECT_LE(name[0].size(), 220u) << where;
    if (!c.file.empty()) {
      EXPECT_EQ(name[0], c.file) << where;
    }
    EXPECT_EQ(picture(name[0]), kPngBytes) << where;
    EXPECT_TRUE(names.insert(name[0]).second) << where << ": " << name[0] << " is shared";
    prompts.push_back({{"id", c.id}});
  }
  // The two ids that differ only at their end are told apart by the hash, whichever is first.
  run_ok("save_prompts", storage::Json{{"prompts", prompts}}.dump());
  const auto loaded = storage::Json::parse(run_ok("load_app_data"))["prompts"];
  ASSERT_EQ(loaded.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    // A kind that is no picture kind is stored, but no picture of the prompt.
    const bool picture_kind = cases[i].kind.size() < 20;
    EXPECT_EQ(loaded[i].contains(cases[i].kind), picture_kind) << cases[i].id.size();
    if (picture_kind) {
      EXPECT_EQ(loaded[i][cases[i].kind], png) << cases[i].id.size();
    }
  }
  // Saved again, a picture gets a new bounded name and its old file goes; removed, its file goes.
  ASSERT_EQ(save(cases[3].id, "startFrame", "data:image/png;base64,QUFB"), "null");
  EXPECT_LE(stored_name(cases[3].id, "startFrame").size(), 220u);
  EXPECT_EQ(files().size(), std::size(cases));
  EXPECT_EQ(remove(cases[3].id, "startFrame"), "null");
  EXPECT_EQ(files().size(), std::size(cases) - 1);
}

// A stored file is never written over: a picture saved again goes into a new file, its row
// switches at the commit, and the old file goes after it. So the two names take turns.
TEST_F(PicturesTest, SavingAgainWritesANewFileAndClearsWhatAKilledSaveLeft) {
  ASSERT_EQ(save("p", "image", "data:image/png;base64,QUFB"), "null");
  write_file(temp_.app_dir() / "assets" / ".saving" / "4242-1.new",
             "half a picture left by a kill");
  // A stray file under the next name (left by a killed save) is never written over either.
  write_file(temp_.app_dir() / "assets" / "p_image-0bf7a779.png", "stray");
  ASSERT_EQ(save("p", "image", "data:image/png;base64,QkJCQg=="), "null");
  EXPECT_EQ(rows(), std::vector<std::string>{"p|image|p_image-0bf7a779-2.png|image/png"});
  EXPECT_EQ(files(), (std::vector<std::string>{"p_image-0bf7a779-2.png", "p_image-0bf7a779.png"}));
  EXPECT_EQ(picture("p_image-0bf7a779-2.png"), "BBBB");
  EXPECT_EQ(picture("p_image-0bf7a779.png"), "stray");

  ASSERT_EQ(save("p", "image", "data:image/png;base64,Q0ND"), "null");
  EXPECT_EQ(rows(), std::vector<std::string>{"p|image|p_image.png|image/png"});
  EXPECT_EQ(files(), (std::vector<std::string>{"p_image-0bf7a779.png", "p_image.png"}));
  EXPECT_EQ(picture("p_image.png"), "CCC");
}

// Whatever makes a save fail, once it has begun, the stored picture stays as it was: its row,
// its file's bytes, and no new file beside it.
TEST_F(PicturesTest, AFailedSaveLeavesTheOldPictureWhole) {
  ASSERT_EQ(save("p", "image", "data:image/jpeg;base64,QUFB"), "null");
  const std::vector<std::string> before_rows = rows();
  struct Case {
    const char* cause;
    std::function<void()> arrange;
    std::function<void()> restore;
    const char* message;
    bool bound_by_permissions = false;
  };
  std::unique_ptr<LockingProcess> lock;
  const fs::path database = temp_.database();
  const Case cases[] = {
      {"another process holds the write lock",
       [&] { lock = std::make_unique<LockingProcess>(database, std::chrono::milliseconds(6500)); },
       [&] { lock.reset(); }, "error: database is locked"},
      {"the database is read-only", [&] { fs::permissions(database, fs::perms::owner_read); },
       [&] { fs::permissions(database, fs::perms::owner_read | fs::perms::owner_write); },
       "error: attempt to write a readonly database", true},
      {"the row cannot be written",
       [&] {
         exec_sql(database,
                  "CREATE TRIGGER refuse BEFORE INSERT ON prompt_assets "
                  "BEGIN SELECT RAISE(ABORT, 'refused by test'); END;");
       },
       [&] { exec_sql(database, "DROP TRIGGER refuse"); }, "error: refused by test"},
  };
  // The same file name with another media type, and a new file name.
  for (const char* data_url :
       {"data:image/jpg;base64,QkJCQg==", "data:image/png;base64,QkJCQg=="}) {
    for (const Case& c : cases) {
      c.arrange();
      const std::string result = c.bound_by_permissions
                                     ? save_bound_by_permissions("p", "image", data_url)
                                     : save("p", "image", data_url);
      EXPECT_EQ(result, c.message) << c.cause << ", " << data_url;
      c.restore();
      EXPECT_EQ(rows(), before_rows) << c.cause << ", " << data_url;
      EXPECT_EQ(files(), std::vector<std::string>{"p_image.jpg"}) << c.cause << ", " << data_url;
      EXPECT_EQ(picture("p_image.jpg"), "AAA") << c.cause << ", " << data_url;
    }
  }
}

// Two processes saving one picture take turns; neither fails, and the row and file left are one
// of the saves, whole.
TEST_F(PicturesTest, TwoProcessesSavingOnePictureBothSucceed) {
  run_ok("get_migration_status");
  constexpr int kSaves = 25;
  const std::string pictures[] = {std::string(200'000, 'A'), std::string(300'000, 'B')};
  pid_t children[2];
  for (int child = 0; child < 2; ++child) {
    children[child] = ::fork();
    if (children[child] == 0) {
      const std::string url = "data:image/png;base64," + base64(pictures[child]);
      const storage::Json args = {{"promptId", "p"}, {"kind", "image"}, {"dataUrl", url}};
      int failures = 0;
      for (int i = 0; i < kSaves; ++i)
        failures += run("save_prompt_asset", args.dump()).ok() ? 0 : 1;
      ::_exit(failures);
    }
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "failed saves: " << WEXITSTATUS(status);
  }
  const std::string name = stored_name("p", "image");
  EXPECT_EQ(files(), std::vector<std::string>{name});
  const std::string stored = picture(name);
  EXPECT_TRUE(stored == pictures[0] || stored == pictures[1]) << stored.size() << " bytes";
}

TEST_F(PicturesTest, RemovalDeletesFileAndRowAndToleratesWhatIsAlreadyGone) {
  EXPECT_EQ(remove("nobody", "image"), "null");
  ASSERT_EQ(save("p", "image", "data:image/png;base64,QUFB"), "null");
  ASSERT_EQ(save("p", "endFrame", "data:image/webp;base64,QUFB"), "null");
  EXPECT_EQ(remove("p", "image"), "null");
  EXPECT_EQ(files(), std::vector<std::string>{"p_endFrame.webp"});
  EXPECT_EQ(rows(), std::vector<std::string>{"p|endFrame|p_endFrame.webp|image/webp"});

  // A file deleted by hand: the load leaves that picture out and counts it until the row goes.
  run_ok("save_prompts", R"({"prompts":[{"id":"p"}]})");
  fs::remove(temp_.app_dir() / "assets" / "p_endFrame.webp");
  EXPECT_EQ(
      run_ok("load_app_data"),
      R"({"prompts":[{"id":"p"}],"folders":[],"templates":[],"stylePresets":[],"preferences":{},"histories":{},"missingPictures":1})");
  EXPECT_EQ(remove("p", "endFrame"), "null");
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(
      run_ok("load_app_data"),
      R"({"prompts":[{"id":"p"}],"folders":[],"templates":[],"stylePresets":[],"preferences":{},"histories":{}})");
}

TEST_F(PicturesTest, RemovalKeepsAFileThatAnotherRowStillNames) {
  // Libraries written before names were kept distinct can have two rows on one file.
  run_ok("get_migration_status");
  write_file(temp_.app_dir() / "assets" / "shared.png", "S");
  exec_sql(
      temp_.database(),
      "INSERT INTO prompt_assets VALUES ('a', 'image', 'shared.png', 'image/png'),"
      " ('b', 'image', 'shared.png', 'image/png'), ('c', 'image', '../outside.png', 'image/png');");
  write_file(temp_.base() / "outside.png", "O");
  EXPECT_EQ(remove("a", "image"), "null");
  EXPECT_EQ(picture("shared.png"), "S");
  EXPECT_EQ(remove("c", "image"), "null");
  EXPECT_TRUE(fs::exists(temp_.base() / "outside.png"))
      << "a row must not steer a deletion outside";
  EXPECT_EQ(rows(), std::vector<std::string>{"b|image|shared.png|image/png"});
}

}  // namespace
}  // namespace lumicrate::testing
