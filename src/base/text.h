// Byte-level text helpers that the HTTP engine, the JSON codec, the
// services and the window shells share, each written once.
//
// Everything here is ASCII and locale-free: HTTP, URLs and JSON are defined
// on bytes, and std::tolower would follow the C locale.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zentavo::base {

// The value of a hexadecimal digit of either case, or -1.
int hexValue(char c);

enum class HexCase { upper, lower };

// Appends `byte` as two hexadecimal digits. Percent-encoding writes upper
// case, as RFC 3986 recommends; JSON's \u escapes are written in lower case.
void appendHex(std::string& out, unsigned char byte, HexCase letters = HexCase::upper);

// ASCII classes, whatever the C locale says.
inline bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isAsciiLower(char c) { return c >= 'a' && c <= 'z'; }
inline bool isAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }

// One or more ASCII digits and nothing else. The UTF-8 form is for file
// names, which the host compares as UTF-8.
bool isAsciiDigits(std::string_view text);
bool isAsciiDigits(std::u8string_view text);

// The white space of HTTP's fields and of JSON: space, tab, carriage return
// and line feed. (HTML's, which MIME sniffing skips, adds the form feed.)
inline constexpr std::string_view kAsciiSpace = " \t\r\n";
inline bool isAsciiSpace(char c) { return kAsciiSpace.find(c) != std::string_view::npos; }

char lowerAscii(char c);
std::string lowerAscii(std::string_view text);
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// `text` without white space (kAsciiSpace) at either end.
std::string_view trimSpace(std::string_view text);

enum class MalformedEscape {
  refuse,  // the whole text is invalid: percentDecode answers nullopt
  keep,    // the '%' stands for itself, as browsers read a path
};

// `text` with every %XX escape decoded.
std::optional<std::string> percentDecode(std::string_view text,
                                         MalformedEscape malformed = MalformedEscape::refuse);

// The length of the well-formed UTF-8 sequence that starts at text[i], 1 for
// an ASCII byte, or 0 when none starts there. Surrogates, overlong forms and
// code points beyond U+10FFFF are not well formed.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i);

bool isValidUtf8(std::string_view text);

// U+FFFD in UTF-8: what an invalid byte becomes where text must be valid.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// text[i] as a byte value, for comparing with 0x80 and the like.
inline unsigned char byteAt(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]);
}

// Walks the '/'-separated segments of a path in place: "/a/b/" yields "a",
// "b" and a last, empty "" for the trailing slash. One leading slash is
// skipped; other empty segments ("a//b") are yielded as they stand.
class PathSegments {
 public:
  explicit PathSegments(std::string_view path)
      : rest_(path.substr(path.starts_with('/') ? 1 : 0)) {}
  bool done() const { return done_; }
  std::string_view next();

 private:
  std::string_view rest_;
  bool done_ = false;
};

}  // namespace zentavo::base
