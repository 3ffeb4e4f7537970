#include "json/decode.h"
#include "json/encode.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace zentavo::json {
namespace {

std::string reencode(std::string_view text) {
  auto value = decode(text);
  if (!value) return "error: " + value.error().message;
  return encode(*value);
}

std::string nestedArrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(JsonTest, LayoutSortsKeysAndIndentsByTwoSpaces) {
  EXPECT_EQ(reencode(R"({"b":1,"a":{"d":true,"c":[]}})"),
            "{\n"
            "  \"a\": {\n"
            "    \"c\": [],\n"
            "    \"d\": true\n"
            "  },\n"
            "  \"b\": 1\n"
            "}");
  EXPECT_EQ(reencode(R"( [1, [false, null, {}], "x"] )"),
            "[\n  1,\n  [\n    false,\n    null,\n    {}\n  ],\n  \"x\"\n]");
  EXPECT_EQ(reencode("{}"), "{}");
  EXPECT_EQ(reencode("null"), "null");
  // Byte order, not locale order: upper case before lower case, and
  // multi-byte UTF-8 after ASCII.
  EXPECT_EQ(reencode(R"({"é":1,"b":2,"B":3,"":4})"),
            "{\n  \"\": 4,\n  \"B\": 3,\n  \"b\": 2,\n  \"é\": 1\n}");
}

TEST(JsonTest, NumbersTakeTheShortestFormThatReadsBack) {
  struct Case {
    std::string_view input;
    std::string_view encoded;
  };
  const Case cases[] = {
      {"1.0", "1"},
      {"1e2", "100"},
      {"-0", "-0"},
      {"-0.0e5", "-0"},
      {"0.1", "0.1"},
      {"-1.5", "-1.5"},
      {"1e21", "1e+21"},
      {"999999999999999999999", "1e+21"},
      {"1e20", "100000000000000000000"},
      {"1e-7", "1e-7"},
      {"1.5e-10", "1.5e-10"},
      {"0.000001", "0.000001"},
      {"0.0000012345", "0.0000012345"},
      {"5e-324", "5e-324"},
      {"1.7976931348623157e308", "1.7976931348623157e+308"},
      {"-1.7976931348623157E+308", "-1.7976931348623157e+308"},
      {"9007199254740993", "9007199254740992"},
      {"123456789012345678", "123456789012345680"},
      // Above 2^53: the shortest digits padded with zeros, not the exact
      // binary value.
      {"1152921504606846976", "1152921504606847000"},
      {"12345678901234567890", "12345678901234567000"},
      {"9223372036854775807", "9223372036854776000"},
      {"123456789012345678901", "123456789012345680000"},
      {"-9223372036854775808", "-9223372036854776000"},
      {"123.456e-5", "0.00123456"},
      {"2.5e15", "2500000000000000"},
      // Below the smallest subnormal: rounds to zero, keeping the sign.
      {"1e-400", "0"},
      {"-2e-324", "-0"},
      {"0e999999999999999999", "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reencode(c.input), c.encoded) << c.input;
  }
}

TEST(JsonTest, StringsAreEscapedHtmlSafe) {
  struct Case {
    std::string_view input;  // a JSON string literal
    std::string_view encoded;
  };
  const Case cases[] = {
      {R"("<b>&")", R"("\u003cb\u003e\u0026")"},
      {R"("a\"b\\c\/d")", R"("a\"b\\c/d")"},
      {R"("\b\f\n\r\t")", R"("\b\f\n\r\t")"},
      {R"("\u0000\u0001\u001f\u0007")", R"("\u0000\u0001\u001f\u0007")"},
      {R"("\u007f")", "\"\x7f\""},
      {R"("\u2028\u2029")", R"("\u2028\u2029")"},
      {"\"\xE2\x80\xA8\"", R"("\u2028")"},
      {R"("\u00e9\u20ac\ud83d\ude00")", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
      {"\"caf\xC3\xA9 \xF0\x9F\x98\x80\"", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
      {R"("\u003C")", R"("\u003c")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reencode(c.input), c.encoded) << c.input;
  }
  // The same rules apply to keys.
  EXPECT_EQ(reencode(R"({"<\n>":0})"), "{\n  \"\\u003c\\n\\u003e\": 0\n}");
}

TEST(JsonTest, InvalidUtf8AndLoneSurrogatesBecomeReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string_view input;  // a JSON string literal
    std::string text;        // the decoded text
  };
  const Case cases[] = {
      {"\"a\xFF" "b\"", "a" + fffd + "b"},
      {"\"\xC0\xAF\"", fffd + fffd},                  // overlong '/'
      {"\"\xED\xA0\x80\"", fffd + fffd + fffd},       // a surrogate written as UTF-8
      {"\"\xF4\x90\x80\x80\"", fffd + fffd + fffd + fffd},  // beyond U+10FFFF
      {"\"\xE2\x82\"", fffd + fffd},                  // truncated sequence
      {"\"\x80\"", fffd},                             // lone continuation byte
      {R"("\ud800")", fffd},
      {R"("\udc00x")", fffd + "x"},
      {R"("\ud800\u0041")", fffd + "A"},
      {R"("\ud800\ud800\udc00")", fffd + "\xF0\x90\x80\x80"},
      {R"("\ude00\ud83d")", fffd + fffd},
  };
  for (const Case& c : cases) {
    auto value = decode(c.input);
    ASSERT_TRUE(value.has_value()) << c.input;
    EXPECT_EQ(value->asString(), c.text) << c.input;
    // Stored as the character itself.
    EXPECT_EQ(encode(*value), "\"" + c.text + "\"") << c.input;
  }
}

TEST(JsonTest, DuplicatedKeysKeepTheLastValue) {
  EXPECT_EQ(reencode(R"({"k":"a","k":"b"})"), "{\n  \"k\": \"b\"\n}");
  EXPECT_EQ(reencode(R"({"k":{"x":1},"j":0,"k":[2]})"),
            "{\n  \"j\": 0,\n  \"k\": [\n    2\n  ]\n}");
  // An escaped spelling names the same key.
  EXPECT_EQ(reencode(R"({"k":1,"\u006b":2})"), "{\n  \"k\": 2\n}");
}

TEST(JsonTest, RefusesWhatIsNotExactlyOneValue) {
  const std::string_view refused[] = {
      "", " \t\r\n", "{} x", "{}{}", "[1,]", "[1 2]", "{\"a\":1,}", "{\"a\"}", "{\"a\" 1}",
      "{a:1}", "{1:2}", "['a']", "nul", "True", "NaN", "Infinity", "-Infinity", "+1", ".5",
      "1.", "01", "-", "1e", "1e+", "0x10", "1e400", "-1e400", "\"abc", "\"a\nb\"",
      "\"\x01\"", "\"\\x\"", "\"\\u12\"", "\"\\u12G4\"", "[", "]", "{", "[}", "{]", "\xEF\xBB\xBF{}",
      "/* c */ {}",
  };
  for (std::string_view text : refused) {
    EXPECT_FALSE(decode(text).has_value()) << '"' << text << '"';
  }
  // White space around the value is fine.
  EXPECT_TRUE(decode(" \r\n\t{ \"a\" : [ 1 , 2 ] }\r\n ").has_value());
}

TEST(JsonTest, NestingIsLimitedTo10000LevelsWithoutDeepRecursion) {
  // 10,000 levels are taken and given back; one more is refused. The
  // decoder, the encoder and the destructor all walk the tree with their
  // own stacks, so this runs on any thread, under sanitizers as well.
  auto deepest = decode(nestedArrays(kMaxDepth));
  ASSERT_TRUE(deepest.has_value());
  EXPECT_FALSE(decode(nestedArrays(kMaxDepth + 1)).has_value());

  std::string objects;
  for (std::size_t i = 0; i < kMaxDepth; ++i) objects += "{\"a\":";
  objects += "null";
  objects += std::string(kMaxDepth, '}');
  EXPECT_TRUE(decode(objects).has_value());
  EXPECT_FALSE(decode("[" + objects + "]").has_value());
  // Far deeper than allowed, within a 64 KiB body: refused, not a crash.
  EXPECT_FALSE(decode(nestedArrays(32768)).has_value());

  // Every level is indented by its depth: n levels encode to
  // 2 + 6(n-1) + 2(n-1)(n-2) bytes.
  const std::size_t n = kMaxDepth;
  const std::string encoded = encode(*deepest);
  EXPECT_EQ(encoded.size(), 2 + 6 * (n - 1) + 2 * (n - 1) * (n - 2));
  EXPECT_EQ(encoded.substr(0, 5), "[\n  [");
  EXPECT_EQ(encoded.substr(encoded.size() - 2), "\n]");
}

// A caller's own depth limit: the nesting is refused as too deep, at the
// limit and beyond the decoder's own, and told apart from syntax errors.
TEST(JsonTest, ACallersDepthLimitIsToldApartFromOtherRefusals) {
  struct Case {
    std::string text;
    std::size_t limit;
    bool taken;
    bool tooDeep;
  };
  const Case cases[] = {
      {nestedArrays(64), 64, true, false},
      {nestedArrays(65), 64, false, true},
      {"{\"a\":" + nestedArrays(63) + "}", 64, true, false},
      {"{\"a\":" + nestedArrays(64) + "}", 64, false, true},
      {nestedArrays(1000), 64, false, true},
      {nestedArrays(kMaxDepth + 1), 64, false, true},
      {nestedArrays(32768), kMaxDepth, false, true},
      // A limit above the decoder's own is the decoder's.
      {nestedArrays(kMaxDepth + 1), kMaxDepth * 2, false, true},
      {"[[1,]]", 64, false, false},
      {"[1e400]", 64, false, false},
      {std::string(65, '['), 64, false, true},
      {std::string(10, '['), 64, false, false},
  };
  for (const Case& c : cases) {
    const auto decoded = decode(c.text, c.limit);
    const std::string label = c.text.substr(0, 20) + "... (" + std::to_string(c.text.size()) +
                              " bytes), limit " + std::to_string(c.limit);
    EXPECT_EQ(decoded.has_value(), c.taken) << label;
    if (!decoded) {
      EXPECT_EQ(nestedTooDeeply(decoded.error()), c.tooDeep) << label;
    }
  }
  EXPECT_TRUE(nestedTooDeeply(decode(nestedArrays(kMaxDepth + 1)).error()));
  EXPECT_FALSE(nestedTooDeeply(decode("[").error()));
}

TEST(JsonTest, BoundedEncodingStopsAtItsLimit) {
  auto deep = decode(nestedArrays(kMaxDepth));
  ASSERT_TRUE(deep.has_value());
  EXPECT_FALSE(encode(*deep, 1 << 20).has_value());

  auto small = decode(R"({"a":[1,2]})");
  ASSERT_TRUE(small.has_value());
  const std::string full = encode(*small);
  EXPECT_EQ(encode(*small, full.size()).value_or("refused"), full);
  EXPECT_FALSE(encode(*small, full.size() - 1).has_value());
}

TEST(JsonTest, DecodeTextFieldPicksOneMemberWithoutRegardToAsciiCase) {
  struct Case {
    std::string_view body;
    std::string_view field;  // "!" when the body must be refused
  };
  const Case cases[] = {
      {R"({"url":"a"})", "a"},
      {R"({"URL":"a"})", "a"},
      {R"({"uRl":"a"})", "a"},
      {R"({"u\u0072l":"a"})", "a"},
      {R"({"url":"a","URL":"b"})", "b"},
      {R"({"url":"a","Url":null})", "a"},
      {R"({"url":null})", ""},
      {"null", ""},
      {" null ", ""},
      {"{}", ""},
      {R"({"link":"a"})", ""},
      {R"({"url ":"a","urls":"b","ur":"c"})", ""},
      // Other members are ignored whatever they hold, nested "url"s too.
      {R"({"x":[1,{"url":2}],"url":"a","y":{"url":true}})", "a"},
      {R"({"url":"a\u0000b"})", std::string_view("a\0b", 3)},
      {R"({"url":"https:\/\/x"})", "https://x"},
      {R"({"url":1})", "!"},
      {R"({"url":true})", "!"},
      {R"({"url":[]})", "!"},
      {R"({"url":{}})", "!"},
      {R"({"url":"a","URL":0})", "!"},
      {R"(["url","a"])", "!"},
      {R"("a")", "!"},
      {"1", "!"},
      {"true", "!"},
      {"", "!"},
      {"  ", "!"},
      {R"({"url":"a"} x)", "!"},
      {R"({"url":"a","x":[1,]})", "!"},
      {R"({"url":"a")", "!"},
  };
  for (const Case& c : cases) {
    auto field = decodeTextField(c.body, "url");
    if (c.field == "!") {
      EXPECT_FALSE(field.has_value()) << c.body;
    } else {
      ASSERT_TRUE(field.has_value()) << c.body << ": " << field.error().message;
      EXPECT_EQ(*field, c.field) << c.body;
    }
  }
  EXPECT_FALSE(decodeTextField("[" + nestedArrays(kMaxDepth) + "]", "url").has_value());
}

TEST(JsonTest, ValuesMoveWithoutCopyingAndCompareByContent) {
  Value::Object object;
  object["list"] = Value(Value::Array{Value(1), Value("two"), Value(nullptr)});
  Value value(std::move(object));
  Value moved(std::move(value));
  EXPECT_TRUE(value.isNull());
  EXPECT_EQ(moved, decode(R"({"list":[1,"two",null]})").value());
  moved = std::move(moved.asObject().at("list"));  // a child replaces its parent
  ASSERT_TRUE(moved.isArray());
  EXPECT_EQ(moved.asArray().size(), 3u);
  EXPECT_EQ(encode(Value(std::numeric_limits<double>::infinity())), "null");
}

}  // namespace
}  // namespace zentavo::json
