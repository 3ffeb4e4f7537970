#include "services/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "json/decode.h"
#include "json/encode.h"
#include "app/product_routes.h"
#include "services/settings_copies.h"
#include "services/settings_file.h"
#include "tests/support/child_process.h"
#include "tests/support/test_server.h"
#include "tests/support/handler_calls.h"

namespace zentavo::services {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kJson = "application/json; charset=utf-8";
constexpr std::string_view kText = "text/plain; charset=utf-8";

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeFile(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

using testing::bodyOf;

http::Request makeRequest(std::string_view method, std::string body = {}) {
  return testing::makeRequest(method, "/api/settings", std::move(body));
}

std::string contentType(const http::Response& response) {
  auto it = response.headers.find(http::Field::content_type);
  return it == response.headers.end() ? std::string() : std::string(it->value());
}

// The answer to a document that cannot be stored as it is.
constexpr http::Status kCannotStore = http::Status::unprocessable_entity;

// An object `depth` levels deep in all: arrays in it around `inner`.
std::string nested(std::size_t depth, std::string_view inner) {
  return "{\"a\":" + std::string(depth - 1, '[') + std::string(inner) + std::string(depth - 1, ']') +
         "}";
}

// Makes `path` read-only as both platforms spell it: no write bit, which
// on Windows the C runtime turns into FILE_ATTRIBUTE_READONLY. The endpoint
// checks the bits itself, so this holds for root too.
void makeReadOnly(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

// A private folder for one test, removed afterwards.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    dir_ = fs::temp_directory_path() /
           ("zentavo-settings-test-" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(dir_);
    path_ = dir_ / "settings.json";
  }
  void TearDown() override {
    std::error_code ec;
    if (fs::exists(path_, ec)) fs::permissions(path_, fs::perms::owner_write, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }

  // The names in the folder, to see that no temporary file stays behind.
  std::set<std::string> folderEntries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename().string());
    return names;
  }

  fs::path dir_;
  fs::path path_;
};

TEST_F(SettingsTest, GetBeforeTheFirstSaveAnswersAnEmptyObjectAndCreatesNothing) {
  const http::Handler handler = settingsHandler(path_);
  const http::Response response = handler(makeRequest("GET"));
  EXPECT_EQ(response.status, http::Status::ok);
  EXPECT_EQ(bodyOf(response), "{}");
  EXPECT_EQ(contentType(response), kJson);
  EXPECT_FALSE(fs::exists(path_));

  // A folder that does not exist either is "missing" (ENOTDIR and path not
  // found alike).
  writeFile(dir_ / "plain", "x");
  EXPECT_EQ(bodyOf(settingsHandler(dir_ / "missing" / "settings.json")(makeRequest("GET"))), "{}");
  EXPECT_EQ(bodyOf(settingsHandler(dir_ / "plain" / "settings.json")(makeRequest("GET"))), "{}");
}

TEST_F(SettingsTest, GetServesTheFileBytesUnchanged) {
  const http::Handler handler = settingsHandler(path_);
  const std::string contents[] = {
      "", "not json at all", "{\"hand\": \"edited\",}\r\n", std::string("\0\xFF\x01", 3),
      std::string(200000, 'z'),
  };
  for (const std::string& content : contents) {
    writeFile(path_, content);
    const http::Response response = handler(makeRequest("GET"));
    EXPECT_EQ(response.status, http::Status::ok);
    EXPECT_EQ(contentType(response), kJson);
    EXPECT_EQ(bodyOf(response), content);
  }
}

TEST_F(SettingsTest, PostStoresTheFixedLayout) {
  const http::Handler handler = settingsHandler(path_);
  struct Case {
    std::string_view body;
    std::string_view stored;
  };
  const Case cases[] = {
      {R"({"b":1,"a":{"d":true,"c":[]}})",
       "{\n  \"a\": {\n    \"c\": [],\n    \"d\": true\n  },\n  \"b\": 1\n}"},
      {"null", "null"},
      {" {} \r\n", "{}"},
      {R"({"k":"a","k":"b"})", "{\n  \"k\": \"b\"\n}"},
      {R"({"t":"<b>&"})", "{\n  \"t\": \"\\u003cb\\u003e\\u0026\"\n}"},
      {R"({"n":[1.0,1e2,-0,1e21,1e-7]})",
       "{\n  \"n\": [\n    1,\n    100,\n    -0,\n    1e+21,\n    1e-7\n  ]\n}"},
      {"{\"bad\":\"\xFF\"}", "{\n  \"bad\": \"\xEF\xBF\xBD\"\n}"},
  };
  for (const Case& c : cases) {
    const http::Response saved = handler(makeRequest("POST", std::string(c.body)));
    EXPECT_EQ(saved.status, http::Status::ok) << c.body;
    EXPECT_EQ(bodyOf(saved), R"({"ok":true})");
    EXPECT_EQ(contentType(saved), kJson);
    EXPECT_EQ(readFile(path_), c.stored) << c.body;
    EXPECT_EQ(bodyOf(handler(makeRequest("GET"))), c.stored) << c.body;
  }
  EXPECT_EQ(folderEntries(), std::set<std::string>{"settings.json"});
}

TEST_F(SettingsTest, RefusalsFollowTheReplyTableAndLeaveTheFileAlone) {
  const http::Handler handler = settingsHandler(path_);
  const std::string earlier = "{\n  \"earlier\": true\n}";
  writeFile(path_, earlier);

  struct Case {
    std::string_view method;
    std::string body;
    http::Status status;
    std::string_view reply;
    bool bodyError = false;
  };
  const std::string tooDeep = std::string(10001, '[') + std::string(10001, ']');
  std::string manyOnes = "1";
  for (int i = 0; i < 30000; ++i) manyOnes += ",1";
  // The object and 9,999 arrays in it: exactly at the nesting limit.
  const std::string deepObject = "{\"a\":" + std::string(9999, '[') + std::string(9999, ']') + "}";
  const Case cases[] = {
      {"POST", "[1]", http::Status::bad_request, R"({"error":"invalid json"})"},
      {"POST", "\"text\"", http::Status::bad_request, R"({"error":"invalid json"})"},
      {"POST", "1", http::Status::bad_request, R"({"error":"invalid json"})"},
      {"POST", "true", http::Status::bad_request, R"({"error":"invalid json"})"},
      {"POST", "", http::Status::bad_request, R"({"error":"invalid json"})"},
      {"POST", " \n ", http::Status::bad_request, R"({"error":"invalid json"})"},
      {"POST", "{} {}", http::Status::bad_request, R"({"error":"invalid json"})"},
      {"POST", "{\"a\":1}x", http::Status::bad_request, R"({"error":"invalid json"})"},
      {"POST", R"({"n":1e400})", http::Status::bad_request, R"({"error":"invalid json"})"},
      {"POST", "{\"a\":1}", http::Status::bad_request, R"({"error":"invalid body"})", true},
      // Nested deeper than a document is stored, by any amount: beyond the
      // decoder's own limit, at it (whose layout would take about 200 MB),
      // and from a body of 2 KB (2 MB laid out).
      {"POST", "{\"a\":" + tooDeep + "}", kCannotStore, R"({"error":"settings nested too deeply"})"},
      {"POST", deepObject, kCannotStore, R"({"error":"settings nested too deeply"})"},
      {"POST", "{\"a\":" + std::string(1000, '[') + std::string(1000, ']') + "}", kCannotStore,
       R"({"error":"settings nested too deeply"})"},
      {"POST", nested(kSettingsMaxDepth + 1, "1"), kCannotStore,
       R"({"error":"settings nested too deeply"})"},
      // Within the depth limit, but laid out over the encoding limit.
      {"POST", nested(40, manyOnes), kCannotStore, R"({"error":"settings too large"})"},
      {"HEAD", "", http::Status::method_not_allowed, R"({"error":"method not allowed"})"},
      {"PUT", "{}", http::Status::method_not_allowed, R"({"error":"method not allowed"})"},
      {"DELETE", "", http::Status::method_not_allowed, R"({"error":"method not allowed"})"},
      {"OPTIONS", "", http::Status::method_not_allowed, R"({"error":"method not allowed"})"},
      {"PATCH", "{}", http::Status::method_not_allowed, R"({"error":"method not allowed"})"},
      {"get", "", http::Status::method_not_allowed, R"({"error":"method not allowed"})"},
      {"post", "{}", http::Status::method_not_allowed, R"({"error":"method not allowed"})"},
      {"GET ", "", http::Status::method_not_allowed, R"({"error":"method not allowed"})"},
  };
  for (const Case& c : cases) {
    http::Request request = makeRequest(c.method, c.body);
    request.bodyError = c.bodyError;
    const http::Response response = handler(request);
    const std::string label = std::string(c.method) + " " + c.body.substr(0, 40);
    EXPECT_EQ(response.status, c.status) << label;
    if (c.status == http::Status::method_not_allowed) {
      EXPECT_EQ(bodyOf(response), c.reply) << label;
      EXPECT_EQ(contentType(response), kJson) << label;
      EXPECT_EQ(response.headers.count(http::Field::allow), 0u) << label;
    } else {
      EXPECT_EQ(bodyOf(response), std::string(c.reply) + "\n") << label;
      EXPECT_EQ(contentType(response), kText) << label;
      EXPECT_EQ(response.headers[http::fieldname::xContentTypeOptions], "nosniff") << label;
    }
    EXPECT_EQ(readFile(path_), earlier) << label;
  }
  EXPECT_EQ(folderEntries(), std::set<std::string>{"settings.json"});
}

TEST_F(SettingsTest, AFailedReadIsA500WithAFixedText) {
  // A folder where the file should be: opening or reading it fails with
  // something other than "not found".
  fs::create_directory(path_);
  const http::Response response = settingsHandler(path_)(makeRequest("GET"));
  EXPECT_EQ(response.status, http::Status::internal_server_error);
  const std::string body = bodyOf(response);
  EXPECT_EQ(body, "{\"error\":\"cannot read settings\"}\n");
  EXPECT_EQ(body.size(), 33u);
  EXPECT_EQ(contentType(response), kText);
  EXPECT_EQ(response.headers[http::fieldname::xContentTypeOptions], "nosniff");
}

TEST_F(SettingsTest, AFailedWriteIsA500AndLeavesNothingBehind) {
  const std::string written = "{\"error\":\"cannot write settings\"}\n";
  // The folder is missing: the temporary file cannot be created.
  const fs::path nowhere = dir_ / "missing" / "settings.json";
  http::Response response = settingsHandler(nowhere)(makeRequest("POST", "{}"));
  EXPECT_EQ(response.status, http::Status::internal_server_error);
  EXPECT_EQ(bodyOf(response), written);
  EXPECT_EQ(contentType(response), kText);
  EXPECT_FALSE(fs::exists(dir_ / "missing"));

  // A folder stands where the file should be: the replacement fails (on
  // POSIX systems only after the temporary file was written, which must
  // then go).
  fs::create_directory(path_);
  response = settingsHandler(path_)(makeRequest("POST", R"({"a":1})"));
  EXPECT_EQ(response.status, http::Status::internal_server_error);
  EXPECT_EQ(bodyOf(response), written);
  EXPECT_TRUE(fs::is_directory(path_));
  EXPECT_EQ(folderEntries(), std::set<std::string>{"settings.json"});
}

TEST_F(SettingsTest, AReadOnlyFileIsRefusedAndKeepsItsAttribute) {
  const std::string earlier = "{\n  \"kept\": 1\n}";
  writeFile(path_, earlier);
  // Removing every write bit is how both platforms spell "read-only"; on
  // Windows the C runtime turns it into FILE_ATTRIBUTE_READONLY. Running as
  // root does not matter: the endpoint checks the bits itself.
  fs::permissions(path_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const fs::perms before = fs::status(path_).permissions();
  ASSERT_EQ(before & fs::perms::owner_write, fs::perms::none);

  const http::Response response = settingsHandler(path_)(makeRequest("POST", R"({"new":2})"));
  EXPECT_EQ(response.status, http::Status::conflict);
  EXPECT_EQ(bodyOf(response), "{\"error\":\"settings file is read-only\"}\n");
  EXPECT_EQ(readFile(path_), earlier);
  EXPECT_EQ(fs::status(path_).permissions(), before);
  EXPECT_EQ(folderEntries(), std::set<std::string>{"settings.json"});
}

// The user makes the file read-only while a save is being written: that
// save is refused too, and the file stays read-only, so that every later
// save is refused as well.
TEST_F(SettingsTest, AFileMadeReadOnlyDuringASaveIsNotReplaced) {
  const std::string earlier = "{\n  \"kept\": 1\n}";
  writeFile(path_, earlier);
  {
    auto pending = PendingSettingsFile::prepare(path_, "{\n  \"new\": 2\n}");
    ASSERT_TRUE(pending) << pending.error().message;
    fs::permissions(path_,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const auto committed = pending->commit();
    ASSERT_FALSE(committed);
    EXPECT_EQ(committed.error().code, std::errc::permission_denied);
  }
  EXPECT_EQ(readFile(path_), earlier);
  EXPECT_EQ(fs::status(path_).permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_EQ(folderEntries(), std::set<std::string>{"settings.json"});
  EXPECT_EQ(settingsHandler(path_)(makeRequest("POST", R"({"later":3})")).status,
            http::Status::conflict);
}

TEST_F(SettingsTest, SavesCreateAnOrdinaryFileAndKeepAnExistingOnesPermissions) {
  const http::Handler handler = settingsHandler(path_);
  ASSERT_EQ(handler(makeRequest("POST", "{}")).status, http::Status::ok);
  const fs::perms created = fs::status(path_).permissions();
  EXPECT_NE(created & fs::perms::owner_read, fs::perms::none);
  EXPECT_NE(created & fs::perms::owner_write, fs::perms::none);

  fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
  const fs::perms chosen = fs::status(path_).permissions();
  ASSERT_EQ(handler(makeRequest("POST", R"({"a":1})")).status, http::Status::ok);
  EXPECT_EQ(fs::status(path_).permissions(), chosen);
  EXPECT_EQ(readFile(path_), "{\n  \"a\": 1\n}");
}

TEST_F(SettingsTest, ASymbolicLinkKeepsPointingAtTheReplacedFile) {
  if (fs::path::preferred_separator == '\\') GTEST_SKIP() << "links are not followed on Windows";
  const fs::path real = dir_ / "real.json";
  writeFile(real, "{}");
  fs::create_symlink("real.json", path_);
  ASSERT_EQ(settingsHandler(path_)(makeRequest("POST", R"({"via":"link"})")).status, http::Status::ok);
  EXPECT_TRUE(fs::is_symlink(path_));
  EXPECT_EQ(readFile(real), "{\n  \"via\": \"link\"\n}");
}

// Through a real connection: the body limit is the connection loop's, and
// the request's own content type plays no part.
TEST_F(SettingsTest, OverTheWireOnlyTheFirst65536BodyBytesCount) {
  fs::create_directories(dir_ / "web");
  fs::create_directories(dir_ / "assets");
  app::Services handlers;
  handlers.settings = settingsHandler(path_);
  handlers.settingsBodyLimit = kSettingsBodyLimit;
  testing::TestServer server(
      app::buildRouteTable(dir_ / "web", dir_ / "assets", std::move(handlers)));

  // The object ends inside the limit, then white space up to it, then
  // anything at all.
  std::string inside = R"({"fits":true})";
  inside += std::string(kSettingsBodyLimit - inside.size(), ' ');
  inside += std::string(70000 - inside.size(), 'x');
  auto reply = testing::request(server, "POST", "/api/settings",
                                "Content-Type: text/plain\r\n", inside);
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.body, R"({"ok":true})");
  EXPECT_EQ(reply.header("content-type"), kJson);
  EXPECT_EQ(readFile(path_), "{\n  \"fits\": true\n}");

  // The object's closing brace lies beyond the limit.
  std::string outside = R"({"pad":")" + std::string(kSettingsBodyLimit, 'p') + "\"}";
  outside += std::string(70000 - outside.size(), ' ');
  reply = testing::request(server, "POST", "/api/settings", {}, outside);
  EXPECT_EQ(reply.status, 400u);
  EXPECT_EQ(reply.body, "{\"error\":\"invalid json\"}\n");
  EXPECT_EQ(reply.header("content-type"), kText);
  EXPECT_EQ(readFile(path_), "{\n  \"fits\": true\n}");

  reply = testing::request(server, "GET", "/api/settings");
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.body, "{\n  \"fits\": true\n}");

  reply = testing::request(server, "HEAD", "/api/settings");
  EXPECT_EQ(reply.status, 405u);
  EXPECT_FALSE(reply.has("allow"));
}

// What a save does to a file it cannot read as a document: keeps its bytes
// as they were beside it, then replaces it. Readable documents, byte-order
// mark and all, and files with nothing in them are replaced as they are.
TEST_F(SettingsTest, AFileThatIsNoReadableDocumentIsKeptBeforeItIsReplaced) {
  const std::string cities = R"({"cities":[{"name":"Lima","timeZone":"America/Lima"}],"theme":"dark"})";
  struct Case {
    std::string_view what;
    std::string stored;
    bool kept;
  };
  const Case cases[] = {
      {"truncated", cities.substr(0, 40), true},
      {"trailing comma", R"({"theme":"dark",})", true},
      {"comment", "{\"theme\":\"dark\" // mine\n}", true},
      {"binary", std::string("\0\xFF\xFE\x01zz", 6), true},
      {"array", R"([{"name":"Lima"}])", true},
      {"null", "null", false},
      {"byte-order mark then text", "\xEF\xBB\xBFnot json", true},
      {"byte-order mark", "\xEF\xBB\xBF" + cities, false},
      {"fields of the wrong type", R"({"cities":[{"name":7,"timeZone":[]}],"theme":3})", false},
      // The page reads cities that are no list as none, and saves its
      // defaults in their place.
      {"cities as text", R"({"cities":"Lima, Oslo","theme":"dark"})", true},
      {"cities as an object", R"({"cities":{"name":"Lima","timeZone":"America/Lima"}})", true},
      {"cities as a number", R"({"cities":3})", true},
      {"cities of null", R"({"cities":null,"theme":"dark"})", false},
      {"no cities", R"({"theme":"dark"})", false},
      {"empty", "", false},
      {"white space", " \r\n", false},
  };
  const http::Handler handler = settingsHandler(path_);
  for (const Case& c : cases) {
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove(entry.path());
    writeFile(path_, c.stored);
    ASSERT_EQ(handler(makeRequest("POST", R"({"theme":"light"})")).status, http::Status::ok) << c.what;
    EXPECT_EQ(readFile(path_), "{\n  \"theme\": \"light\"\n}") << c.what;
    std::vector<fs::path> copies;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      if (entry.path().filename() != "settings.json") copies.push_back(entry.path());
    }
    ASSERT_EQ(copies.size(), c.kept ? 1u : 0u) << c.what;
    if (!c.kept) continue;
    const std::string name = copies.front().filename().string();
    // settings.broken-YYYYMMDD-HHMMSS.json
    EXPECT_TRUE(name.starts_with("settings.broken-") && name.ends_with(".json") &&
                name.size() == std::string_view("settings.broken-20261217-210405.json").size())
        << name;
    EXPECT_EQ(readFile(copies.front()), c.stored) << c.what;
  }
}

TEST_F(SettingsTest, AKeptCopyNeverReplacesAnEarlierOne) {
  const http::Handler handler = settingsHandler(path_);
  std::set<std::string> stored;
  // Within one second or not, each damaged file gets a name of its own.
  for (int i = 0; i < 4; ++i) {
    const std::string broken = "{broken " + std::to_string(i);
    stored.insert(broken);
    writeFile(path_, broken);
    ASSERT_EQ(handler(makeRequest("POST", "{}")).status, http::Status::ok);
  }
  std::set<std::string> kept;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    if (entry.path().filename() != "settings.json") kept.insert(readFile(entry.path()));
  }
  EXPECT_EQ(kept, stored);
}

// The page tries a refused save again: a broken file that cannot be
// replaced is copied once however often, and every try is told why.
TEST_F(SettingsTest, ABrokenReadOnlyFileIsCopiedOnceHoweverOftenASaveIsTried) {
  const std::string broken = "{\"cities\": [ broken by hand";
  writeFile(path_, broken);
  makeReadOnly(path_);
  const http::Handler handler = settingsHandler(path_);
  // Across more than one second, so that a copy's name would change.
  const auto start = std::chrono::steady_clock::now();
  int tries = 0;
  while (tries < 4 || std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1200)) {
    const http::Response response = handler(makeRequest("POST", R"({"theme":"light"})"));
    EXPECT_EQ(response.status, http::Status::conflict);
    EXPECT_EQ(bodyOf(response), "{\"error\":\"settings file is read-only\"}\n");
    ++tries;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::vector<std::string> copies;
  for (const std::string& name : folderEntries()) {
    if (name != "settings.json") copies.push_back(readFile(dir_ / name));
  }
  EXPECT_EQ(copies, std::vector<std::string>{broken}) << tries << " tries";
  EXPECT_EQ(readFile(path_), broken);
}

// A copy already kept of the same bytes, whenever it was made, is the copy;
// past ten copies the oldest (by the time in their names, then their
// numbers) go, and names of any other shape are not copies.
TEST_F(SettingsTest, OneCopyPerDistinctFileAndAtMostTen) {
  const std::vector<std::string> older = {
      "settings.broken-20250101-120000.json",   "settings.broken-20250101-120000-2.json",
      "settings.broken-20250101-120000-3.json", "settings.broken-20250101-120000-10.json",
      "settings.broken-20250102-000000.json",   "settings.broken-20250103-000000.json",
      "settings.broken-20250104-000000.json",   "settings.broken-20250105-000000.json",
      "settings.broken-20250106-000000.json",
  };
  for (const std::string& name : older) writeFile(dir_ / name, "{copy " + name);
  const std::set<std::string> others = {"settings.broken-mine.json",
                                        "settings.broken-20250101-000000.json.bak",
                                        "other.broken-20240101-000000.json"};
  for (const std::string& name : others) writeFile(dir_ / name, "{other");
  const auto copies = [&] {
    std::set<std::string> names;
    for (const std::string& name : folderEntries()) {
      if (name != "settings.json" && !others.contains(name)) names.insert(name);
    }
    return names;
  };
  const http::Handler handler = settingsHandler(path_);

  // The same bytes as a copy from long ago: no new copy.
  writeFile(path_, "{copy settings.broken-20250105-000000.json");
  ASSERT_EQ(handler(makeRequest("POST", "{}")).status, http::Status::ok);
  EXPECT_EQ(copies(), std::set<std::string>(older.begin(), older.end()));

  // New files: the tenth copy is kept with the rest, each further one
  // pushes the oldest out.
  std::set<std::string> fresh;
  for (int i = 0; i < 3; ++i) {
    writeFile(path_, "{fresh " + std::to_string(i));
    ASSERT_EQ(handler(makeRequest("POST", "{}")).status, http::Status::ok);
  }
  for (const std::string& name : copies()) {
    if (std::ranges::find(older, name) == older.end()) fresh.insert(readFile(dir_ / name));
  }
  EXPECT_EQ(fresh, (std::set<std::string>{"{fresh 0", "{fresh 1", "{fresh 2"}));
  std::set<std::string> expected(older.begin() + 2, older.end());
  for (const std::string& name : copies()) {
    if (std::ranges::find(older, name) != older.end()) {
      EXPECT_TRUE(expected.contains(name)) << name;
    }
  }
  EXPECT_EQ(copies().size(), static_cast<std::size_t>(kMaxBrokenCopies));
  for (const std::string& name : expected) EXPECT_TRUE(copies().contains(name)) << name;
  for (const std::string& name : others) EXPECT_TRUE(fs::exists(dir_ / name)) << name;
}

TEST_F(SettingsTest, TheHostsOwnMembersKeepThePagesDocument) {
  auto store = std::make_shared<SettingsStore>(path_);
  const http::Handler handler = settingsHandler(store);

  // No file yet: a document of the one member.
  EXPECT_FALSE(store->member("window").has_value());
  ASSERT_TRUE(store->setMember("window", json::Value::Object{{"x", 200}}));
  EXPECT_EQ(readFile(path_), "{\n  \"window\": {\n    \"x\": 200\n  }\n}");

  // The page's save, then the host's member: both stay.
  ASSERT_EQ(handler(makeRequest("POST", R"({"theme":"dark","window":{"x":1}})")).status,
            http::Status::ok);
  ASSERT_TRUE(store->setMember("window", json::Value::Object{{"x", 300}}));
  EXPECT_EQ(json::decode(readFile(path_)).value(),
            json::decode(R"({"theme":"dark","window":{"x":300}})").value());
  EXPECT_EQ(store->member("window"), json::Value(json::Value::Object{{"x", 300}}));
  EXPECT_FALSE(store->member("missing").has_value());

  // A byte-order mark is read past; a damaged file is never replaced by it.
  writeFile(path_, "\xEF\xBB\xBF{\"theme\":\"dark\"}");
  EXPECT_EQ(store->member("theme"), json::Value("dark"));
  const std::string damaged = "{\"theme\":\"dark\",";
  writeFile(path_, damaged);
  EXPECT_FALSE(store->member("theme").has_value());
  EXPECT_FALSE(store->setMember("window", json::Value::Object{}));
  EXPECT_EQ(readFile(path_), damaged);
  EXPECT_EQ(folderEntries(), std::set<std::string>{"settings.json"});
}

// Temporary files that killed saves left behind go as soon as the next run
// makes its store, however young they are: one copy runs per folder, so
// none is a save in progress. Names of other shapes are not ours and stay,
// as does a folder of our naming.
TEST_F(SettingsTest, AStartRemovesEveryTemporaryFileOfItsNamingAndNothingElse) {
  writeFile(path_, R"({"theme":"dark"})");
  const std::string ours[] = {".settings.json.4242.7.tmp", ".settings.json.1.0.tmp",
                              ".settings.json.99.1.tmp"};
  const std::string others[] = {".settings.json.4242.7.tmp.keep", ".settings.json.x.7.tmp",
                                ".other.json.4242.7.tmp",         ".settings.json.young.tmp",
                                "settings.json.4242.7.tmp",       ".settings.json.4242.tmp",
                                ".settings.json..7.tmp",          ".settings.json.4242..tmp"};
  for (const std::string& name : ours) writeFile(dir_ / name, "partial");
  for (const std::string& name : others) writeFile(dir_ / name, "not ours");
  fs::create_directory(dir_ / ".settings.json.5.5.tmp");
  std::set<std::string> kept(std::begin(others), std::end(others));
  kept.insert({"settings.json", ".settings.json.5.5.tmp"});

  auto store = std::make_shared<SettingsStore>(path_);
  EXPECT_EQ(folderEntries(), kept);
  EXPECT_EQ(readFile(path_), R"({"theme":"dark"})");
  // The run's saves leave nothing of their own beside them either.
  ASSERT_EQ(settingsHandler(store)(makeRequest("POST", "{}")).status, http::Status::ok);
  EXPECT_EQ(folderEntries(), kept);
}

// Saves overlapping on the wire, each on a connection of its own, the way a
// page's save and its exit flush do: the file ends with the last one sent.
TEST_F(SettingsTest, OverlappingSavesCommitInTheOrderTheyArrived) {
  fs::create_directories(dir_ / "web");
  fs::create_directories(dir_ / "assets");
  testing::TestServer server(app::buildRouteTable(dir_ / "web", dir_ / "assets",
                                                  app::productServices(path_)));
  for (int round = 0; round < 3; ++round) {
    std::vector<std::unique_ptr<testing::RawClient>> clients;
    for (int n = 0; n < 50; ++n) {
      // Large enough that writing one takes a while.
      const std::string body = R"({"n":)" + std::to_string(n) + R"(,"pad":")" +
                               std::string(static_cast<std::size_t>(20000 + (n % 7) * 3000), 'p') + "\"}";
      clients.push_back(std::make_unique<testing::RawClient>(server.port()));
      clients.back()->send("POST /api/settings HTTP/1.1\r\nHost: " + server.host() +
                           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                           body);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (auto& client : clients) ASSERT_EQ(client->read().status, 200u);
    const auto stored = json::decode(readFile(path_));
    ASSERT_TRUE(stored && stored->isObject());
    EXPECT_EQ(stored->asObject().at("n").asNumber(), 49) << "round " << round;
  }
}

// Clients of the user's own that send a save's header and stall, or trickle
// its body a byte a second, hold up neither the page's read nor its save,
// nor the exit after it: each is answered within a second, far within the
// 30 s a body may take. The trickled document, older by its header than
// the page's save, never replaces it.
TEST_F(SettingsTest, AStalledOrTricklingSaveHoldsUpNoReadSaveOrExit) {
  fs::create_directories(dir_ / "web");
  fs::create_directories(dir_ / "assets");
  writeFile(path_, R"({"theme":"dark"})");
  testing::TestServer server(app::buildRouteTable(dir_ / "web", dir_ / "assets",
                                                  app::productServices(path_)));
  const auto post = [&](std::string_view body) {
    return "POST /api/settings HTTP/1.1\r\nHost: " + server.host() +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
  };
  const auto soon = [](testing::RawClient& client) {
    const auto start = std::chrono::steady_clock::now();
    testing::WireResponse reply = client.read();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    return reply;
  };

  testing::RawClient stalled(server.port());
  const std::string stalledSave = post(R"({"theme":"stalled"})");
  stalled.send(stalledSave.substr(0, stalledSave.size() - 19));
  testing::RawClient trickling(server.port());
  const std::string trickled = post(R"({"theme":"trickled"})");
  const std::size_t bodyStart = trickled.size() - 20;
  trickling.send(trickled.substr(0, bodyStart));
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> sent{bodyStart};
  std::thread trickle([&] {
    for (; sent + 1 < trickled.size() && !stop; ++sent) {
      trickling.send(trickled.substr(sent, 1));
      for (int i = 0; i < 10 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));

  // The page's start: its read; then a change.
  testing::RawClient page(server.port());
  page.send("GET /api/settings HTTP/1.1\r\nHost: " + server.host() + "\r\n\r\n");
  EXPECT_EQ(soon(page).body, R"({"theme":"dark"})");
  page.send(post(R"({"theme":"light"})"));
  EXPECT_EQ(soon(page).body, R"({"ok":true})");
  // The change it sends as it closes, on a connection of its own.
  testing::RawClient closing(server.port());
  closing.send(post(R"({"theme":"system"})"));
  EXPECT_EQ(soon(closing).body, R"({"ok":true})");
  EXPECT_EQ(readFile(path_), "{\n  \"theme\": \"system\"\n}");

  // The window has gone: the exit waits for no stalled body.
  server.listener().close();
  const auto closedAt = std::chrono::steady_clock::now();
  EXPECT_TRUE(server.listener().drain(std::chrono::seconds(5)));
  EXPECT_LT(std::chrono::steady_clock::now() - closedAt, std::chrono::seconds(1));

  // The trickled save completes at last: taken, but older than the page's.
  stop = true;
  trickle.join();
  trickling.send(trickled.substr(sent));
  EXPECT_EQ(trickling.read().body, R"({"ok":true,"superseded":true})");
  EXPECT_EQ(readFile(path_), "{\n  \"theme\": \"system\"\n}");
}

// The document a writer thread posts on its n-th save. Its size varies, so
// that a mix of two documents could not look whole.
std::string documentFor(int writer, int n) {
  return "{\"writer\":" + std::to_string(writer) + ",\"n\":" + std::to_string(n) +
         ",\"pad\":\"" + std::string(static_cast<std::size_t>((writer * 7919 + n * 104729) % 30000), 'p') +
         "\"}";
}

TEST_F(SettingsTest, ConcurrentSavesAndReadsSeeOnlyWholeDocuments) {
  // Two handlers on one file stand for two processes: they share no lock,
  // so only the atomic replacement keeps them apart.
  const http::Handler first = settingsHandler(path_);
  const http::Handler second = settingsHandler(path_);
  constexpr int kWriters = 4;
  constexpr int kSaves = 12;
  std::set<std::string> posted;
  for (int w = 0; w < kWriters; ++w) {
    for (int n = 0; n < kSaves; ++n) posted.insert(json::encode(json::decode(documentFor(w, n)).value()));
  }
  ASSERT_EQ(first(makeRequest("POST", documentFor(0, 0))).status, http::Status::ok);

  std::atomic<int> failures{0};
  std::atomic<int> foreignReads{0};
  std::atomic<bool> writing{true};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      const http::Handler& handler = w % 2 == 0 ? first : second;
      for (int n = 0; n < kSaves; ++n) {
        if (handler(makeRequest("POST", documentFor(w, n))).status != http::Status::ok) ++failures;
      }
    });
  }
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&, r] {
      const http::Handler& handler = r % 2 == 0 ? first : second;
      while (writing) {
        const http::Response response = handler(makeRequest("GET"));
        if (response.status != http::Status::ok) {
          ++failures;
        } else if (!posted.contains(bodyOf(response))) {
          ++foreignReads;
        }
        // Windows cannot replace a file that another process holds open, so
        // readers that never paused would starve the other handler's
        // replacements; the page itself reads once, at start.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  writing = false;
  for (auto& thread : readers) thread.join();

  EXPECT_EQ(failures, 0);
  EXPECT_EQ(foreignReads, 0);
  EXPECT_TRUE(posted.contains(readFile(path_)));
  EXPECT_EQ(folderEntries(), std::set<std::string>{"settings.json"});
}

TEST_F(SettingsTest, KillingASaverMidWayLeavesOneWholeDocument) {
  const fs::path child = testing::siblingProgram("settings_crash_child");
  ASSERT_TRUE(fs::exists(child)) << child.string();
  std::mt19937 random(12345);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  std::set<std::string> seen;
  int rounds = 0;
  for (; rounds < 12 && std::chrono::steady_clock::now() < deadline; ++rounds) {
    const fs::path marker = dir_ / ("started-" + std::to_string(rounds));
    testing::ChildProcess saver(child, {path_.string(), marker.string()});
    const auto startDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(marker) && saver.running() && std::chrono::steady_clock::now() < startDeadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(fs::exists(marker)) << "the saver never saved";
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 30000)(random)));
    saver.kill();

    const std::string stored = readFile(path_);
    auto document = json::decode(stored);
    ASSERT_TRUE(document.has_value()) << "round " << rounds << ": " << stored.substr(0, 80);
    ASSERT_TRUE(document->isObject());
    const auto& members = document->asObject();
    ASSERT_TRUE(members.contains("seq") && members.contains("pad") && members.contains("padLength"));
    EXPECT_EQ(static_cast<double>(members.at("pad").asString().size()),
              members.at("padLength").asNumber());
    EXPECT_EQ(json::encode(*document), stored);
    seen.insert(stored);
  }
  EXPECT_GE(rounds, 3);
  // The saver was really killed amid its saves, not before or after them.
  EXPECT_GE(seen.size(), 2u);

  // A later run clears what the killed saves left as it starts.
  const SettingsStore later(path_);
  for (const std::string& name : folderEntries()) {
    EXPECT_TRUE(name == "settings.json" || name.starts_with("started-")) << name;
  }
}

}  // namespace
}  // namespace zentavo::services
