/*
 * Checks which page addresses may call commands, which may be navigated to, and what a build
 * starts on. Each test compares a `TrustedPages` built with no argument, the release form, with
 * one given the development server. The first two run both objects over one table of addresses
 * with a verdict for each build.
 */
#include "host/trusted_pages.h"

#include <gtest/gtest.h>

#include "service/app_config.h"

namespace lumicrate::host {
namespace {

struct Case {
  const char* uri;
  bool release;      // a release build's verdict
  bool development;  // a development build's verdict
};

// A release build serves its own origin alone; a development build adds the development server
// and nothing that merely starts like it.
TEST(TrustedPagesTest, CommandsAreServedToTrustedOriginsOnly) {
  const TrustedPages release;
  const TrustedPages development(service::kDevelopmentServer);
  for (const Case& c : {
           Case{"app://localhost/index.html", true, true},
           Case{"app://localhost/", true, true},
           Case{"http://localhost:5173/", false, true},
           Case{"http://localhost:5173/index.html?x=1", false, true},
           Case{"http://localhost:5173", false, false},
           Case{"http://localhost:51730/", false, false},
           Case{"http://localhost:5173.example.com/", false, false},
           Case{"https://localhost:5173/", false, false},
           Case{"http://127.0.0.1:5173/", false, false},
           Case{"app://localhost.example/", false, false},
           Case{"app://localhost", false, false},
           Case{"blob:app://localhost/0f3e", false, false},
           Case{"about:blank", false, false},
           Case{"", false, false},
       }) {
    EXPECT_EQ(release.serves_commands(c.uri), c.release) << c.uri;
    EXPECT_EQ(development.serves_commands(c.uri), c.development) << c.uri;
  }
}

// Navigation is wider than command access: `about:blank` and blob addresses of trusted origins may
// be opened, yet the test above refuses them commands. A blob prefix helps only if a trusted
// origin follows, so `blob:about:blank` is refused.
TEST(TrustedPagesTest, NavigationStaysOnTrustedPagesTheirDownloadsAndTheEmptyPage) {
  const TrustedPages release;
  const TrustedPages development(service::kDevelopmentServer);
  for (const Case& c : {
           Case{"app://localhost/index.html", true, true},
           Case{"blob:app://localhost/0f3e", true, true},
           Case{"about:blank", true, true},
           Case{"http://localhost:5173/", false, true},
           Case{"blob:http://localhost:5173/0f3e", false, true},
           Case{"blob:about:blank", false, false},
           Case{"https://example.com/", false, false},
           Case{"file:///etc/passwd", false, false},
       }) {
    EXPECT_EQ(release.may_navigate(c.uri), c.release) << c.uri;
    EXPECT_EQ(development.may_navigate(c.uri), c.development) << c.uri;
  }
}

TEST(TrustedPagesTest, ReleaseBuildStartsOnTheEmbeddedPageAndAllowsNoOtherOrigin) {
  const TrustedPages release;
  EXPECT_EQ(release.start_page(), service::kStartPage);
  EXPECT_EQ(release.page_patterns(), std::vector<std::string>{"app://localhost/*"});
  EXPECT_TRUE(release.development_server().empty());

  const TrustedPages development(service::kDevelopmentServer);
  EXPECT_EQ(development.start_page(), "http://localhost:5173/");
  // The pattern carries no port, so it is broader than the check in `serves_commands`, which still
  // tells 5173 from 51730.
  EXPECT_EQ(development.page_patterns(),
            (std::vector<std::string>{"app://localhost/*", "http://localhost/*"}));
  EXPECT_EQ(development.development_server(), "http://localhost:5173");
}

}  // namespace
}  // namespace lumicrate::host
