#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>
#include <vector>

namespace lumicrate::host {

// The pages the window may show and serve commands to: its own origin, and in a development
// build the development server's origin as well. Nothing else ever gets the command channel.
class TrustedPages {
 public:
  // `development_server` is an origin such as "http://localhost:5173", or empty for a release
  // build, which trusts its own origin alone.
  explicit TrustedPages(std::string development_server = {});

  // The page the window opens with.
  std::string start_page() const;
  // Whether a page at `uri` may use the command channel.
  bool serves_commands(std::string_view uri) const;
  // Whether the window may navigate to `uri`: a trusted page, one of its blob: URLs (a download
  // arrives as a navigation to one), or the empty page.
  bool may_navigate(std::string_view uri) const;
  // The URL patterns the page-side command bridge is injected into (without ports).
  std::vector<std::string> page_patterns() const;
  // The origin allowed to read the host's routes across origins; empty in a release build.
  const std::string& development_server() const { return development_server_; }

 private:
  std::vector<std::string> origins_;
  std::string development_server_;
};

// Gives the view its trusted pages, once, when it is made; they live as long as the view.
void set_trusted_pages(WebKitWebView* view, TrustedPages pages);
// The trusted pages given to the view.
const TrustedPages& trusted_pages_of(WebKitWebView* view);

}  // namespace lumicrate::host
