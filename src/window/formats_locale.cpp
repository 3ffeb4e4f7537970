#include "window/formats_locale.h"

#include <algorithm>

#include "base/text.h"

namespace zentavo::window {

namespace {

// Whether `s` is not empty and every byte of it is of the class.
bool allOf(std::string_view s, bool (*inClass)(char)) {
  return !s.empty() && std::ranges::all_of(s, inClass);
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

std::string formatsLocaleScript(std::string_view tag) {
  if (tag.empty()) return "";
  return "window.zentavoFormats = '" + std::string(tag) + "';";
}

}  // namespace zentavo::window
