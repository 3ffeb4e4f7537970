// The JSON encoder whose layout is the stored settings file's (see value.h
// for why it is our own).
#pragma once

#include <cstddef>
#include <string>

#include "base/error.h"
#include "json/value.h"

namespace zentavo::json {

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
base::Result<std::string> encode(const Value& value, std::size_t maxBytes);

}  // namespace zentavo::json
