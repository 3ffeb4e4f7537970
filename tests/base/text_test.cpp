#include "base/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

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

TEST(Text, CaseAndSpaceAreAsciiOnly) {
  EXPECT_TRUE(base::equalsIgnoringAsciiCase("Content-TYPE", "content-type"));
  EXPECT_FALSE(base::equalsIgnoringAsciiCase("\xC3\x89", "\xC3\xA9"));  // É is not é here
  EXPECT_FALSE(base::equalsIgnoringAsciiCase("abc", "abcd"));
  EXPECT_EQ(base::lowerAscii("GET /A"), "get /a");
  EXPECT_EQ(base::trimSpace(" \t text/html; charset=utf-8\r\n"), "text/html; charset=utf-8");
  EXPECT_EQ(base::trimSpace(" \t "), "");
  std::string hex;
  base::appendHex(hex, 0x3C);
  base::appendHex(hex, 0xAF, base::HexCase::lower);
  EXPECT_EQ(hex, "3Caf");
  EXPECT_EQ(base::hexValue('f'), 15);
  EXPECT_EQ(base::hexValue('G'), -1);
}

}  // namespace
}  // namespace zentavo::base
