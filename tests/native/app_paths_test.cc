#include "storage/app_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace lumicrate::storage {
namespace {

// Sets or unsets an environment variable for one test and puts the old value back after it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(AppPathsTest, FollowsTheXdgRules) {
  struct Case {
    std::optional<std::string> data_home;
    std::optional<std::string> home;
    std::string expected;  // the path, or "error: " and the message
  };
  const std::string no_base =
      "error: could not determine the app data directory: neither XDG_DATA_HOME nor HOME is set";
  const Case cases[] = {
      {"/data", "/home/ann", "/data/com.quillbin.desktop"},
      {"/data", std::nullopt, "/data/com.quillbin.desktop"},
      // A relative XDG_DATA_HOME is invalid and ignored, like an empty one.
      {"data", "/home/ann", "/home/ann/.local/share/com.quillbin.desktop"},
      {"", "/home/ann", "/home/ann/.local/share/com.quillbin.desktop"},
      {std::nullopt, "/home/ann", "/home/ann/.local/share/com.quillbin.desktop"},
      {std::nullopt, std::nullopt, no_base},
      {"relative", "", no_base},
  };
  for (const Case& c : cases) {
    const ScopedEnv data_home("XDG_DATA_HOME", c.data_home);
    const ScopedEnv home("HOME", c.home);
    auto dir = xdg_app_data_dir();
    EXPECT_EQ(dir ? dir->string() : "error: " + dir.error(), c.expected)
        << c.data_home.value_or("(unset)") << " / " << c.home.value_or("(unset)");
  }
}

}  // namespace
}  // namespace lumicrate::storage
