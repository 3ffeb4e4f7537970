#include "files/sniff.h"

#include <array>
#include <cstdint>

#include "base/text.h"

namespace zentavo::files {
namespace {

using base::byteAt;

// The MIME Sniffing standard's white space bytes: HTTP's and the form feed.
bool isWhitespace(char c) { return base::isAsciiSpace(c) || c == '\f'; }

// A fixed pattern with "don't care" bytes: each byte of `data` is masked
// before the comparison (0xFF compares, 0x00 ignores, 0xDF folds ASCII case).
struct MaskedPattern {
  std::string_view pattern;
  std::string_view mask;  // empty: every byte compares
  std::string_view type;
  bool skipWhitespace = false;
};

bool matches(std::string_view data, const MaskedPattern& rule) {
  std::size_t start = 0;
  if (rule.skipWhitespace) {
    while (start < data.size() && isWhitespace(data[start])) ++start;
  }
  if (data.size() - start < rule.pattern.size()) return false;
  for (std::size_t i = 0; i < rule.pattern.size(); ++i) {
    unsigned char c = byteAt(data, start + i);
    if (!rule.mask.empty()) c &= static_cast<unsigned char>(rule.mask[i]);
    if (c != static_cast<unsigned char>(rule.pattern[i])) return false;
  }
  return true;
}

// HTML: one of the tags below, in any letter case, after leading
// whitespace, followed by a space or ">".
bool isHtml(std::string_view data) {
  static constexpr std::array<std::string_view, 17> kTags = {"<!DOCTYPE HTML",
                                                             "<HTML",
                                                             "<HEAD",
                                                             "<SCRIPT",
                                                             "<IFRAME",
                                                             "<H1",
                                                             "<DIV",
                                                             "<FONT",
                                                             "<TABLE",
                                                             "<A",
                                                             "<STYLE",
                                                             "<TITLE",
                                                             "<B",
                                                             "<BODY",
                                                             "<BR",
                                                             "<P",
                                                             "<!--"};
  std::size_t start = 0;
  while (start < data.size() && isWhitespace(data[start])) ++start;
  const std::string_view rest = data.substr(start);
  for (const std::string_view tag : kTags) {
    if (rest.size() <= tag.size()) continue;
    const bool same = base::equalsIgnoringAsciiCase(rest.substr(0, tag.size()), tag);
    const char after = rest[tag.size()];
    if (same && (after == ' ' || after == '>')) return true;
  }
  return false;
}

std::uint32_t bigEndian32(std::string_view data, std::size_t at) {
  return (std::uint32_t{byteAt(data, at)} << 24) | (std::uint32_t{byteAt(data, at + 1)} << 16) |
         (std::uint32_t{byteAt(data, at + 2)} << 8) | std::uint32_t{byteAt(data, at + 3)};
}

// An ISO base media file whose "ftyp" box names an "mp4" brand, as its
// major brand or among its compatible brands.
bool isMp4(std::string_view data) {
  if (data.size() < 12) return false;
  const std::uint32_t boxSize = bigEndian32(data, 0);
  if (data.size() < boxSize || boxSize % 4 != 0) return false;
  if (data.substr(4, 4) != "ftyp") return false;
  if (data.substr(8, 3) == "mp4") return true;
  // Bytes 12..15 are the minor version; compatible brands follow.
  for (std::size_t at = 16; at + 3 <= boxSize; at += 4) {
    if (data.substr(at, 3) == "mp4") return true;
  }
  return false;
}

// A Matroska (EBML) header whose DocType element, within the first 38
// bytes, says "webm".
bool isWebm(std::string_view data) {
  if (data.size() < 4 || data.substr(0, 4) != "\x1A\x45\xDF\xA3") return false;
  for (std::size_t at = 4; at + 1 < data.size() && at < 38; ++at) {
    if (byteAt(data, at) != 0x42 || byteAt(data, at + 1) != 0x82) continue;
    std::size_t index = at + 2;
    if (index >= data.size()) return false;
    // The element's size is a variable-length integer: its length is the
    // position of the first set bit of its first byte (at most 8).
    std::size_t sizeLength = 1;
    for (unsigned mask = 0x80; sizeLength < 8 && (byteAt(data, index) & mask) == 0; mask >>= 1) {
      ++sizeLength;
    }
    index += sizeLength;
    while (index < data.size() && byteAt(data, index) == 0) ++index;  // padding
    return data.substr(index).starts_with("webm");
  }
  return false;
}

bool isBinaryByte(unsigned char c) {
  return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F);
}

}  // namespace

std::string sniffContentType(std::string_view head) {
  const std::string_view data = head.substr(0, kSniffLength);

  // Scriptable types first, so that nothing else can pass as them.
  if (isHtml(data)) return "text/html; charset=utf-8";

  using namespace std::string_view_literals;
  static constexpr auto kRules = std::to_array<MaskedPattern>({
      {"<?xml", {}, "text/xml; charset=utf-8", true},
      {"%PDF-", {}, "application/pdf"},
      {"%!PS-Adobe-", {}, "application/postscript"},
      // Byte order marks.
      {"\xFE\xFF", {}, "text/plain; charset=utf-16be"},
      {"\xFF\xFE", {}, "text/plain; charset=utf-16le"},
      {"\xEF\xBB\xBF", {}, "text/plain; charset=utf-8"},
      // Images.
      {"\x00\x00\x01\x00"sv, {}, "image/x-icon"},
      {"\x00\x00\x02\x00"sv, {}, "image/x-icon"},
      {"BM", {}, "image/bmp"},
      {"GIF87a", {}, "image/gif"},
      {"GIF89a", {}, "image/gif"},
      {"RIFF\x00\x00\x00\x00WEBPVP"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"sv,
       "image/webp"},
      {"\x89PNG\x0D\x0A\x1A\x0A", {}, "image/png"},
      {"\xFF\xD8\xFF", {}, "image/jpeg"},
      // Audio and video (MP4 and WebM are checked below).
      {"FORM\x00\x00\x00\x00"
       "AIFF"sv,
       "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "audio/aiff"},
      {"ID3", {}, "audio/mpeg"},
      {"OggS\x00"sv, {}, "application/ogg"},
      {"MThd\x00\x00\x00\x06"sv, {}, "audio/midi"},
      {"RIFF\x00\x00\x00\x00"
       "AVI "sv,
       "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "video/avi"},
      {"RIFF\x00\x00\x00\x00WAVE"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv,
       "audio/wave"},
      // Fonts.
      {"\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
       "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00LP"sv,
       "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
       "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xFF\xFF"sv,
       "application/vnd.ms-fontobject"},
      {"\x00\x01\x00\x00"sv, {}, "font/ttf"},
      {"OTTO", {}, "font/otf"},
      {"ttcf", {}, "font/collection"},
      {"wOFF", {}, "font/woff"},
      {"wOF2", {}, "font/woff2"},
      // Archives.
      {"\x1F\x8B\x08", {}, "application/x-gzip"},
      {"PK\x03\x04", {}, "application/zip"},
      {"Rar!\x1A\x07\x00"sv, {}, "application/x-rar-compressed"},
      {"Rar!\x1A\x07\x01\x00"sv, {}, "application/x-rar-compressed"},
      {"\x00"
       "asm"sv,
       {},
       "application/wasm"},
  });
  for (const MaskedPattern& rule : kRules) {
    if (matches(data, rule)) return std::string(rule.type);
  }
  if (isMp4(data)) return "video/mp4";
  if (isWebm(data)) return "video/webm";

  for (const char c : data) {
    if (isBinaryByte(static_cast<unsigned char>(c))) return "application/octet-stream";
  }
  return "text/plain; charset=utf-8";
}

}  // namespace zentavo::files
