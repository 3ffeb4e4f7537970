#include "files/ranges.h"

#include <array>
#include <limits>

#include "os/random.h"
#include "base/text.h"
#include "http/reply.h"

namespace zentavo::files {
namespace {

// A cursor over a date's text; every reader fails without moving on a
// mismatch, and the caller gives up at the first failure.
class DateReader {
 public:
  explicit DateReader(std::string_view text) : rest_(text) {}

  bool done() const { return rest_.empty(); }

  bool literal(std::string_view expected) {
    if (!rest_.starts_with(expected)) return false;
    rest_.remove_prefix(expected.size());
    return true;
  }

  // Exactly `count` digits.
  bool digits(std::size_t count, int& value) {
    if (rest_.size() < count) return false;
    int result = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (!base::isAsciiDigit(rest_[i])) return false;
      result = result * 10 + (rest_[i] - '0');
    }
    value = result;
    rest_.remove_prefix(count);
    return true;
  }

  // One of `names`, in any letter case; its index.
  template <std::size_t N>
  bool name(const std::array<std::string_view, N>& names, int& index) {
    for (std::size_t i = 0; i < N; ++i) {
      if (rest_.size() >= names[i].size() &&
          base::equalsIgnoringAsciiCase(rest_.substr(0, names[i].size()), names[i])) {
        index = static_cast<int>(i);
        rest_.remove_prefix(names[i].size());
        return true;
      }
    }
    return false;
  }

  bool timeOfDay(int& hour, int& minute, int& second) {
    return digits(2, hour) && literal(":") && digits(2, minute) && literal(":") &&
           digits(2, second);
  }

 private:
  std::string_view rest_;
};

constexpr std::array<std::string_view, 7> kShortDays = {"Mon", "Tue", "Wed", "Thu",
                                                        "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 7> kLongDays = {
    "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Seconds since the epoch of a UTC civil time, or nothing when it names no
// real moment. `month` is 1-12.
std::optional<std::int64_t> toEpochSeconds(int year, int month, int day, int hour, int minute,
                                           int second) {
  static constexpr std::array<int, 12> kMonthDays = {31, 28, 31, 30, 31, 30,
                                                     31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return std::nullopt;
  const int monthDays =
      kMonthDays[static_cast<std::size_t>(month - 1)] + (month == 2 && isLeapYear(year) ? 1 : 0);
  if (day > monthDays || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  // Days from the civil date, in eras of 400 years that start on 1 March.
  const std::int64_t y = year - (month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t mp = month > 2 ? month - 3 : month + 9;
  const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const std::int64_t days = era * 146097 + doe - 719468;
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

// Parses the digits of a byte position, saturating instead of overflowing:
// a position beyond any file is still a position.
bool parsePosition(std::string_view text, std::uint64_t& value) {
  if (text.empty()) return false;
  std::uint64_t result = 0;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (const char c : text) {
    if (!base::isAsciiDigit(c)) return false;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    result = result > (kMax - digit) / 10 ? kMax : result * 10 + digit;
  }
  value = result;
  return true;
}

// One range-spec ("0-9", "5-", "-3") of a file of `size` bytes: nothing
// when it is malformed, else the bytes it selects, or none when it lies
// beyond the file.
using SpecRange = std::optional<std::optional<ByteRange>>;

SpecRange parseRangeSpec(std::string_view spec, std::uint64_t size) {
  const std::size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view firstText = spec.substr(0, dash);
  const std::string_view lastText = spec.substr(dash + 1);
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  if (firstText.empty()) {
    // "-N": the last N bytes.
    if (!parsePosition(lastText, last)) return std::nullopt;
    if (last == 0 || size == 0) return std::optional<ByteRange>();
    const std::uint64_t length = last < size ? last : size;
    return std::optional<ByteRange>(ByteRange{size - length, length});
  }
  if (!parsePosition(firstText, first)) return std::nullopt;
  if (!lastText.empty() && (!parsePosition(lastText, last) || last < first)) return std::nullopt;
  if (first >= size) return std::optional<ByteRange>();
  if (lastText.empty() || last >= size) last = size - 1;
  return std::optional<ByteRange>(ByteRange{first, last - first + 1});
}

// Whether a list header ("*", or entity tags separated by commas) holds
// the member "*".
bool listHasStar(std::string_view value) {
  while (!value.empty()) {
    const std::size_t comma = value.find(',');
    if (base::trimSpace(value.substr(0, comma)) == "*") return true;
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return false;
}

// 32 hexadecimal digits that no file's bytes can be expected to hold.
base::Result<std::string> randomBoundary() {
  std::array<unsigned char, 16> bits{};
  if (auto filled = os::fillRandom(bits); !filled) return std::unexpected(filled.error());
  std::string boundary;
  boundary.reserve(2 * bits.size());
  for (const unsigned char byte : bits) base::appendHex(boundary, byte, base::HexCase::lower);
  return boundary;
}

}  // namespace

std::optional<std::int64_t> parseHttpDate(std::string_view text) {
  text = base::trimSpace(text);
  int weekday = 0, day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;

  {  // IMF-fixdate: "Sun, 06 Nov 1994 08:49:37 GMT"
    DateReader in(text);
    if (in.name(kShortDays, weekday) && in.literal(", ") && in.digits(2, day) && in.literal(" ") &&
        in.name(kMonths, month) && in.literal(" ") && in.digits(4, year) && in.literal(" ") &&
        in.timeOfDay(hour, minute, second) && in.literal(" GMT") && in.done()) {
      return toEpochSeconds(year, month + 1, day, hour, minute, second);
    }
  }
  {  // RFC 850: "Sunday, 06-Nov-94 08:49:37 GMT"
    DateReader in(text);
    if (in.name(kLongDays, weekday) && in.literal(", ") && in.digits(2, day) && in.literal("-") &&
        in.name(kMonths, month) && in.literal("-") && in.digits(2, year) && in.literal(" ") &&
        in.timeOfDay(hour, minute, second) && in.literal(" GMT") && in.done()) {
      return toEpochSeconds(year + (year < 70 ? 2000 : 1900), month + 1, day, hour, minute, second);
    }
  }
  {  // asctime: "Sun Nov  6 08:49:37 1994"
    DateReader in(text);
    if (in.name(kShortDays, weekday) && in.literal(" ") && in.name(kMonths, month) &&
        in.literal(" ") && (in.digits(2, day) || (in.literal(" ") && in.digits(1, day))) &&
        in.literal(" ") && in.timeOfDay(hour, minute, second) && in.literal(" ") &&
        in.digits(4, year) && in.done()) {
      return toEpochSeconds(year, month + 1, day, hour, minute, second);
    }
  }
  return std::nullopt;
}

ConditionalOutcome evaluateConditions(http::Verb method, const http::Fields& headers,
                                      std::int64_t modifiedSeconds) {
  const bool known = modifiedSeconds != 0;
  const bool safe = method == http::Verb::get || method == http::Verb::head;
  const auto header = [&headers](http::Field field) -> std::optional<std::string_view> {
    const auto found = headers.find(field);
    if (found == headers.end()) return std::nullopt;
    return std::string_view(found->value().data(), found->value().size());
  };

  ConditionalOutcome outcome;
  // 1. If-Match: without entity tags only "*" (any current representation)
  //    can hold. 2. Otherwise If-Unmodified-Since.
  if (const auto ifMatch = header(http::Field::if_match)) {
    if (!listHasStar(*ifMatch)) {
      outcome.result = Precondition::failed;
      return outcome;
    }
  } else if (const auto since = header(http::Field::if_unmodified_since); since && known) {
    if (const auto date = parseHttpDate(*since); date && modifiedSeconds > *date) {
      outcome.result = Precondition::failed;
      return outcome;
    }
  }
  // 3. If-None-Match: only "*" matches, and then the condition fails.
  //    4. Otherwise If-Modified-Since, for GET and HEAD only.
  if (const auto ifNoneMatch = header(http::Field::if_none_match)) {
    if (listHasStar(*ifNoneMatch)) {
      outcome.result = safe ? Precondition::notModified : Precondition::failed;
      return outcome;
    }
  } else if (const auto since = header(http::Field::if_modified_since); since && safe && known) {
    if (const auto date = parseHttpDate(*since); date && modifiedSeconds <= *date) {
      outcome.result = Precondition::notModified;
      return outcome;
    }
  }
  // 5. If-Range decides whether Range applies; ranges are defined for GET
  //    (and HEAD, which answers with GET's headers) only.
  outcome.rangeAllowed = safe;
  if (const auto ifRange = header(http::Field::if_range); ifRange && safe) {
    const std::string_view value = base::trimSpace(*ifRange);
    if (value.starts_with('"') || value.starts_with("W/")) {
      outcome.rangeAllowed = false;
    } else {
      const auto date = parseHttpDate(value);
      outcome.rangeAllowed = known && date && *date == modifiedSeconds;
    }
  }
  return outcome;
}

RangeRequest parseRange(std::string_view value, std::uint64_t size) {
  RangeRequest request;
  value = base::trimSpace(value);
  const std::size_t equals = value.find('=');
  if (equals != std::string_view::npos &&
      !base::equalsIgnoringAsciiCase(value.substr(0, equals), "bytes")) {
    return request;  // another unit: the whole file
  }
  bool valid = equals != std::string_view::npos;
  bool any = false;
  // The bytes asked for so far, counted only up to "more than the file".
  bool tooMuch = false;
  std::uint64_t total = 0;
  std::string_view set = valid ? value.substr(equals + 1) : std::string_view();
  while (valid) {
    const std::size_t comma = set.find(',');
    const std::string_view spec = base::trimSpace(set.substr(0, comma));
    if (!spec.empty()) {
      any = true;
      const SpecRange parsed = parseRangeSpec(spec, size);
      valid = parsed.has_value();
      if (parsed && *parsed) {
        request.ranges.push_back(**parsed);
        tooMuch = tooMuch || (*parsed)->length > size - total;
        if (!tooMuch) total += (*parsed)->length;
      }
    }
    if (comma == std::string_view::npos) break;
    set.remove_prefix(comma + 1);
  }
  if (!valid || !any) return RangeRequest{RangeRequest::Kind::invalid, {}};
  // Clients that add a Range to every request still get an empty file.
  if (size == 0) return RangeRequest{};
  if (request.ranges.empty()) return RangeRequest{RangeRequest::Kind::unsatisfiable, {}};
  if (tooMuch) return RangeRequest{};
  request.kind = RangeRequest::Kind::partial;
  return request;
}

std::string contentRange(const ByteRange& range, std::uint64_t size) {
  return "bytes " + std::to_string(range.first) + "-" +
         std::to_string(range.first + range.length - 1) + "/" + std::to_string(size);
}

http::BodyPart contentSpan(const FileContent& content, std::uint64_t offset, std::uint64_t length) {
  if (const auto* bytes = std::get_if<http::SharedBytes>(&content)) {
    return http::SharedSpan{*bytes, static_cast<std::size_t>(offset),
                            static_cast<std::size_t>(length)};
  }
  return http::FileSlice{std::get<std::shared_ptr<const os::File>>(content), offset, length};
}

http::Response fileContentReply(http::Response response, const RangeRequest& ranges,
                                const FileContent& content, std::uint64_t size,
                                std::string_view contentType) {
  using Kind = RangeRequest::Kind;
  if (ranges.kind == Kind::unsatisfiable || ranges.kind == Kind::invalid) {
    http::setErrorReply(
        response, http::Status::range_not_satisfiable,
        ranges.kind == Kind::invalid ? "invalid range" : "invalid range: failed to overlap");
    response.headers.set(http::Field::content_range, "bytes */" + std::to_string(size));
    return response;
  }

  response.headers.set(http::Field::accept_ranges, "bytes");
  response.body.clear();
  if (ranges.kind == Kind::whole || ranges.ranges.empty()) {
    response.status = http::Status::ok;
    response.headers.set(http::Field::content_type, contentType);
    if (size > 0) response.body.push_back(contentSpan(content, 0, size));
  } else if (ranges.ranges.size() == 1) {
    const ByteRange& range = ranges.ranges.front();
    response.status = http::Status::partial_content;
    response.headers.set(http::Field::content_type, contentType);
    response.headers.set(http::Field::content_range, contentRange(range, size));
    response.body.push_back(contentSpan(content, range.first, range.length));
  } else {
    const auto made = randomBoundary();
    if (!made) return http::internalServerError();
    const std::string& boundary = *made;
    response.status = http::Status::partial_content;
    response.headers.set(http::Field::content_type, "multipart/byteranges; boundary=" + boundary);
    // The line break before each delimiter belongs to the delimiter, so the
    // first part starts without one.
    std::string head;
    for (const ByteRange& range : ranges.ranges) {
      head += head.empty() && response.body.empty() ? "--" : "\r\n--";
      head += boundary;
      head += "\r\nContent-Type: ";
      head += contentType;
      head += "\r\nContent-Range: ";
      head += contentRange(range, size);
      head += "\r\n\r\n";
      response.body.emplace_back(std::move(head));
      head.clear();
      response.body.push_back(contentSpan(content, range.first, range.length));
    }
    response.body.emplace_back("\r\n--" + boundary + "--\r\n");
  }
  return response;
}

}  // namespace zentavo::files
