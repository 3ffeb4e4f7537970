#include "window/page_background.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

#include "tests/window/placement_print.h"

namespace zentavo::window {
namespace {

std::string styleSheet() {
  std::ifstream file(ZENTAVO_PAGE_STYLE_SHEET, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The --bg that the first rule with `selector` sets, as a colour.
std::optional<Rgb> backgroundOf(const std::string& css, const std::string& selector) {
  const std::size_t rule = css.find(selector + " {");
  if (rule == std::string::npos) return std::nullopt;
  static const std::regex bg(R"(--bg:\s*#([0-9a-fA-F]{6})\s*;)");
  std::smatch m;
  const std::string body = css.substr(rule, css.find('}', rule) - rule);
  if (!std::regex_search(body, m, bg)) return std::nullopt;
  const unsigned long value = std::stoul(m[1].str(), nullptr, 16);
  return Rgb{static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
             static_cast<std::uint8_t>(value)};
}

TEST(PageBackground, IsTheStyleSheetsOwnForEachTheme) {
  const std::string css = styleSheet();
  ASSERT_FALSE(css.empty()) << "cannot read " << ZENTAVO_PAGE_STYLE_SHEET;
  struct Case {
    const char* selector;
    Theme theme;
  };
  const Case cases[] = {
      {":root", Theme::light},
      {":root[data-theme=\"dark\"]", Theme::dark},
      {":root[data-theme=\"system\"]", Theme::dark},  // under prefers-color-scheme: dark
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    const std::optional<Rgb> expected = backgroundOf(css, c.selector);
    ASSERT_TRUE(expected.has_value()) << "no --bg in the rule";
    EXPECT_EQ(pageBackground(c.theme), *expected);
  }
}

TEST(ThemeNamed, OnlyLightAndDarkFixTheTheme) {
  struct Case {
    const char* stored;
    std::optional<Theme> theme;
  };
  const Case cases[] = {
      {"light", Theme::light}, {"dark", Theme::dark}, {"system", std::nullopt},
      {"Dark", std::nullopt},  {"", std::nullopt},    {"dark ", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(themeNamed(c.stored), c.theme);
  }
}

}  // namespace
}  // namespace zentavo::window
