/*
 * Tests the steps that settle whether the window is light or dark. A portal value and a GTK theme
 * name are each decoded on their own, then combined with the user's choice, where an empty
 * optional from the portal hands the decision to GTK. The last test holds the host's page colours
 * against the stylesheet's text, so it reads a file from the source tree.
 */
#include "host/color_scheme.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace lumicrate::host {
namespace {

using service::ThemeChoice;
constexpr ColorScheme kLight = ColorScheme::light;
constexpr ColorScheme kDark = ColorScheme::dark;

TEST(ColorSchemeTest, DecodesThePortalsColorSchemeValue) {
  struct Case {
    const char* value;  // GVariant text
    std::optional<ColorScheme> expected;
  };
  const Case cases[] = {
      // ReadOne and SettingChanged box the value once, the older Read twice.
      {"<uint32 1>", kDark},
      {"<uint32 2>", kLight},
      {"<uint32 0>", std::nullopt},
      {"<<uint32 1>>", kDark},
      {"<<uint32 2>>", kLight},
      {"uint32 1", kDark},
      // A value the portal may add later says nothing this version understands.
      {"<uint32 3>", std::nullopt},
      {"<uint32 4294967295>", std::nullopt},
      // Other types than the documented one are no answer.
      {"<int32 1>", std::nullopt},
      {"<'prefer-dark'>", std::nullopt},
      {"<true>", std::nullopt},
      {"<(uint32 1,)>", std::nullopt},
      {"<<<<<uint32 1>>>>>", std::nullopt},
  };
  for (const Case& c : cases) {
    GError* error = nullptr;
    // With no expected type given, the parser takes the type from the text, so a row can spell an
    // int32 or a tuple and still reach the decoder.
    GVariant* value = g_variant_parse(nullptr, c.value, nullptr, nullptr, &error);
    // The streamed message is evaluated only when the assertion fails, so a null error is not
    // dereferenced on success.
    ASSERT_NE(value, nullptr) << c.value << ": " << error->message;
    g_variant_ref_sink(value);
    EXPECT_EQ(portal_color_scheme(value), c.expected) << c.value;
    g_variant_unref(value);
  }
  EXPECT_EQ(portal_color_scheme(nullptr), std::nullopt);
}

TEST(ColorSchemeTest, ReadsADarkGtkThemeFromItsNameOrTheDarkVariantPreference) {
  struct Case {
    const char* name;
    bool prefers_dark_variant;
    bool expected;
  };
  // The marker counts only at the end and after '-' or ':', so "Adwaita-darker" and a bare "dark"
  // stay light. The preference flag alone turns plain "Adwaita" dark.
  const Case cases[] = {
      {"Adwaita", false, false},
      {"Adwaita-dark", false, true},
      {"Adwaita:dark", false, true},
      {"Yaru-Dark", false, true},
      {"Adwaita", true, true},
      {"Darkly", false, false},
      {"Adwaita-darker", false, false},
      {"dark", false, false},
      {"", false, false},
      {"HighContrast", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gtk_theme_is_dark(c.name, c.prefers_dark_variant), c.expected)
        << c.name << " / " << c.prefers_dark_variant;
  }
}

TEST(ColorSchemeTest, SystemFollowsThePortalThenTheGtkThemeAndTheFixedChoicesOverrideBoth) {
  struct Case {
    ThemeChoice choice;
    std::optional<ColorScheme> portal;
    bool gtk_dark;
    ColorScheme expected;
  };
  const Case cases[] = {
      {ThemeChoice::system, kDark, false, kDark},
      {ThemeChoice::system, kLight, true, kLight},
      {ThemeChoice::system, std::nullopt, true, kDark},  // no preference stated, or no portal
      {ThemeChoice::system, std::nullopt, false, kLight},
      {ThemeChoice::light, kDark, true, kLight},
      {ThemeChoice::light, std::nullopt, false, kLight},
      {ThemeChoice::dark, kLight, false, kDark},
      {ThemeChoice::dark, std::nullopt, false, kDark},
  };
  for (const Case& c : cases) {
    // With system, no portal answer and a dark GTK theme, system_scheme gives dark and
    // effective_scheme passes it on; with light chosen, the same dark result is overridden. In the
    // failure text, -1 means no portal answer.
    EXPECT_EQ(effective_scheme(c.choice, system_scheme(c.portal, c.gtk_dark)), c.expected)
        << static_cast<int>(c.choice) << " / portal "
        << (c.portal ? static_cast<int>(*c.portal) : -1) << " / gtk dark " << c.gtk_dark;
  }
}

// The window shows these before the page paints; any other colour than the page's own flashes.
TEST(ColorSchemeTest, PageColoursAreThoseOfThePagesTokens) {
  std::ifstream file(std::string(LUMICRATE_SOURCE_DIR) + "/ui/assets/tokens.css");
  ASSERT_TRUE(file) << "ui/assets/tokens.css not found";
  std::stringstream text;
  text << file.rdbuf();
  const std::string tokens = text.str();
  // The matches point into the searched string, so tokens must be a named string that outlives
  // them.
  std::smatch page;
  ASSERT_TRUE(std::regex_search(
      tokens, page,
      std::regex(
          R"(--color-page:\s*light-dark\(\s*(#[0-9a-fA-F]{6})\s*,\s*(#[0-9a-fA-F]{6})\s*\))")))
      << "no --color-page: light-dark(LIGHT, DARK) in tokens.css";
  // The first light-dark() colour is the light one. The comparison is of text, so the case of the
  // hex digits must agree too.
  EXPECT_EQ(page_colour(kLight), page[1].str());
  EXPECT_EQ(page_colour(kDark), page[2].str());
}

}  // namespace
}  // namespace lumicrate::host
