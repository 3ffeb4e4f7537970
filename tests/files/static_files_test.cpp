#include "files/static_files.h"

#include "files/file_cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "os/file.h"
#include "http/date.h"
#include "tests/support/handler_calls.h"
#include "tests/support/temp_folder.h"

namespace zentavo::files {
namespace {

using testing::bodyOf;
using testing::headerOf;
using testing::makeRequest;

constexpr std::string_view kIndex = "<!doctype html><title>web</title>\n";
constexpr std::string_view kScript = "console.log('zentavo');\n";

class StaticFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new testing::TempFolder();
    root_->write(u8"index.html", kIndex);
    root_->write(u8"app.js", kScript);
    root_->write(u8"README", "plain words\n");
    root_->write(u8"data", std::string("\x01\x02\x03\x00zz", 6));
    root_->write(u8"pic", "\x89PNG\r\n\x1a\n....");
    root_->write(u8"empty.css", "");
    root_->write(u8"sub/index.html", "sub page");
    root_->folder(u8"sub/img");
    root_->write(u8"list/a b.txt", "x");
    root_->write(u8"list/c&d'e.txt", "x");
    root_->write(u8"list/#100%.txt", "x");
    root_->write(u8"list/\u00e9t\u00e9.txt", "x");
    root_->folder(u8"list/zdir");
    root_->folder(u8"index.html.d/index.html");  // a folder named index.html
    root_->folder(u8"emptydir");
  }
  static void TearDownTestSuite() {
    delete root_;
    root_ = nullptr;
  }

  static http::Response get(std::string_view target, std::string_view method = "GET") {
    return staticFileHandler(root_->path())(makeRequest(method, target));
  }

  static testing::TempFolder* root_;
};

testing::TempFolder* StaticFiles::root_ = nullptr;

TEST_F(StaticFiles, AnswersEachPathAsExpected) {
  struct Case {
    std::string_view method;
    std::string_view target;
    unsigned status;
    std::string_view location;     // "<none>" when there must be none
    std::string_view contentType;  // "<none>" when there must be none
    std::string_view body;         // checked unless "*"
  };
  const Case cases[] = {
      // The entry URL and every other index.html go to "./", query kept.
      {"GET", "/index.html", 301, "./", "<none>", ""},
      {"GET", "/index.html?x=1", 301, "./?x=1", "<none>", ""},
      {"GET", "/sub/index.html?a=b&c", 301, "./?a=b&c", "<none>", ""},
      {"GET", "/", 200, "<none>", "text/html; charset=utf-8", kIndex},
      {"GET", "/sub/", 200, "<none>", "text/html; charset=utf-8", "sub page"},
      // Canonical forms, relative so that they survive the "/assets/" prefix.
      {"GET", "/sub", 301, "sub/", "<none>", ""},
      {"GET", "/sub?v=2", 301, "sub/?v=2", "<none>", ""},
      {"GET", "/sub/img", 301, "img/", "<none>", ""},
      {"GET", "/app.js/", 301, "../app.js", "<none>", ""},
      {"GET", "/app.js/?q", 301, "../app.js?q", "<none>", ""},
      {"GET", "/list/a%20b.txt/", 301, "../a%20b.txt", "<none>", ""},
      // Files, by extension or by sniffing.
      {"GET", "/app.js", 200, "<none>", "text/javascript; charset=utf-8", kScript},
      {"POST", "/app.js", 200, "<none>", "text/javascript; charset=utf-8", kScript},
      {"DELETE", "/app.js", 200, "<none>", "text/javascript; charset=utf-8", kScript},
      {"GET", "/README", 200, "<none>", "text/plain; charset=utf-8", "plain words\n"},
      {"GET", "/data", 200, "<none>", "application/octet-stream", std::string_view("\x01\x02\x03\x00zz", 6)},
      {"GET", "/pic", 200, "<none>", "image/png", "*"},
      {"GET", "/empty.css", 200, "<none>", "text/css; charset=utf-8", ""},
      // Failures.
      {"GET", "/missing", 404, "<none>", "text/plain; charset=utf-8", "404 page not found\n"},
      {"GET", "/sub/missing/deeper", 404, "<none>", "text/plain; charset=utf-8", "404 page not found\n"},
      // A plain file in the middle of the path.
      {"GET", "/app.js/x", 404, "<none>", "text/plain; charset=utf-8", "404 page not found\n"},
      {"GET", "/README/index.html/x", 404, "<none>", "text/plain; charset=utf-8", "404 page not found\n"},
      // A folder that is named index.html is no page: the listing shows.
      {"GET", "/index.html.d/", 200, "<none>", "text/html; charset=utf-8",
       "<pre>\n<a href=\"index.html/\">index.html/</a>\n</pre>\n"},
      {"GET", "/emptydir/", 200, "<none>", "text/html; charset=utf-8", "<pre>\n</pre>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + std::string(c.target));
    const http::Response response = get(c.target, c.method);
    EXPECT_EQ(static_cast<unsigned>(response.status), c.status);
    EXPECT_EQ(headerOf(response, http::Field::location), c.location);
    EXPECT_EQ(headerOf(response, http::Field::content_type), c.contentType);
    if (c.body != "*") {
      EXPECT_EQ(bodyOf(response), c.body);
    }
    if (c.status >= 400) {
      EXPECT_EQ(headerOf(response, http::fieldname::xContentTypeOptions), "nosniff");
    }
  }
}

TEST_F(StaticFiles, RefusesNamesThatWindowsWouldReadOtherwise) {
  struct Case {
    std::string_view target;
    unsigned status;
  };
  const Case cases[] = {
      // Devices, in any case, with extensions, spaces and superscript digits.
      {"/CON", 500}, {"/con", 500}, {"/Con.txt", 500}, {"/sub/aux", 500}, {"/NUL.tar.gz", 500},
      {"/nul%20.txt", 500}, {"/prn", 500}, {"/COM1", 500}, {"/com9.js", 500}, {"/LPT1", 500},
      {"/lpt5/x", 500}, {"/COM%C2%B9", 500}, {"/lpt%C2%B2.txt", 500}, {"/COM%C2%B3", 500},
      {"/CONIN$", 500}, {"/conout$.log", 500}, {"/sub/CON/", 500},
      // Backslash, colon, NUL and names that are not UTF-8.
      {"/a:b", 500}, {"/app.js::$DATA", 500}, {"/C:/Windows/win.ini", 500},
      {"/sub%5C..%5C..%5Cx", 500}, {"/%5C%5C?%5CC:%5Cx", 500}, {"/app.js%00.html", 500},
      {"/%C0%AE%C0%AE/x", 500}, {"/%FF", 500}, {"/%ED%A0%80", 500},
      // Names that Windows trims to another one.
      {"/app.js.", 404}, {"/app.js%20", 404}, {"/app.js...", 404}, {"/sub./", 404},
      {"/sub%20/index.html%20", 404},
      // Close to a device name, but none.
      {"/COM10", 404}, {"/COM0", 404}, {"/console", 404}, {"/lpt", 404}, {"/CONIN", 404},
      {"/nul-x", 404}, {"/COM%C2%B4", 404},
      // Dot-dot never climbs above the root.
      {"/../../../etc/passwd", 404}, {"/sub/../../app.js", 200}, {"/..%2f..%2fapp.js", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const http::Response response = get(c.target);
    EXPECT_EQ(static_cast<unsigned>(response.status), c.status);
    if (c.status == 500) {
      EXPECT_EQ(bodyOf(response), "500 Internal Server Error\n");
    }
  }
}

TEST_F(StaticFiles, ListsFoldersWithEscapedNames) {
  const http::Response response = get("/list/");
  EXPECT_EQ(static_cast<unsigned>(response.status), 200u);
  EXPECT_EQ(headerOf(response, http::Field::content_type), "text/html; charset=utf-8");
  EXPECT_NE(headerOf(response, http::Field::last_modified), "<none>");
  EXPECT_EQ(bodyOf(response),
            "<pre>\n"
            "<a href=\"%23100%25.txt\">#100%.txt</a>\n"
            "<a href=\"a%20b.txt\">a b.txt</a>\n"
            "<a href=\"c&d%27e.txt\">c&amp;d&#39;e.txt</a>\n"
            "<a href=\"zdir/\">zdir/</a>\n"
            "<a href=\"%C3%A9t%C3%A9.txt\">\xC3\xA9t\xC3\xA9.txt</a>\n"
            "</pre>\n");
}

TEST(DirectoryListing, EscapesMarkupAndSchemes) {
  // Names that only some systems allow, so tested on the listing itself.
  const std::string html = directoryListing({
      {"<b>\"q\"", false},
      {"javascript:alert(1)", false},
      {"a?b", true},
  });
  EXPECT_EQ(html,
            "<pre>\n"
            "<a href=\"%3Cb%3E%22q%22\">&lt;b&gt;&#34;q&#34;</a>\n"
            "<a href=\"a%3Fb/\">a?b/</a>\n"
            "<a href=\"./javascript:alert%281%29\">javascript:alert(1)</a>\n"
            "</pre>\n");
}

TEST_F(StaticFiles, AnswersListingsNotModifiedSinceTheirTime) {
  auto folder = os::File::open(root_->path() / "list");
  ASSERT_TRUE(folder);
  const std::int64_t modified = (*folder)->info().modifiedSeconds;
  ASSERT_NE(modified, 0);
  struct Case {
    std::string_view method;
    std::int64_t since;
    unsigned status;
  };
  const Case cases[] = {
      {"GET", modified, 304}, {"HEAD", modified + 60, 304}, {"GET", modified - 1, 200},
      {"POST", modified, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.since - modified));
    http::Request request = makeRequest(c.method, "/list/");
    request.headers.set(http::Field::if_modified_since, http::formatHttpDate(c.since));
    const http::Response response = staticFileHandler(root_->path())(request);
    EXPECT_EQ(static_cast<unsigned>(response.status), c.status);
    if (c.status == 304) {
      EXPECT_TRUE(response.body.empty());
      EXPECT_EQ(headerOf(response, http::Field::content_length), "<none>");
    }
  }
}

TEST_F(StaticFiles, SendsFileHeadersAndSlicesWithoutCopying) {
  const http::Response response = get("/app.js");
  EXPECT_EQ(headerOf(response, http::Field::accept_ranges), "bytes");
  EXPECT_EQ(headerOf(response, http::Field::etag), "<none>");
  auto file = os::File::open(root_->path() / "app.js");
  ASSERT_TRUE(file);
  EXPECT_EQ(headerOf(response, http::Field::last_modified),
            http::formatHttpDate((*file)->info().modifiedSeconds));
  EXPECT_EQ(bodyOf(response), kScript);

  // A file too large for the cache is sent from the file itself.
  const std::string large(files::FileCache::kMaxFileBytes + 1, 'x');
  root_->write(u8"large.bin", large);
  const http::Response big = get("/large.bin");
  ASSERT_EQ(big.body.size(), 1u);
  const auto* slice = std::get_if<http::FileSlice>(&big.body.front());
  ASSERT_NE(slice, nullptr);
  EXPECT_EQ(slice->offset, 0u);
  EXPECT_EQ(slice->length, large.size());
}

// Each case serves a file, changes it on disk, and serves it again: the
// second reply must show the change, whether or not the first was cached.
TEST(StaticFileCache, NeverServesAChangedFileStale) {
  using Clock = std::filesystem::file_time_type::clock;
  const auto settled = Clock::now() - std::chrono::hours(1);
  struct Case {
    std::string_view name;
    std::function<void(const testing::TempFolder&)> change;
    unsigned status;
    std::string_view body;
  };
  const auto stamp = [](const testing::TempFolder& root, auto when) {
    std::filesystem::last_write_time(root.path() / "page.js", when);
  };
  const Case cases[] = {
      {"rewritten in place, same size",
       [&](const testing::TempFolder& root) {
         root.write(u8"page.js", "new!");
         stamp(root, settled + std::chrono::seconds(1));
       },
       200, "new!"},
      {"replaced by another file with the same size and time",
       [&](const testing::TempFolder& root) {
         const auto other = root.write(u8"other.js", "new!");
         std::filesystem::last_write_time(other, settled);
         std::filesystem::rename(other, root.path() / "page.js");
       },
       200, "new!"},
      {"deleted", [](const testing::TempFolder& root) {
         std::filesystem::remove(root.path() / "page.js");
       },
       404, "404 page not found\n"},
      {"turned into a folder", [](const testing::TempFolder& root) {
         std::filesystem::remove(root.path() / "page.js");
         root.write(u8"page.js/index.html", "inner");
       },
       301, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TempFolder root;
    root.write(u8"page.js", "old!");
    stamp(root, settled);
    const http::Handler handler = files::staticFileHandler(root.path());
    EXPECT_EQ(bodyOf(handler(makeRequest("GET", "/page.js"))), "old!");
    EXPECT_EQ(bodyOf(handler(makeRequest("GET", "/page.js"))), "old!");
    c.change(root);
    const http::Response after = handler(makeRequest("GET", "/page.js"));
    EXPECT_EQ(static_cast<unsigned>(after.status), c.status);
    if (c.status != 301) {
      EXPECT_EQ(bodyOf(after), c.body);
    }
  }
}

TEST(StaticFileCache, ServesAJustWrittenFileAfreshEvenWithItsTimeUnchanged) {
  // Two writes in one tick of the file system's clock leave the same time
  // (on Windows, which keeps no change time, nothing else tells them apart).
  const testing::TempFolder root;
  const auto path = root.write(u8"page.js", "old!");
  const auto written = std::filesystem::last_write_time(path);
  const http::Handler handler = files::staticFileHandler(root.path());
  EXPECT_EQ(bodyOf(handler(makeRequest("GET", "/page.js"))), "old!");
  root.write(u8"page.js", "new!");
  std::filesystem::last_write_time(path, written);
  EXPECT_EQ(bodyOf(handler(makeRequest("GET", "/page.js"))), "new!");
}

TEST_F(StaticFiles, AnswersHeadWithHeadersOnly) {
  for (const std::string_view target : {"/app.js", "/", "/list/", "/missing"}) {
    SCOPED_TRACE(target);
    const http::Response get = StaticFiles::get(target);
    const http::Response head = StaticFiles::get(target, "HEAD");
    EXPECT_EQ(head.status, get.status);
    // The connection loop frames both alike and leaves HEAD's bytes out.
    EXPECT_EQ(head.bodySize(), get.bodySize());
    EXPECT_EQ(headerOf(head, http::Field::content_type), headerOf(get, http::Field::content_type));
  }
}

TEST(StaticFileNames, CleansWithoutClimbingAboveTheRoot) {
  struct Case {
    std::string_view path;
    std::string_view clean;
  };
  const Case cases[] = {
      {"/", "/"},          {"//", "/"},           {"/a/", "/a"},        {"/a//b", "/a/b"},
      {"/./a/./b/.", "/a/b"}, {"/a/../b", "/b"}, {"/../..", "/"},      {"/../a/../../b/", "/b"},
      {"/a/b/../../..", "/"}, {"/...", "/..."},  {"/a/.b/..c", "/a/.b/..c"},
  };
  for (const Case& c : cases) EXPECT_EQ(cleanFileName(c.path), c.clean) << c.path;
}

}  // namespace
}  // namespace zentavo::files
