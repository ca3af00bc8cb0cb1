#include "service/route_table.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <optional>

#include "storage/json_text.h"
#include "storage/url_query.h"
#include "test_support.h"

using namespace std::string_literals;

namespace lumicrate::testing {
namespace {

class RouteTableTest : public StorageTest {
 protected:
  // Runs the route for the method and path (with its query), as the window's scheme would.
  service::RouteResponse call(const std::string& method, const std::string& path,
                              std::map<std::string, std::string> query = {},
                              std::string body = {}) {
    const service::RouteRequest request{method, path, std::move(query), std::move(body)};
    const service::Route* route = service::find_route(request.path, request.method);
    EXPECT_NE(route, nullptr) << method << ' ' << path;
    if (route == nullptr) return service::not_found();
    service::RouteContext context{this->context(), reader_};
    std::optional<service::RouteResponse> answer;
    route->handler(request, context, [&](service::RouteResponse response) { answer = response; });
    while (!answer) g_main_context_iteration(nullptr, TRUE);
    return *answer;
  }

  storage::LibraryReader reader_{temp_.provider()};
};

TEST_F(RouteTableTest, FindsEachRouteByPathAndMethodAndThePageForAnyOtherGet) {
  struct Case {
    const char* path;
    const char* method;
    bool found;
    bool reads_only;
  };
  for (const Case& c :
       {Case{"/library", "GET", true, true}, Case{"/history", "GET", true, true},
        Case{"/pictures", "GET", true, true}, Case{"/changes", "POST", true, false},
        Case{"/pictures", "POST", false, true}, Case{"/downloads", "POST", true, true},
        Case{"/index.html", "GET", true, true}, Case{"/downloads", "GET", false, true},
        Case{"/library", "POST", false, true}, Case{"/index.html", "POST", false, true}}) {
    const service::Route* route = service::find_route(c.path, c.method);
    EXPECT_EQ(route != nullptr, c.found) << c.method << ' ' << c.path;
    if (route != nullptr) {
      EXPECT_EQ(route->reads_only, c.reads_only) << c.method << ' ' << c.path;
    }
  }
}

// The page sends a picture's bytes and gets the URL the library index gives it; the picture,
// the index and the history all answer from the kept connection.
TEST_F(RouteTableTest, StoresAPictureFromItsBytesAndServesItByTheUrlItAnswers) {
  run_ok("save_prompts", R"({"prompts":[{"id":"p q","title":"P"},{"id":"r"}]})");
  const std::string bytes = "\x89PNG\r\n\x1a\nrest"s;
  const std::string header =
      R"({"pictures":[{"id":"p q","kind":"image","type":"image/png","size":12},)"
      R"({"id":"r","kind":"startFrame","type":"image/webp","size":3}]})";
  const auto stored = call("POST", "/changes", {}, header + "\n" + bytes + "AAA");
  ASSERT_EQ(stored.status, 200) << stored.body;
  const auto urls = storage::Json::parse(stored.body)["pictures"];
  ASSERT_EQ(urls.size(), 2u);
  const std::string url = urls[0].get<std::string>();
  EXPECT_TRUE(url.starts_with("/pictures?id=p%20q&kind=image&type=image%2Fpng&v=")) << url;
  EXPECT_TRUE(urls[1].get<std::string>().starts_with(
      "/pictures?id=r&kind=startFrame&type=image%2Fwebp&v="));
  EXPECT_EQ(read_file(call("GET", "/pictures", {{"id", "r"}, {"kind", "startFrame"}}).file), "AAA");

  const auto picture = call("GET", "/pictures", {{"id", "p q"}, {"kind", "image"}});
  ASSERT_EQ(picture.status, 200);
  EXPECT_EQ(read_file(picture.file), bytes);
  EXPECT_EQ(picture.content_type, "image/png");
  EXPECT_EQ(std::string(picture.policy).find("default-src 'none'"), 0u) << picture.policy;

  const auto index = call("GET", "/library");
  ASSERT_EQ(index.status, 200);
  EXPECT_EQ(index.content_type, "application/gzip");
  const auto loaded = storage::Json::parse(gunzip(index.body));
  EXPECT_EQ(loaded["prompts"][0]["image"], url) << "the index names the picture by that URL";
  const auto full = storage::Json::parse(run_ok("load_app_data"));
  EXPECT_EQ(full["prompts"][0]["image"], "data:image/png;base64,iVBORw0KGgpyZXN0");

  run_ok("add_prompt_history_entry",
         storage::Json{{"promptId", "p q"}, {"entry", {{"image", url}, {"savedAt", "s"}}}}.dump());
  const auto history = call("GET", "/history", {{"id", "p q"}});
  EXPECT_EQ(history.body, R"([{"image":"data:image/png;base64,iVBORw0KGgpyZXN0","savedAt":"s"}])");
}

// An id is carried whole, whatever it holds: "abc\0x" is not "abc" in the index's URL, in the
// query the window's request is read back from, or in the picture it serves.
TEST_F(RouteTableTest, AnIdWithNulKeepsItsOwnPicture) {
  const std::string nul_id = "abc\0x"s;
  run_ok("save_prompts", R"({"prompts":[{"id":"abc"},{"id":"abc\u0000x"}]})");
  const std::string header =
      R"({"pictures":[{"id":"abc","kind":"image","type":"image/png","size":3},)"
      R"({"id":"abc\u0000x","kind":"image","type":"image/png","size":3}]})";
  ASSERT_EQ(call("POST", "/changes", {}, header + "\nAAABBB").status, 200);
  const auto index = storage::Json::parse(gunzip(call("GET", "/library").body));
  const std::string url = index["prompts"][1]["image"].get<std::string>();
  EXPECT_TRUE(url.starts_with("/pictures?id=abc%00x&kind=image&")) << url;
  const auto query = storage::parse_query(url.substr(url.find('?') + 1));
  ASSERT_TRUE(query.has_value());
  EXPECT_EQ(query->at("id"), nul_id);
  EXPECT_EQ(read_file(call("GET", "/pictures", *query).file), "BBB");
  EXPECT_EQ(read_file(call("GET", "/pictures", {{"id", "abc"}, {"kind", "image"}}).file), "AAA");
  const auto full = storage::Json::parse(run_ok("load_app_data"));
  EXPECT_EQ(full["prompts"][1]["image"], "data:image/png;base64,QkJC");
}

TEST_F(RouteTableTest, RefusesWhatItCannotAnswer) {
  // A batch that cannot be read: no header line, or a header that is no batch (the batch's own
  // rules are tried in the change batch's tests).
  for (const std::string& body : {"no header line"s, R"([{"id":"p"}])"s + "\n"}) {
    EXPECT_EQ(call("POST", "/changes", {}, body).status, 400) << body;
  }
  EXPECT_EQ(call("GET", "/pictures", {{"id", "p"}, {"kind", "image"}}).status, 404);
  EXPECT_EQ(call("GET", "/history").status, 404);
  EXPECT_EQ(call("POST", "/downloads", {}, "no header line").status, 400);
  // The embedded files are built into the window's program; this one has none.
  EXPECT_EQ(call("GET", "/index.html").status, 404);
  EXPECT_EQ(call("GET", "/../secret").status, 404);
  EXPECT_FALSE(fs::exists(temp_.app_dir())) << "reads create no library";
}

}  // namespace
}  // namespace lumicrate::testing
