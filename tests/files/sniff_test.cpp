#include "files/sniff.h"

#include <gtest/gtest.h>

namespace zentavo::files {
namespace {

using namespace std::string_view_literals;

TEST(Sniff, IdentifiesUnknownContent) {
  struct Case {
    std::string_view name;
    std::string_view data;
    std::string_view type;
  };
  const std::string eot = std::string(34, '\x01') + "LP";
  const std::string lateHtml = std::string(600, ' ') + "<html>";
  const std::string binaryAfter512 = std::string(512, 'a') + "\x01";
  const Case cases[] = {
      // Markup, after leading whitespace, any case, with a terminating byte.
      {"doctype", "<!DOCTYPE html><p>", "text/html; charset=utf-8"},
      {"indented", " \t\r\n\x0c<HtMl>", "text/html; charset=utf-8"},
      {"comment", "<!-- x -->", "text/html; charset=utf-8"},
      {"tag with space", "<p class=x>", "text/html; charset=utf-8"},
      {"tag without terminator", "<pre>", "text/plain; charset=utf-8"},
      {"bare tag", "<html", "text/plain; charset=utf-8"},
      {"beyond 512 bytes", lateHtml, "text/plain; charset=utf-8"},
      {"xml", "\n<?xml version=\"1.0\"?>", "text/xml; charset=utf-8"},
      {"pdf", "%PDF-1.7", "application/pdf"},
      {"postscript", "%!PS-Adobe-3.0", "application/postscript"},
      {"utf-16be bom", "\xFE\xFF\x00h", "text/plain; charset=utf-16be"},
      {"utf-16le bom", "\xFF\xFEh\x00", "text/plain; charset=utf-16le"},
      {"utf-8 bom", "\xEF\xBB\xBFhi", "text/plain; charset=utf-8"},
      // Images.
      {"icon", "\x00\x00\x01\x00\x01\x00"sv, "image/x-icon"},
      {"cursor", "\x00\x00\x02\x00\x01\x00"sv, "image/x-icon"},
      {"bmp", "BM\x3a\x00"sv, "image/bmp"},
      {"gif87", "GIF87a....", "image/gif"},
      {"gif89", "GIF89a....", "image/gif"},
      {"webp", "RIFF\x10\x00\x00\x00WEBPVP8 "sv, "image/webp"},
      {"png", "\x89PNG\r\n\x1a\n\x00\x00"sv, "image/png"},
      {"jpeg", "\xFF\xD8\xFF\xE0", "image/jpeg"},
      // Audio and video.
      {"aiff", "FORM\x00\x00\x00\x10"
               "AIFFCOMM"sv, "audio/aiff"},
      {"mp3 with id3", "ID3\x04\x00", "audio/mpeg"},
      {"ogg", "OggS\x00\x02"sv, "application/ogg"},
      {"midi", "MThd\x00\x00\x00\x06\x00\x01"sv, "audio/midi"},
      {"avi", "RIFF\x10\x00\x00\x00"
              "AVI LIST"sv, "video/avi"},
      {"wave", "RIFF\x10\x00\x00\x00WAVEfmt "sv, "audio/wave"},
      {"mp4 major brand", "\x00\x00\x00\x18" "ftypmp42\x00\x00\x00\x00isommp42"sv, "video/mp4"},
      {"mp4 compatible brand", "\x00\x00\x00\x18" "ftypisom\x00\x00\x02\x00iso2mp41"sv, "video/mp4"},
      {"ftyp without mp4", "\x00\x00\x00\x18" "ftypM4A \x00\x00\x00\x00M4A isom"sv,
       "application/octet-stream"},
      {"ftyp box longer than data", "\x00\x00\x10\x00" "ftypmp42"sv, "application/octet-stream"},
      {"webm", "\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm\x42\x87"sv, "video/webm"},
      {"matroska", "\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x88matroska"sv,
       "application/octet-stream"},
      // Fonts.
      {"eot", eot, "application/vnd.ms-fontobject"},
      {"ttf", "\x00\x01\x00\x00\x00\x0c"sv, "font/ttf"},
      {"otf", "OTTO\x00\x0c"sv, "font/otf"},
      {"collection", "ttcf\x00\x01"sv, "font/collection"},
      {"woff", "wOFF\x00\x01"sv, "font/woff"},
      {"woff2", "wOF2\x00\x01"sv, "font/woff2"},
      // Archives.
      {"gzip", "\x1F\x8B\x08\x00"sv, "application/x-gzip"},
      {"zip", "PK\x03\x04\x14\x00"sv, "application/zip"},
      {"rar", "Rar!\x1A\x07\x00\x01"sv, "application/x-rar-compressed"},
      {"rar5", "Rar!\x1A\x07\x01\x00"sv, "application/x-rar-compressed"},
      {"wasm", "\x00"
               "asm\x01\x00\x00\x00"sv, "application/wasm"},
      // Text or binary, by the bytes alone.
      {"empty", "", "text/plain; charset=utf-8"},
      {"text", "just words\r\n\ton lines\x1b[0m\x0c", "text/plain; charset=utf-8"},
      {"utf-8 text", "caf\xC3\xA9", "text/plain; charset=utf-8"},
      {"nul byte", "ab\x00"sv, "application/octet-stream"},
      {"control byte", "ab\x08", "application/octet-stream"},
      {"vertical tab", "ab\x0b", "application/octet-stream"},
      {"binary after 512 bytes", binaryAfter512, "text/plain; charset=utf-8"},
  };
  for (const Case& c : cases) EXPECT_EQ(sniffContentType(c.data), c.type) << c.name;
}

}  // namespace
}  // namespace zentavo::files
