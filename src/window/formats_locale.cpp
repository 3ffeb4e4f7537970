#include "window/formats_locale.h"

#include <algorithm>

#include "base/text.h"

namespace zentavo::window {

namespace {

// Whether `s` is not empty and every byte of it is of the class.
bool allOf(std::string_view s, bool (*inClass)(char)) {
  return !s.empty() && std::ranges::all_of(s, inClass);
}

// A language, then subtags of one to eight letters or digits, hyphenated:
// what the page may be told, spliced into a script, must be no more.
bool isPlainTag(std::string_view tag) {
  std::size_t start = 0;
  for (int n = 0;; ++n) {
    const std::size_t end = std::min(tag.find('-', start), tag.size());
    const std::string_view part = tag.substr(start, end - start);
    const bool letters =
        allOf(part, [](char c) { return base::isAsciiLower(c) || base::isAsciiUpper(c); });
    const bool ok =
        n == 0 ? part.size() >= 2 && part.size() <= 3 && letters
               : part.size() <= 8 && allOf(part, [](char c) {
                   return base::isAsciiLower(c) || base::isAsciiUpper(c) || base::isAsciiDigit(c);
                 });
    if (!ok) return false;
    if (end == tag.size()) return true;
    start = end + 1;
  }
}

}  // namespace

std::string languageTagOf(std::string_view posixLocale) {
  // language[_territory][.codeset][@modifier]
  std::string_view name = posixLocale.substr(0, posixLocale.find_first_of(".@"));
  const std::size_t underscore = name.find('_');
  const std::string_view language = name.substr(0, underscore);
  const std::string_view territory =
      underscore == std::string_view::npos ? std::string_view{} : name.substr(underscore + 1);
  if (language.size() < 2 || language.size() > 3 || !allOf(language, base::isAsciiLower)) return "";
  if (underscore == std::string_view::npos) return std::string(language);
  const bool region = (territory.size() == 2 && allOf(territory, base::isAsciiUpper)) ||
                      (territory.size() == 3 && allOf(territory, base::isAsciiDigit));
  if (!region) return "";
  return std::string(language) + "-" + std::string(territory);
}

std::string formatsLocaleFrom(std::string_view lcAll, std::string_view lcTime,
                              std::string_view lang) {
  for (std::string_view name : {lcAll, lcTime, lang}) {
    if (!name.empty()) return languageTagOf(name);
  }
  return "";
}

std::string languageTagOfWindowsLocale(std::string_view name) {
  const std::string_view tag = name.substr(0, name.find('_'));
  return isPlainTag(tag) ? std::string(tag) : "";
}

std::string formatsLocaleScript(std::string_view tag) {
  if (!isPlainTag(tag)) return "";
  return "window.zentavoFormats = '" + std::string(tag) + "';";
}

}  // namespace zentavo::window
