// The JSON codec: whatever decodes must survive a round trip, so that a
// stored settings document reads back as what was stored. decode, encode,
// decode again, encode again: the two encodings are the same bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "json/decode.h"
#include "json/encode.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using zentavo::fuzz::check;
namespace json = zentavo::json;

// Deeply nested inputs encode to far more than they read (each line is
// indented by its depth); past this the round trip is not tried.
constexpr std::size_t kEncodeLimit = std::size_t{4} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // The one-field reader of the open-url body shares the decoder; it must
  // fail or succeed, never crash.
  (void)json::decodeTextField(text, "url");

  auto first = json::decode(text);
  if (!first) return 0;
  auto encoded = json::encode(*first, kEncodeLimit);
  if (!encoded) return 0;
  auto second = json::decode(*encoded);
  check(second.has_value(), "an encoding decodes", text);
  auto again = json::encode(*second, kEncodeLimit);
  check(again.has_value(), "a decoded encoding encodes again", text);
  check(*again == *encoded, "encode(decode(encode(v))) == encode(v)", text);
  // The unlimited form writes the same bytes.
  check(json::encode(*second) == *encoded, "both encode() forms agree", text);
  return 0;
}
