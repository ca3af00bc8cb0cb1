#include "host/trusted_pages.h"

#include <utility>

#include "service/app_config.h"

namespace lumicrate::host {

TrustedPages::TrustedPages(std::string development_server)
    : origins_{service::kOrigin}, development_server_(std::move(development_server)) {
  if (!development_server_.empty()) origins_.push_back(development_server_);
}

std::string TrustedPages::start_page() const {
  return development_server_.empty() ? service::kStartPage : development_server_ + "/";
}

// Compared with the slash that ends the origin, so that "http://localhost:51730/" or
// "app://localhost.example/" never pass for a trusted origin.
bool TrustedPages::serves_commands(std::string_view uri) const {
  for (const std::string& origin : origins_) {
    if (uri.starts_with(origin) && uri.substr(origin.size()).starts_with('/')) return true;
  }
  return false;
}

bool TrustedPages::may_navigate(std::string_view uri) const {
  if (uri == "about:blank") return true;
  constexpr std::string_view kBlob = "blob:";
  if (uri.starts_with(kBlob)) uri.remove_prefix(kBlob.size());
  return serves_commands(uri);
}

// WebKit's patterns match a host without its port, so an origin's port is left out here; the
// command channel still answers the trusted port alone.
std::vector<std::string> TrustedPages::page_patterns() const {
  std::vector<std::string> patterns;
  patterns.reserve(origins_.size());
  for (const std::string& origin : origins_) {
    const size_t host = origin.find("://") + 3;
    const size_t port = origin.find(':', host);
    patterns.push_back(origin.substr(0, port) + "/*");
  }
  return patterns;
}

namespace {
constexpr const char* kViewKey = "lumicrate-trusted-pages";
}  // namespace

void set_trusted_pages(WebKitWebView* view, TrustedPages pages) {
  g_object_set_data_full(G_OBJECT(view), kViewKey, new TrustedPages(std::move(pages)),
                         [](gpointer data) { delete static_cast<TrustedPages*>(data); });
}

const TrustedPages& trusted_pages_of(WebKitWebView* view) {
  const auto* pages = static_cast<const TrustedPages*>(g_object_get_data(G_OBJECT(view), kViewKey));
  g_assert(pages != nullptr);  // set when the view is made
  return *pages;
}

}  // namespace lumicrate::host
