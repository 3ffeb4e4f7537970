// The Range and conditional headers of static files. Input: eight bytes
// that choose the file size and modification time, one that chooses the
// method, then lines whose first byte picks a header and whose rest is its
// value. Properties:
// - a date that parses formats back to itself;
// - the ranges of a partial reply lie inside the file, are not empty, and
//   together ask for no more than the file holds;
// - 304 and ranges only for GET and HEAD;
// - the reply leaves Content-Length to the connection loop, and a single
//   range's Content-Range names exactly the bytes sent.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <variant>

#include "os/file.h"
#include "http/date.h"
#include "files/ranges.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using zentavo::fuzz::check;
using namespace zentavo;
using namespace zentavo::http;
using namespace zentavo::files;

constexpr std::uint64_t kFileSize = 4096;
// Moments that an IMF-fixdate can spell (years 1 to 9999).
constexpr std::int64_t kFirstDatable = -62135596800;
constexpr std::int64_t kLastDatable = 253402300799;

const std::shared_ptr<os::File>& fourKiB() {
  static const std::shared_ptr<os::File> file = [] {
    const auto path = zentavo::fuzz::Tree::get().root() / "four-kib.bin";
    std::string bytes(kFileSize, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    auto opened = os::File::open(path);
    check(opened.has_value(), "the range fixture opens");
    return *opened;
  }();
  return file;
}

void checkDate(std::string_view text) {
  const auto date = parseHttpDate(text);
  if (!date || *date < kFirstDatable || *date > kLastDatable) return;
  check(parseHttpDate(formatHttpDate(*date)) == date, "a parsed date formats back to itself", text);
}

void checkRanges(const RangeRequest& ranges, std::uint64_t size, std::string_view text) {
  if (ranges.kind != RangeRequest::Kind::partial) {
    check(ranges.kind != RangeRequest::Kind::whole || ranges.ranges.empty(),
          "a whole reply carries no ranges", text);
    return;
  }
  check(!ranges.ranges.empty(), "a partial reply has ranges", text);
  std::uint64_t total = 0;
  for (const ByteRange& range : ranges.ranges) {
    check(range.length > 0, "no range is empty", text);
    check(range.first < size && range.length <= size - range.first, "ranges lie inside the file",
          text);
    check(range.length <= size - total, "ranges ask for no more than the file holds", text);
    total += range.length;
  }
}

std::uint64_t sliceBytes(const Response& response) {
  std::uint64_t total = 0;
  for (const BodyPart& part : response.body) {
    if (const auto* slice = std::get_if<FileSlice>(&part)) total += slice->length;
  }
  return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 9) return 0;
  std::uint64_t bits = 0;
  std::memcpy(&bits, data, sizeof bits);
  // Mostly small files, sometimes sizes near the top of the range.
  const std::uint64_t fileSize = (bits >> 63) != 0 ? bits : bits % (kFileSize + 1);
  const std::int64_t modified = static_cast<std::int64_t>((bits >> 13) % 4000000000u);
  static constexpr std::array<Verb, 4> kMethods = {Verb::get, Verb::head, Verb::post, Verb::put};
  const Verb method = kMethods[data[8] % kMethods.size()];
  const std::string_view text(reinterpret_cast<const char*>(data + 9), size - 9);

  checkDate(text);
  checkRanges(parseRange(text, fileSize), fileSize, text);

  static constexpr std::array<Field, 6> kFields = {Field::if_match, Field::if_none_match,
                                                   Field::if_modified_since,
                                                   Field::if_unmodified_since, Field::if_range,
                                                   Field::range};
  Fields headers;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.empty()) continue;
    const std::string_view value = line.substr(1);
    checkDate(value);
    headers.set(kFields[static_cast<unsigned char>(line[0]) % kFields.size()], value);
  }

  const ConditionalOutcome outcome = evaluateConditions(method, headers, modified);
  const bool safe = method == Verb::get || method == Verb::head;
  check(outcome.result != Precondition::notModified || safe, "304 only for GET and HEAD", text);
  check(!outcome.rangeAllowed || safe, "ranges only for GET and HEAD", text);
  if (outcome.result != Precondition::proceed) return 0;

  const std::uint64_t servedSize = fileSize < kFileSize ? fileSize : kFileSize;
  RangeRequest ranges;
  if (const auto range = headers.find(Field::range); range != headers.end() && outcome.rangeAllowed) {
    ranges = parseRange(std::string_view(range->value().data(), range->value().size()), servedSize);
  }
  checkRanges(ranges, servedSize, text);
  const Response reply = fileContentReply(Response{}, ranges, fourKiB(), servedSize, "text/plain");
  check(reply.headers.find(Field::content_length) == reply.headers.end(),
        "the connection loop alone frames the reply", text);
  if (reply.status == Status::partial_content && ranges.ranges.size() == 1) {
    const auto contentRangeField = reply.headers.find(Field::content_range);
    check(contentRangeField != reply.headers.end() &&
              contentRangeField->value() == contentRange(ranges.ranges.front(), servedSize),
          "one range's Content-Range names it", text);
    check(sliceBytes(reply) == ranges.ranges.front().length, "one range sends its bytes", text);
  }
  if (reply.status == Status::ok) {
    check(sliceBytes(reply) == servedSize, "a whole reply sends the whole file", text);
  }
  return 0;
}
