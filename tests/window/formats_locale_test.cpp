#include "window/formats_locale.h"

#include <gtest/gtest.h>

#include <string_view>

namespace zentavo::window {
namespace {

TEST(LanguageTagOf, PlainLanguagesAndTerritoriesOnly) {
  struct Case {
    std::string_view posix;
    std::string_view tag;
  };
  const Case cases[] = {
      {"de_DE.UTF-8", "de-DE"},
      {"en_GB.utf8", "en-GB"},
      {"ja_JP", "ja-JP"},
      {"fr", "fr"},
      {"ast_ES.UTF-8", "ast-ES"},
      {"es_419.UTF-8", "es-419"},
      {"de_DE@euro", "de-DE"},
      {"sr_RS.UTF-8@latin", "sr-RS"},
      {"C", ""},
      {"POSIX", ""},
      {"C.UTF-8", ""},
      {"", ""},
      {"de_de", ""},
      {"DE_DE", ""},
      {"e_DE", ""},
      {"deut_DE", ""},
      {"de_DEU", ""},
      {"de_D1", ""},
      {"de_", ""},
      {"de-DE", ""},
      {"en_US';alert(1)//", ""},
      {"/usr/lib/locale/x", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.posix);
    EXPECT_EQ(languageTagOf(c.posix), c.tag);
  }
}

TEST(FormatsLocaleFrom, TheFirstSetOfLcAllLcTimeAndLang) {
  struct Case {
    std::string_view lcAll, lcTime, lang, tag;
  };
  const Case cases[] = {
      {"", "de_DE.UTF-8", "en_US.UTF-8", "de-DE"},
      {"", "", "en_US.UTF-8", "en-US"},
      {"en_GB.UTF-8", "de_DE.UTF-8", "en_US.UTF-8", "en-GB"},
      {"", "C.UTF-8", "en_US.UTF-8", ""},  // C's formats, not the language's
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lcAll) + "|" + std::string(c.lcTime) + "|" + std::string(c.lang));
    EXPECT_EQ(formatsLocaleFrom(c.lcAll, c.lcTime, c.lang), c.tag);
  }
}

TEST(LanguageTagOfWindowsLocale, WithoutItsSortOrder) {
  struct Case {
    std::string_view name;
    std::string_view tag;
  };
  const Case cases[] = {
      {"en-US", "en-US"},
      {"de-DE_phoneb", "de-DE"},
      {"sr-Latn-RS", "sr-Latn-RS"},
      {"es-419", "es-419"},
      {"ja-JP", "ja-JP"},
      {"", ""},
      {"x", ""},
      {"en-", ""},
      {"en--US", ""},
      {"en-US'+alert(1)+'", ""},
      {"en-abcdefghi", ""},
      {"12-US", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(languageTagOfWindowsLocale(c.name), c.tag);
  }
}

TEST(FormatsLocaleScript, SaysAPlainTagOrNothing) {
  EXPECT_EQ(formatsLocaleScript("de-DE"), "window.zentavoFormats = 'de-DE';");
  EXPECT_EQ(formatsLocaleScript("sr-Latn-RS"), "window.zentavoFormats = 'sr-Latn-RS';");
  EXPECT_EQ(formatsLocaleScript(""), "");
  EXPECT_EQ(formatsLocaleScript("de';alert(1);'"), "");
  EXPECT_EQ(formatsLocaleScript("de DE"), "");
}

}  // namespace
}  // namespace zentavo::window
