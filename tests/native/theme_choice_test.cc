/*
 * Checks the theme choice at three levels: parsing the stored text, reading it from a library on
 * disk, and passing it to the window through the `set_window_theme` command. Saving and telling
 * the window are separate paths, and the tests keep them apart: `save_preference` feeds the
 * reading tests, while the window tests record callbacks and expect no app directory to appear.
 */
#include "service/theme_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "storage/preferences.h"
#include "test_support.h"

namespace lumicrate::testing {
namespace {

using service::ThemeChoice;

TEST(ThemeChoiceTest, StoredTextNamesAChoiceOrFallsBackToSystem) {
  struct Case {
    // Holds the preference as raw JSON text, so a valid name includes its quotes; `nullopt` means
    // nothing is stored.
    std::optional<std::string> stored;
    ThemeChoice expected;
  };
  const Case cases[] = {
      {std::nullopt, ThemeChoice::system},
      {R"("system")", ThemeChoice::system},
      {R"("light")", ThemeChoice::light},
      {R"("dark")", ThemeChoice::dark},
      // Escapes are read as JSON reads them.
      {R"("d\u0061rk")", ThemeChoice::dark},
      {R"("Dark")", ThemeChoice::system},
      {R"("sepia")", ThemeChoice::system},
      {R"(["dark"])", ThemeChoice::system},
      {"1", ThemeChoice::system},
      {"null", ThemeChoice::system},
      {"dark", ThemeChoice::system},  // not JSON
  };
  for (const Case& c : cases) {
    EXPECT_EQ(service::theme_choice_from_stored(c.stored), c.expected)
        << c.stored.value_or("(none)");
  }
}

class ReadThemeChoiceTest : public StorageTest {};

// The steps build on each other: no library at all, then a library holding only another
// preference, then one with a theme. The first two must both read as `system`, and the absence
// check has to come before the first command, which creates the library.
TEST_F(ReadThemeChoiceTest, ReadsWhatThePageStoredWithoutCreatingALibrary) {
  auto none = service::read_theme_choice(temp_.provider());
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_EQ(*none, ThemeChoice::system);
  EXPECT_FALSE(fs::exists(temp_.app_dir())) << "reading before the first command creates nothing";

  run_ok("save_preference", R"({"key":"sortBy","value":"oldest"})");
  auto unset = service::read_theme_choice(temp_.provider());
  ASSERT_TRUE(unset.ok()) << unset.error();
  EXPECT_EQ(*unset, ThemeChoice::system);

  run_ok("save_preference", R"({"key":"theme","value":"dark"})");
  auto dark = service::read_theme_choice(temp_.provider());
  ASSERT_TRUE(dark.ok()) << dark.error();
  EXPECT_EQ(*dark, ThemeChoice::dark);

  // The raw value comes back with its JSON quotes, the same form that `theme_choice_from_stored`
  // takes.
  auto sort = storage::read_preference(temp_.provider(), "sortBy");
  ASSERT_TRUE(sort.ok()) << sort.error();
  EXPECT_EQ(*sort, std::optional<std::string>(R"("oldest")"));
}

// A missing library gives the default, but a file that is present and is not a database must
// report an error.
TEST_F(ReadThemeChoiceTest, AnUnreadableLibraryIsAFailureNotAChoice) {
  fs::create_directories(temp_.app_dir());
  write_file(temp_.database(), "this is not a database, but long enough to be read as one");
  auto read = service::read_theme_choice(temp_.provider());
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "file is not a database");
}

class SetWindowThemeTest : public StorageTest {
 protected:
  service::CommandContext with_window() {
    // The qualified call is needed because the local variable `context` hides the inherited method
    // of that name, even in its own initializer.
    service::CommandContext context = StorageTest::context();
    // The callback captures the fixture, so the returned context must not outlive the test.
    context.window_theme = [this](ThemeChoice choice) { told_.push_back(choice); };
    return context;
  }
  std::vector<ThemeChoice> told_;
};

TEST_F(SetWindowThemeTest, TellsTheWindowEachOfTheThreeChoicesAndStoresNothing) {
  for (const char* args :
       {R"({"theme":"dark"})", R"({"theme":"light"})", R"({"theme":"system"})"}) {
    auto result = service::run_command("set_window_theme", args, with_window());
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->view(), "null");
  }
  // Comparing the whole vector checks the order too, and that each command called the window
  // exactly once.
  EXPECT_EQ(told_, (std::vector{ThemeChoice::dark, ThemeChoice::light, ThemeChoice::system}));
  EXPECT_FALSE(fs::exists(temp_.app_dir())) << "the choice is stored by save_preference alone";
}

TEST_F(SetWindowThemeTest, RefusesAnythingButTheThreeNames) {
  // Matching is exact: a capital letter, an empty name, an unknown name and a trailing space are
  // each refused.
  const char* const refused[] = {R"({"theme":"Dark"})", R"({"theme":""})", R"({"theme":"sepia"})",
                                 R"({"theme":"dark "})"};
  for (const char* args : refused) {
    auto result = service::run_command("set_window_theme", args, with_window());
    ASSERT_FALSE(result.ok()) << args;
    EXPECT_EQ(result.error(), R"(`theme` must be "system", "light" or "dark")") << args;
  }
  // A value of the wrong type is rejected with a different message from a string that is not one
  // of the names.
  auto untyped = service::run_command("set_window_theme", R"({"theme":1})", with_window());
  ASSERT_FALSE(untyped.ok());
  EXPECT_EQ(untyped.error(),
            "invalid args `theme` for command `set_window_theme`: type must be string, but is "
            "number");
  // None of the refused calls above, wrong type included, may have reached the window.
  EXPECT_TRUE(told_.empty());
  // Without a window (lumicrate-cmd) a valid choice is simply taken.
  EXPECT_EQ(run_ok("set_window_theme", R"({"theme":"dark"})"), "null");
}

}  // namespace
}  // namespace lumicrate::testing
