#include "base/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zentavo::base {
namespace {

TEST(Text, PercentDecodingRefusesOrKeepsMalformedEscapes) {
  struct Case {
    std::string_view text;
    std::optional<std::string> refused;  // with MalformedEscape::refuse
    std::string kept;                    // with MalformedEscape::keep
  };
  const Case cases[] = {
      {"a%20b", "a b", "a b"},
      {"%2e%2E", "..", ".."},
      {"%", std::nullopt, "%"},
      {"%4", std::nullopt, "%4"},
      {"%zz/x", std::nullopt, "%zz/x"},
      {"100%", std::nullopt, "100%"},
      {"%%41", std::nullopt, "%A"},
      {"%00", std::string(1, '\0'), std::string(1, '\0')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::percentDecode(c.text), c.refused) << c.text;
    EXPECT_EQ(base::percentDecode(c.text, base::MalformedEscape::keep), c.kept) << c.text;
  }
}

TEST(Text, Utf8SequencesAreWellFormedOrRefused) {
  const std::pair<std::string_view, bool> cases[] = {
      {"plain", true},
      {"\xC3\xA9", true},           // é
      {"\xE2\x82\xAC", true},       // €
      {"\xF0\x9F\x8C\x8D", true},   // 🌍
      {"\xC0\xAE", false},          // overlong "."
      {"\xE0\x80\xAE", false},      // overlong "."
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xC3", false},              // cut short
      {"\x80", false},              // a continuation byte alone
  };
  for (const auto& [text, valid] : cases) {
    EXPECT_EQ(base::isValidUtf8(text), valid) << ::testing::PrintToString(std::string(text));
  }
}

// Every byte value once: the classes are ASCII's, whatever the C locale
// would say of the bytes above 0x7F (Latin-1's no-break space 0xA0, the
// next-line 0x85) or of the other C white space (\f, \v).
TEST(Text, DigitAndSpaceClassesAreAsciiOnly) {
  struct Case {
    char c;
    bool digit;
    bool space;
  };
  const Case cases[] = {
      {'0', true, false},   {'9', true, false},    {'/', false, false},  {':', false, false},
      {' ', false, true},   {'\t', false, true},   {'\r', false, true},  {'\n', false, true},
      {'\f', false, false}, {'\v', false, false},  {'\0', false, false}, {'\xA0', false, false},
      {'\x85', false, false}, {'\xB9', false, false}, {'a', false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::isAsciiDigit(c.c), c.digit) << static_cast<int>(c.c);
    EXPECT_EQ(base::isAsciiSpace(c.c), c.space) << static_cast<int>(c.c);
  }
  int digits = 0;
  int spaces = 0;
  for (int byte = 0; byte < 256; ++byte) {
    digits += base::isAsciiDigit(static_cast<char>(byte));
    spaces += base::isAsciiSpace(static_cast<char>(byte));
  }
  EXPECT_EQ(digits, 10);
  EXPECT_EQ(spaces, 4);
}

TEST(Text, DigitRunsAreOneOrMoreAsciiDigits) {
  const std::pair<std::string_view, bool> cases[] = {
      {"0", true},     {"4242", true},  {"", false},        {"12a", false},
      {" 1", false},   {"1 ", false},   {"1.2", false},     {"-1", false},
      {"\xD9\xA1", false},  // ١, an Arabic-Indic digit
      {"\xC2\xB9", false},  // ¹
  };
  for (const auto& [text, digits] : cases) {
    EXPECT_EQ(base::isAsciiDigits(text), digits) << ::testing::PrintToString(std::string(text));
    const std::u8string name(text.begin(), text.end());
    EXPECT_EQ(base::isAsciiDigits(std::u8string_view(name)), digits)
        << ::testing::PrintToString(std::string(text));
  }
}

TEST(Text, CaseAndSpaceAreAsciiOnly) {
  EXPECT_TRUE(base::equalsIgnoringAsciiCase("Content-TYPE", "content-type"));
  EXPECT_FALSE(base::equalsIgnoringAsciiCase("\xC3\x89", "\xC3\xA9"));  // É is not é here
  EXPECT_FALSE(base::equalsIgnoringAsciiCase("abc", "abcd"));
  EXPECT_EQ(base::lowerAscii("GET /A"), "get /a");
  EXPECT_EQ(base::trimSpace(" \t text/html; charset=utf-8\r\n"), "text/html; charset=utf-8");
  EXPECT_EQ(base::trimSpace(" \t "), "");
  EXPECT_EQ(base::trimSpace("\f x \v"), "\f x \v");
  std::string hex;
  base::appendHex(hex, 0x3C);
  base::appendHex(hex, 0xAF, base::HexCase::lower);
  EXPECT_EQ(hex, "3Caf");
  EXPECT_EQ(base::hexValue('f'), 15);
  EXPECT_EQ(base::hexValue('G'), -1);
}

}  // namespace
}  // namespace zentavo::base
