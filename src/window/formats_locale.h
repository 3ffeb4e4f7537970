// The locale of the user's formats (dates, the 12- or 24-hour clock), as the
// page's Intl takes it. The web engines give the page the user's language,
// which may differ: on Linux the formats are LC_TIME's, not LANG's; on
// Windows they are the regional format's, not the display language's. Each
// shell tells the page the formats locale through a page script.
#pragma once

#include <string>
#include <string_view>

namespace zentavo::window {

// The BCP 47 tag of a POSIX locale name: "de_DE.UTF-8" is "de-DE", "ja_JP"
// "ja-JP", "fr" "fr". Empty for "C", "POSIX", "C.UTF-8", an empty name, and
// anything that is not a plain language with an optional territory, so that
// what reaches the page is only ever letters, digits and one hyphen.
std::string languageTagOf(std::string_view posixLocale);

// The formats locale from the environment's LC_ALL, LC_TIME and LANG, the
// first that is set and not empty deciding, as POSIX orders them; its tag,
// or empty when it has none.
std::string formatsLocaleFrom(std::string_view lcAll, std::string_view lcTime,
                              std::string_view lang);

// The tag of a Windows locale name (GetUserDefaultLocaleName's): "de-DE",
// "sr-Latn-RS", "de-DE_phoneb" without its sort order; empty for the
// invariant locale's "" and anything that is no plain language tag.
std::string languageTagOfWindowsLocale(std::string_view name);

// The page script that gives the page the formats locale as
// window.zentavoFormats; empty when `tag` is not a plain language tag
// (letters and digits in subtags of one to eight, the first a language).
std::string formatsLocaleScript(std::string_view tag);

}  // namespace zentavo::window
