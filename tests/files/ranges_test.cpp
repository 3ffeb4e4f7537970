/*
 * Checks range and conditional requests on two levels. The first tests give plain values to the
 * date parser, the range parser and the evaluation of conditions; the FileRanges tests then send
 * requests through staticFileHandler and look at status, headers and body. Dates made by
 * formatHttpDate feed the later tests, so the round trip between formatting and parsing underlies
 * them. The fixture writes its files once for the suite and keeps the modification time read back
 * from disk, from which the conditional requests are built.
 */
#include "files/ranges.h"

#include <gtest/gtest.h>

#include "os/file.h"
#include "http/date.h"
#include "files/static_files.h"
#include "tests/support/handler_calls.h"
#include "tests/support/temp_folder.h"

namespace zentavo::files {
namespace {

using testing::bodyOf;
using testing::headerOf;
using testing::makeRequest;

TEST(HttpDate, ParsesTheThreeFormsAndNothingElse) {
  constexpr std::int64_t kNov6 = 784111777;  // 1994-11-06 08:49:37 UTC
  struct Case {
    std::string_view text;
    // Failure needs an optional because 0 and -1 are real results here: the epoch and the second
    // before it.
    std::optional<std::int64_t> seconds;
  };
  // The asctime form pads a one-digit day with a second space, so "Nov  6" parses and "Nov 6" does
  // not; 16 November lies ten days later, hence 10 * 86400. Days are checked against the month and
  // the leap year: 29 February exists in 2000 but not in 1900, a century year not divisible by
  // 400. A seconds value of 60 is refused too, so leap seconds have no representation.
  const Case cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", kNov6},
      {"Sunday, 06-Nov-94 08:49:37 GMT", kNov6},
      {"Sun Nov  6 08:49:37 1994", kNov6},
      {"Sun Nov 16 08:49:37 1994", kNov6 + 10 * 86400},
      {"  Sun, 06 Nov 1994 08:49:37 GMT ", kNov6},
      {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
      {"Wed, 31 Dec 1969 23:59:59 GMT", -1},
      {"Tue, 29 Feb 2000 12:00:00 GMT", 951825600},
      {"Saturday, 01-Jan-00 00:00:00 GMT", 946684800},  // two-digit years below 70 are 20xx
      {"Fri, 31 Dec 9999 23:59:59 GMT", 253402300799},
      {"sun, 06 nov 1994 08:49:37 GMT", kNov6},
      // Malformed or impossible.
      {"", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
      {"Sun, 6 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 94 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Foo 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 31 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Mon, 29 Feb 1900 00:00:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:60:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:60 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 GMTx", std::nullopt},
      {"Sunday, 06-Nov-1994 08:49:37 GMT", std::nullopt},
      {"Sun Nov 6 08:49:37 1994", std::nullopt},
      {"784111777", std::nullopt},
      {"\"etag\"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseHttpDate(c.text), c.seconds) << c.text;
}

TEST(HttpDate, ReadsBackWhatIsSent) {
  // The values sit on edges of the calendar: 951825600 is noon on 29 February 2000, 1709251199 the
  // last second of 29 February 2024, 4102444800 the start of 2100, and -86401 the last second of
  // 30 December 1969.
  for (const std::int64_t seconds :
       {std::int64_t{0}, std::int64_t{1}, std::int64_t{784111777}, std::int64_t{951825600},
        std::int64_t{1709251199}, std::int64_t{4102444800}, std::int64_t{-86401}}) {
    EXPECT_EQ(parseHttpDate(http::formatHttpDate(seconds)), seconds) << http::formatHttpDate(seconds);
  }
}

TEST(RangeHeader, ParsesByteRangesAgainstTheSize) {
  using Kind = RangeRequest::Kind;
  struct Case {
    std::string_view value;
    // The size is an input because open-ended and suffix ranges resolve against it: "-10" of 100
    // bytes starts at 90. With size 0 the header is ignored rather than found unsatisfiable.
    std::uint64_t size;
    // Here whole means that the header is ignored, unsatisfiable that it is well formed but no
    // range overlaps the file, and invalid that it cannot be parsed.
    Kind kind;
    // A pair holds offset and length, not first and last byte: "95-200" of 100 bytes becomes {95,
    // 5}, cut off at the end of the file.
    std::vector<ByteRange> ranges;
  };
  // A number too large for 64 bits is not a syntax error: as an end it is clamped to the size, as
  // a start it lies past the file. A range that misses is dropped, but one malformed element
  // spoils the whole header. The sum of the lengths may reach the size but not pass it:
  // "0-50,0-49" asks for 51 + 50 = 101 of 100 bytes and gives the whole file, while "0-49,-50"
  // asks for exactly 100 and stays partial.
  const Case cases[] = {
      {"bytes=0-9", 100, Kind::partial, {{0, 10}}},
      {"bytes=90-", 100, Kind::partial, {{90, 10}}},
      {"bytes=-10", 100, Kind::partial, {{90, 10}}},
      {"bytes=-500", 100, Kind::partial, {{0, 100}}},
      {"bytes=95-200", 100, Kind::partial, {{95, 5}}},
      {"bytes=0-0,-1", 100, Kind::partial, {{0, 1}, {99, 1}}},
      {"Bytes = 1-2", 100, Kind::whole, {}},  // no space around "=" in a unit
      {"BYTES=1-2 , 5-6", 100, Kind::partial, {{1, 2}, {5, 2}}},
      {"bytes=1-2,,", 100, Kind::partial, {{1, 2}}},
      {"bytes=0-99999999999999999999999", 100, Kind::partial, {{0, 100}}},
      // Some ranges fit, the others are dropped.
      {"bytes=200-300,0-1", 100, Kind::partial, {{0, 2}}},
      // Nothing overlaps the file.
      {"bytes=100-", 100, Kind::unsatisfiable, {}},
      {"bytes=100-200,300-400", 100, Kind::unsatisfiable, {}},
      {"bytes=-0", 100, Kind::unsatisfiable, {}},
      {"bytes=99999999999999999999999-", 100, Kind::unsatisfiable, {}},
      // Malformed.
      {"bytes=5-4", 100, Kind::invalid, {}},
      {"bytes=abc", 100, Kind::invalid, {}},
      {"bytes=1-2,x", 100, Kind::invalid, {}},
      {"bytes=", 100, Kind::invalid, {}},
      {"bytes=+1-2", 100, Kind::invalid, {}},
      {"bytes=1--2", 100, Kind::invalid, {}},
      {"bytes=--1", 100, Kind::invalid, {}},
      {"bytes=0x10-", 100, Kind::invalid, {}},
      {"0-9", 100, Kind::invalid, {}},
      // Ignored: other units, empty files, more bytes asked than there are.
      {"items=0-9", 100, Kind::whole, {}},
      {"bytes=0-9", 0, Kind::whole, {}},
      {"bytes=-5", 0, Kind::whole, {}},
      {"bytes=0-60,40-99", 100, Kind::whole, {}},
      {"bytes=0-,0-", 100, Kind::whole, {}},
      {"bytes=0-50,0-49", 100, Kind::whole, {}},
      {"bytes=0-49,-50", 100, Kind::partial, {{0, 50}, {50, 50}}},
  };
  for (const Case& c : cases) {
    // The size belongs in the trace because "bytes=0-9" occurs with two sizes and two different
    // results.
    SCOPED_TRACE(std::string(c.value) + " of " + std::to_string(c.size));
    const RangeRequest parsed = parseRange(c.value, c.size);
    EXPECT_EQ(parsed.kind, c.kind);
    // Compared for the other kinds as well, so those must return an empty list and no leftovers of
    // ranges already parsed.
    EXPECT_EQ(parsed.ranges, c.ranges);
  }
}

// If-Match is weighed before If-Unmodified-Since, and If-None-Match before If-Modified-Since. The
// "beats" rows pair a header with a date that alone would give the opposite result, so they break
// if the weaker header is still consulted.
TEST(Conditions, FollowTheOrderOfHttp) {
  // This is 2023-11-14 22:13:20 UTC, the time spelled out in the asctime row below. HTTP dates
  // count whole seconds, so one second either way is the smallest difference a header can express.
  constexpr std::int64_t kModified = 1700000000;
  const std::string at = http::formatHttpDate(kModified);
  const std::string before = http::formatHttpDate(kModified - 1);
  const std::string after = http::formatHttpDate(kModified + 1);
  using P = Precondition;
  struct Case {
    std::string_view name;
    // The method decides what a matching If-None-Match means: notModified for GET and HEAD, failed
    // for POST. If-Modified-Since has no effect on POST.
    http::Verb method;
    std::vector<std::pair<http::Field, std::string>> headers;
    // Zero stands for an unknown time. The If-Unmodified-Since and If-Modified-Since checks are
    // then skipped, while an If-Range date cannot be confirmed and so rules out a range.
    std::int64_t modified;
    P result;
    // Compared only when the result is proceed; in the other rows the false is a filler.
    bool rangeAllowed;
  };
  // The function is given no entity tag of the file, so a listed tag never matches: If-Match
  // fails, If-None-Match proceeds, and If-Range denies the range. If-Range also wants the exact
  // date: one second later denies the range, whereas the same date in If-Modified-Since still
  // counts as not modified.
  const Case cases[] = {
      {"none", http::Verb::get, {}, kModified, P::proceed, true},
      {"none, POST", http::Verb::post, {}, kModified, P::proceed, false},
      {"If-Match *", http::Verb::get, {{http::Field::if_match, "*"}}, kModified, P::proceed, true},
      {"If-Match tag", http::Verb::get, {{http::Field::if_match, "\"a\", \"b\""}}, kModified, P::failed, false},
      {"If-Match beats IUS", http::Verb::get,
       {{http::Field::if_match, "*"}, {http::Field::if_unmodified_since, before}}, kModified, P::proceed, true},
      {"IUS same", http::Verb::get, {{http::Field::if_unmodified_since, at}}, kModified, P::proceed, true},
      {"IUS earlier", http::Verb::put, {{http::Field::if_unmodified_since, before}}, kModified, P::failed, false},
      {"IUS bad date", http::Verb::get, {{http::Field::if_unmodified_since, "yesterday"}}, kModified, P::proceed, true},
      {"IUS unknown time", http::Verb::get, {{http::Field::if_unmodified_since, before}}, 0, P::proceed, true},
      {"INM *", http::Verb::get, {{http::Field::if_none_match, "*"}}, kModified, P::notModified, false},
      {"INM * HEAD", http::Verb::head, {{http::Field::if_none_match, "*"}}, kModified, P::notModified, false},
      {"INM * POST", http::Verb::post, {{http::Field::if_none_match, "*"}}, kModified, P::failed, false},
      {"INM tag", http::Verb::get, {{http::Field::if_none_match, "\"x\""}}, kModified, P::proceed, true},
      {"INM beats IMS", http::Verb::get,
       {{http::Field::if_none_match, "\"x\""}, {http::Field::if_modified_since, at}}, kModified, P::proceed, true},
      {"IMS same", http::Verb::get, {{http::Field::if_modified_since, at}}, kModified, P::notModified, false},
      {"IMS later", http::Verb::head, {{http::Field::if_modified_since, after}}, kModified, P::notModified, false},
      {"IMS earlier", http::Verb::get, {{http::Field::if_modified_since, before}}, kModified, P::proceed, true},
      {"IMS POST", http::Verb::post, {{http::Field::if_modified_since, at}}, kModified, P::proceed, false},
      {"IMS unknown time", http::Verb::get, {{http::Field::if_modified_since, at}}, 0, P::proceed, true},
      {"IMS asctime", http::Verb::get, {{http::Field::if_modified_since, "Tue Nov 14 22:13:20 2023"}}, kModified,
       P::notModified, false},
      {"If-Range date", http::Verb::get, {{http::Field::if_range, at}}, kModified, P::proceed, true},
      {"If-Range other date", http::Verb::get, {{http::Field::if_range, after}}, kModified, P::proceed, false},
      {"If-Range tag", http::Verb::get, {{http::Field::if_range, "\"v1\""}}, kModified, P::proceed, false},
      {"If-Range weak tag", http::Verb::get, {{http::Field::if_range, "W/\"v1\""}}, kModified, P::proceed, false},
      {"If-Range unknown time", http::Verb::get, {{http::Field::if_range, at}}, 0, P::proceed, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    http::Fields headers;
    for (const auto& [field, value] : c.headers) headers.set(field, value);
    const ConditionalOutcome outcome = evaluateConditions(c.method, headers, c.modified);
    EXPECT_EQ(outcome.result, c.result);
    if (outcome.result == P::proceed) {
      EXPECT_EQ(outcome.rangeAllowed, c.rangeAllowed);
    }
  }
}

// No letter repeats, so a body shows exactly which offsets were sent. The size is 26 and the last
// valid offset 25, which the expected Content-Range values rely on.
constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz";

class FileRanges : public ::testing::Test {
 protected:
  // GoogleTest runs this once, before the first test of the suite, so the tests share these files
  // and must not change them.
  static void SetUpTestSuite() {
    root_ = new testing::TempFolder();
    root_->write(u8"alpha.css", kAlphabet);
    root_->write(u8"empty.css", "");
    // The time comes from the file after it was written, not from the clock, so that it can equal
    // the Last-Modified value to the second.
    auto file = os::File::open(root_->path() / "alpha.css");
    modified_ = (*file)->info().modifiedSeconds;
  }
  static void TearDownTestSuite() {
    delete root_;
    root_ = nullptr;
  }

  // Builds a fresh handler and request for each call. Both are gone when the response is returned,
  // so tests read a body that has outlived them.
  static http::Response get(std::vector<std::pair<http::Field, std::string>> headers,
                      std::string_view method = "GET", std::string_view target = "/alpha.css") {
    http::Request request = makeRequest(method, target);
    for (const auto& [field, value] : headers) request.headers.set(field, value);
    return staticFileHandler(root_->path())(request);
  }

  // Static because GoogleTest makes a new fixture object for each test, while the folder and the
  // time must last for the whole suite.
  static testing::TempFolder* root_;
  static std::int64_t modified_;
};

testing::TempFolder* FileRanges::root_ = nullptr;
std::int64_t FileRanges::modified_ = 0;

TEST_F(FileRanges, AnswersOneRangeWithItsBytes) {
  struct Case {
    std::string_view range;
    // Unlike ByteRange, this header names the first and last byte, both inclusive: "-3" of 26
    // bytes starts at 26 - 3 = 23 and ends at 25.
    std::string_view contentRange;
    std::string_view body;
  };
  const Case cases[] = {
      {"bytes=0-9", "bytes 0-9/26", "abcdefghij"},
      {"bytes=-3", "bytes 23-25/26", "xyz"},
      {"bytes=20-", "bytes 20-25/26", "uvwxyz"},
      {"bytes=25-1000", "bytes 25-25/26", "z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    // HEAD must match GET in status and headers, and at this level the handler's response still
    // carries the body for both.
    for (const std::string_view method : {"GET", "HEAD"}) {
      const http::Response response = get({{http::Field::range, std::string(c.range)}}, method);
      EXPECT_EQ(response.status, http::Status::partial_content);
      EXPECT_EQ(headerOf(response, http::Field::content_range), c.contentRange);
      EXPECT_EQ(headerOf(response, http::Field::content_type), "text/css; charset=utf-8");
      EXPECT_EQ(headerOf(response, http::Field::accept_ranges), "bytes");
      EXPECT_EQ(bodyOf(response), c.body);
    }
  }
}

TEST_F(FileRanges, AnswersSeveralRangesAsMultipart) {
  const http::Response response = get({{http::Field::range, "bytes=0-1, 24-"}});
  ASSERT_EQ(response.status, http::Status::partial_content);
  // With several ranges the position is stated inside each part, so the reply as a whole has no
  // Content-Range.
  EXPECT_EQ(headerOf(response, http::Field::content_range), "<none>");
  const std::string type = headerOf(response, http::Field::content_type);
  constexpr std::string_view kPrefix = "multipart/byteranges; boundary=";
  // Has to stop the test on failure, since substr below throws if the type is shorter than the
  // prefix.
  ASSERT_TRUE(type.starts_with(kPrefix)) << type;
  const std::string boundary = type.substr(kPrefix.size());
  EXPECT_EQ(boundary.size(), 32u);
  EXPECT_EQ(boundary.find_first_not_of("0123456789abcdef"), std::string::npos);
  // Each part opens with the delimiter and its own two headers, then a blank line and the bytes.
  // The line break after the bytes belongs to the next delimiter, and the closing one ends in two
  // more dashes. The open range "24-" is written out as 24-25.
  const std::string expected = "--" + boundary +
                               "\r\nContent-Type: text/css; charset=utf-8"
                               "\r\nContent-Range: bytes 0-1/26\r\n\r\nab\r\n--" +
                               boundary +
                               "\r\nContent-Type: text/css; charset=utf-8"
                               "\r\nContent-Range: bytes 24-25/26\r\n\r\nyz\r\n--" +
                               boundary + "--\r\n";
  EXPECT_EQ(bodyOf(response), expected);
  // The file's bytes are never copied into the reply: its parts are spans
  // of the file, or of the bytes that the file cache holds.
  std::size_t slices = 0;
  // Only the pieces with file bytes are counted, one for each range; the delimiters and part
  // headers must be held in some other kind of part.
  for (const auto& part : response.body) {
    slices += std::holds_alternative<http::FileSlice>(part) ||
                      std::holds_alternative<http::SharedSpan>(part)
                  ? 1u
                  : 0u;
  }
  EXPECT_EQ(slices, 2u);
  // Each reply draws its own boundary.
  EXPECT_NE(headerOf(get({{http::Field::range, "bytes=0-1,3-4"}}), http::Field::content_type), type);
}

TEST_F(FileRanges, RefusesRangesThatMissOrAreMalformed) {
  struct Case {
    std::string_view range;
    std::string_view body;
  };
  // Offset 26 is the first one past the end, and "-0" asks for the last zero bytes, so neither
  // overlaps the file. "9-3" ends before it starts and is malformed. The status is the same for
  // both causes; the text of the body tells them apart.
  const Case cases[] = {
      {"bytes=26-", "invalid range: failed to overlap\n"},
      {"bytes=-0", "invalid range: failed to overlap\n"},
      {"bytes=9-3", "invalid range\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    const http::Response response = get({{http::Field::range, std::string(c.range)}});
    EXPECT_EQ(response.status, http::Status::range_not_satisfiable);
    // The star takes the place of a range, and the number still tells the client the size to ask
    // within.
    EXPECT_EQ(headerOf(response, http::Field::content_range), "bytes */26");
    EXPECT_EQ(headerOf(response, http::Field::content_type), "text/plain; charset=utf-8");
    EXPECT_EQ(headerOf(response, http::fieldname::xContentTypeOptions), "nosniff");
    EXPECT_EQ(bodyOf(response), c.body);
  }
}

TEST_F(FileRanges, SendsTheWholeFileWhenRangesDoNotApply) {
  const std::string at = http::formatHttpDate(modified_);
  const std::string later = http::formatHttpDate(modified_ + 10);
  struct Case {
    std::string_view name;
    std::string_view method;
    std::vector<std::pair<http::Field, std::string>> headers;
    // The default lets the rows about alpha.css leave out the target; only the empty file names
    // its own.
    std::string_view target = "/alpha.css";
  };
  // The first row asks for 21 + 21 = 42 bytes and the second for 4 * 26 = 104, both more than the
  // 26 there are, so one plain copy is sent instead.
  const Case cases[] = {
      {"overlapping ranges larger than the file", "GET",
       {{http::Field::range, "bytes=0-20,5-25"}}},
      {"many copies of the file", "GET", {{http::Field::range, "bytes=0-,0-,0-,0-"}}},
      {"another unit", "GET", {{http::Field::range, "lines=1-2"}}},
      {"If-Range of another time", "GET", {{http::Field::range, "bytes=0-1"}, {http::Field::if_range, later}}},
      {"If-Range with a tag", "GET", {{http::Field::range, "bytes=0-1"}, {http::Field::if_range, "\"t\""}}},
      {"a method without ranges", "POST", {{http::Field::range, "bytes=0-1"}}},
      {"an empty file", "GET", {{http::Field::range, "bytes=0-1"}}, "/empty.css"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const http::Response response = get(c.headers, c.method, c.target);
    EXPECT_EQ(response.status, http::Status::ok);
    EXPECT_EQ(headerOf(response, http::Field::content_range), "<none>");
    EXPECT_EQ(bodyOf(response), c.target == "/alpha.css" ? kAlphabet : "");
  }
  // The counterpart to the If-Range rows: with the file's exact time the same range is honoured,
  // so it was the validator that turned those into full replies.
  const http::Response matching = get({{http::Field::range, "bytes=0-1"}, {http::Field::if_range, at}});
  EXPECT_EQ(matching.status, http::Status::partial_content);
  EXPECT_EQ(bodyOf(matching), "ab");
}

TEST_F(FileRanges, AnswersConditionalRequests) {
  const std::string at = http::formatHttpDate(modified_);
  const std::string before = http::formatHttpDate(modified_ - 1);
  struct Case {
    std::string_view name;
    std::string_view method;
    std::vector<std::pair<http::Field, std::string>> headers;
    unsigned status;
  };
  // The last row joins a condition that holds with a range, to show that passing the condition
  // leads on to the range and gives 206 instead of 200.
  const Case cases[] = {
      {"not modified since", "GET", {{http::Field::if_modified_since, at}}, 304},
      {"not modified, HEAD", "HEAD", {{http::Field::if_modified_since, at}}, 304},
      {"modified since", "GET", {{http::Field::if_modified_since, before}}, 200},
      {"If-None-Match *", "GET", {{http::Field::if_none_match, "*"}}, 304},
      {"If-None-Match * on POST", "POST", {{http::Field::if_none_match, "*"}}, 412},
      {"If-Match without a tag", "GET", {{http::Field::if_match, "\"abc\""}}, 412},
      {"If-Match *", "GET", {{http::Field::if_match, "*"}}, 200},
      {"modified after", "GET", {{http::Field::if_unmodified_since, before}}, 412},
      {"unmodified", "GET", {{http::Field::if_unmodified_since, at}, {http::Field::range, "bytes=0-0"}}, 206},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const http::Response response = get(c.headers, c.method);
    EXPECT_EQ(static_cast<unsigned>(response.status), c.status);
    // Expected for every status in the table, so the header has to be set on the 304 and 412
    // replies too.
    EXPECT_EQ(headerOf(response, http::Field::last_modified), at);
    if (c.status == 304 || c.status == 412) {
      // Looks at the list of parts itself, so even a part of zero length would fail here.
      EXPECT_TRUE(response.body.empty());
      EXPECT_EQ(headerOf(response, http::Field::content_type), "<none>");
    }
    // A length in a 304 would describe the file and not the empty body, so it must be absent; for
    // 412 the test leaves the length open.
    if (c.status == 304) {
      EXPECT_EQ(headerOf(response, http::Field::content_length), "<none>");
    }
  }
}

}  // namespace
}  // namespace zentavo::files
