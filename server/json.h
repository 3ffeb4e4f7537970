// The JSON codec of the settings document and of the service request bodies.
//
// Written here rather than taken from a library because the stored bytes are
// part of the page's contract and no JSON library packaged by Debian writes
// them: keys sorted by their UTF-8 bytes, HTML-safe escaping (<, >, & and
// U+2028/U+2029 as \u escapes), numbers in the shortest round-trip form with
// the exponent written only outside [1e-6, 1e21), invalid UTF-8 read as
// U+FFFD, and a hard nesting limit that is enforced without recursion.
//
// No function here recurses on the machine stack, not even the destructor of
// a deeply nested Value: request bodies come from the page, and connection
// threads have small stacks (about 1 MiB on Windows).
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/error.h"

namespace zentavo::json {

// Objects and arrays nested deeper than this are refused by the decoder.
inline constexpr std::size_t kMaxDepth = 10000;

class Value {
 public:
  using Array = std::vector<Value>;
  // std::less<std::string> compares as unsigned bytes, which is the UTF-8
  // byte order in which objects are encoded.
  using Object = std::map<std::string, Value, std::less<>>;
  using Data = std::variant<std::nullptr_t, bool, double, std::string, Array, Object>;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : data_(b) {}
  Value(double d) : data_(d) {}
  Value(int i) : data_(static_cast<double>(i)) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(std::string_view s) : data_(std::string(s)) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(Array a) : data_(std::move(a)) {}
  Value(Object o) : data_(std::move(o)) {}

  // Copying recurses over the tree; values from the decoder are meant to be
  // moved, which does not.
  Value(const Value&) = default;
  Value& operator=(const Value&) = default;
  // A moved-from value is null.
  Value(Value&& other) noexcept;
  Value& operator=(Value&& other) noexcept;
  // Iterative, so that destroying a value nested 10,000 deep needs no more
  // stack than destroying a flat one.
  ~Value();

  bool isNull() const { return std::holds_alternative<std::nullptr_t>(data_); }
  bool isBool() const { return std::holds_alternative<bool>(data_); }
  bool isNumber() const { return std::holds_alternative<double>(data_); }
  bool isString() const { return std::holds_alternative<std::string>(data_); }
  bool isArray() const { return std::holds_alternative<Array>(data_); }
  bool isObject() const { return std::holds_alternative<Object>(data_); }

  // Each accessor requires the matching kind.
  bool asBool() const { return std::get<bool>(data_); }
  double asNumber() const { return std::get<double>(data_); }
  const std::string& asString() const { return std::get<std::string>(data_); }
  const Array& asArray() const { return std::get<Array>(data_); }
  Array& asArray() { return std::get<Array>(data_); }
  const Object& asObject() const { return std::get<Object>(data_); }
  Object& asObject() { return std::get<Object>(data_); }

  const Data& data() const { return data_; }
  Data& data() { return data_; }

  // Structural equality (recursive: meant for tests and small values).
  friend bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

 private:
  Data data_;
};

// Decodes exactly one JSON value (RFC 8259) surrounded by nothing but white
// space (space, tab, line feed, carriage return).
// - Objects keep the last value of a key named twice.
// - Numbers are read into the correctly rounded double; one whose magnitude
//   is beyond the largest double is refused (one below the smallest
//   subnormal reads as zero).
// - Invalid UTF-8 in strings, and \u escapes of unpaired surrogates, become
//   U+FFFD (one per invalid byte). Unescaped control characters are refused.
// - Nesting deeper than kMaxDepth objects and arrays is refused.
// The error's message says what was wrong and where; callers that answer
// the page use their own fixed text.
Result<Value> decode(std::string_view text);

// Encodes `value` with an indent of two spaces per level and no prefix:
// members as `"key": value`, one per line, sorted by key bytes; `{}` and
// `[]` for empty containers; no line feed after the last character.
// Strings: `"` and `\` escaped; \b \f \n \r \t; other characters below
// U+0020 as \u00xx (lower-case hex); <, >, & as \u003c, \u003e, \u0026;
// U+2028 and U+2029 as \u2028 and \u2029; everything else, / and U+007F
// included, as its UTF-8 bytes (invalid bytes as U+FFFD).
// Numbers: the shortest form that reads back to the same double, without an
// exponent when the magnitude is 0 or within [1e-6, 1e21), otherwise as
// mantissa, "e", a sign and the exponent without leading zeros (1e+21,
// 1e-7). Non-finite numbers, which the decoder never produces, are written
// as null, as JavaScript's JSON.stringify does.
std::string encode(const Value& value);

// As encode(), but fails instead of producing more than `maxBytes`. The
// layout indents every line by its depth, so a small deeply nested input
// can encode to far more bytes than it had (10,000 nested arrays: about
// 200 MB from 20 kB).
Result<std::string> encode(const Value& value, std::size_t maxBytes);

// Decodes `body` as one JSON value that must be an object or null, and
// picks one text field out of it, matching member names to `fieldName`
// without regard to ASCII case.
// - Of several matching members, the last one whose value is text wins; a
//   matching member whose value is null changes nothing.
// - A matching member whose value is a number, boolean, array or object is
//   an error, and so is any top-level value other than an object or null.
// - Members with other names are ignored, whatever their (valid) values.
// - A body of null, or an object without a matching text member, yields "".
// Syntax rules and limits are those of decode().
Result<std::string> decodeTextField(std::string_view body, std::string_view fieldName);

}  // namespace zentavo::json
