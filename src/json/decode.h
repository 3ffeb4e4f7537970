// The strict JSON decoder (RFC 8259) of the settings document and of the
// service request bodies (see value.h for why it is our own).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"
#include "json/value.h"

namespace zentavo::json {

// Objects and arrays nested deeper than this are refused by the decoder.
inline constexpr std::size_t kMaxDepth = 10000;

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
base::Result<Value> decode(std::string_view text);

// As decode(), with nesting deeper than `maxDepth` (kMaxDepth at most)
// refused.
base::Result<Value> decode(std::string_view text, std::size_t maxDepth);

// Whether decoding failed on nesting too deep, rather than on the text's
// syntax or a number out of range.
bool nestedTooDeeply(const base::Error& error);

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
base::Result<std::string> decodeTextField(std::string_view body, std::string_view fieldName);

}  // namespace zentavo::json
