#include "service/page_files.h"

#include <gtest/gtest.h>

namespace lumicrate::service {
namespace {

// Under "nosniff" a script or style sheet with the wrong type is refused by the page.
TEST(PageFilesTest, EmbeddedFilesGetTheirContentTypes) {
  struct Case {
    const char* path;
    const char* type;
  };
  for (const Case& c : {Case{"/index.html", "text/html; charset=utf-8"},
                        Case{"/assets/index.js", "text/javascript; charset=utf-8"},
                        Case{"/assets/index.css", "text/css; charset=utf-8"},
                        Case{"/assets/fonts/dm-sans-latin-400-normal.woff2", "font/woff2"},
                        Case{"/unknown.bin", "application/octet-stream"}}) {
    EXPECT_STREQ(content_type_for(c.path), c.type) << c.path;
  }
}

}  // namespace
}  // namespace lumicrate::service
