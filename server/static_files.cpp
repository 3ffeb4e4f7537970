/*
 * Turns a request path into a reply from the files below a root folder. serve() cleans the path,
 * vets the name and opens it, then corrects the trailing slash by redirect or chooses between
 * file, index page and folder listing. For a file, conditions are checked before its content type
 * and ranges, so a 304 or 412 needs no sniffing. The handler finishes each reply with its length
 * and HEAD flag; its captured root is shared by all requests and stays unchanged.
 */
#include "server/static_files.h"

#include <algorithm>
#include <array>
#include <utility>

#include "common/text.h"
#include "common/log.h"
#include "server/content_type.h"
#include "server/http_date.h"
#include "server/ranges.h"
#include "server/html.h"
#include "server/reply.h"
#include "server/sniff.h"
#include "server/url.h"

namespace zentavo::http {
namespace {


// Moments that an IMF-fixdate can spell (years 1 to 9999).
constexpr std::int64_t kFirstDatable = -62135596800;
constexpr std::int64_t kLastDatable = 253402300799;

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Only `text` is folded, so `upper` must already be upper case: "con" matches "CON" but not "con".
bool equalsUpper(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (upperAscii(text[i]) != upper[i]) return false;
  }
  return true;
}

// Trailing slashes are dropped first, so "/docs/" gives "docs", while slashes alone give "/". The
// result views `path`, whose characters must outlive it.
std::string_view baseOf(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return path;
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A name as it may stand in a relative URL: escaped as a path, and with
// "./" in front when a colon would otherwise make it read as a scheme.
std::string relativeURL(std::string_view name) {
  std::string escaped = escapePath(name);
  const std::size_t colon = escaped.find(':');
  // Without a slash, find returns npos, which exceeds every index, so "a:b" becomes "./a:b", while
  // "a/b:c" stays as it is.
  if (colon != std::string::npos && escaped.find('/') > colon) escaped.insert(0, "./");
  return escaped;
}

// 301 to a relative location, keeping the query: relative so that it stays
// right behind the prefix-stripping adapter.
Response localRedirect(const Request& request, std::string location) {
  Response response;
  response.status = Status::moved_permanently;
  response.headers.set(Field::location, withQuery(std::move(location), request));
  return response;
}

// A file used as a folder, as in "/a.txt/b", counts as missing; errors outside both groups become
// a 500.
Response openFailure(const Error& error) {
  if (error.code == std::errc::no_such_file_or_directory ||
      error.code == std::errc::not_a_directory) {
    return notFound();
  }
  if (error.code == std::errc::permission_denied ||
      error.code == std::errc::operation_not_permitted) {
    return forbidden();
  }
  return internalServerError();
}

void setLastModified(Response& response, std::int64_t seconds) {
  // Zero means unknown (or the epoch itself, which no real file has).
  if (seconds == 0 || seconds < kFirstDatable || seconds > kLastDatable) return;
  response.headers.set(Field::last_modified, formatHttpDate(seconds));
}

Response listFolder(const Request& request, const File& folder, const FileInfo& info) {
  if (request.method == Verb::get || request.method == Verb::head) {
    // An unknown time (zero) or an unparsable date leads to the full listing. Equal seconds count
    // as unchanged: a folder modified at 1000 gives 304 for a date of 1000, but not for 999.
    if (const auto since = request.headers.find(Field::if_modified_since);
        since != request.headers.end() && info.modifiedSeconds != 0) {
      const auto date = parseHttpDate(std::string_view(since->value().data(), since->value().size()));
      if (date && info.modifiedSeconds <= *date) {
        Response response;
        response.status = Status::not_modified;
        return response;
      }
    }
  }
  auto entries = folder.list();
  if (!entries) {
    logLine("http: error reading directory: " + entries.error().message);
    return errorReply(Status::internal_server_error, "Error reading directory");
  }
  Response response;
  setLastModified(response, info.modifiedSeconds);
  response.headers.set(Field::content_type, kHtmlContentType);
  response.body.emplace_back(directoryListing(std::move(*entries)));
  return response;
}

// Up to the first 512 bytes, for sniffing.
Result<std::string> readHead(const File& file) {
  std::string head(kSniffLength, '\0');
  std::size_t filled = 0;
  // readAt may deliver less than asked, so reading goes on until the buffer is full or a read
  // returns zero. For a 200-byte file the resize then keeps the zero padding away from the
  // sniffer.
  while (filled < head.size()) {
    auto got = file.readAt(filled, std::span<char>(head.data() + filled, head.size() - filled));
    if (!got) return std::unexpected(got.error());
    if (*got == 0) break;
    filled += *got;
  }
  head.resize(filled);
  return head;
}

Response serveFile(const Request& request, std::shared_ptr<const File> file, const FileInfo& info,
                   std::string_view name) {
  Response response;
  // Set before the conditions are evaluated so that the 412 and 304 replies carry it too.
  setLastModified(response, info.modifiedSeconds);
  const ConditionalOutcome conditions =
      evaluateConditions(request.method, request.headers, info.modifiedSeconds);
  if (conditions.result == Precondition::failed) {
    response.status = Status::precondition_failed;
    return response;
  }
  if (conditions.result == Precondition::notModified) {
    response.status = Status::not_modified;
    return response;
  }

  std::string contentType;
  if (auto byName = contentTypeByName(name)) {
    contentType = std::move(*byName);
  } else {
    auto head = readHead(*file);
    if (!head) return internalServerError();
    contentType = sniffContentType(*head);
  }

  RangeRequest ranges;
  // When the conditions rule ranges out, the Range header is ignored and the default RangeRequest
  // is passed on.
  if (conditions.rangeAllowed) {
    if (const auto range = request.headers.find(Field::range); range != request.headers.end()) {
      ranges = parseRange(std::string_view(range->value().data(), range->value().size()), info.size);
    }
  }
  return fileContentReply(std::move(response), ranges, std::move(file), info.size, contentType);
}

Response serve(const std::filesystem::path& root, const Request& request) {
  // requestPath keeps its trailing slash for the redirect decisions below, while `name` has lost
  // it and serves for opening.
  std::string requestPath = request.path;
  if (!requestPath.starts_with('/')) requestPath.insert(0, "/");
  const std::string name = cleanFileName(requestPath);

  // Decided before the disk is touched, so it applies whether or not the file exists: from
  // "/docs/index.html", "./" resolves to "/docs/".
  if (requestPath.ends_with("/index.html")) return localRedirect(request, "./");

  switch (checkFileName(name)) {
    case NameCheck::ok: break;
    case NameCheck::unsafe: return internalServerError();
    case NameCheck::alias: return notFound();
  }

  auto opened = File::openBelow(root, name);
  if (!opened) return openFailure(opened.error());
  std::shared_ptr<const File> file = std::move(*opened);
  const FileInfo& info = file->info();

  // Without the final slash, a browser would resolve the listing's relative links against the
  // parent folder. "/docs" is sent to "docs/".
  if (info.isDirectory && !requestPath.ends_with('/')) {
    return localRedirect(request, relativeURL(baseOf(requestPath)) + "/");
  }
  // A browser treats "/a/b.txt/" as a folder, so the location goes up one level: "../b.txt"
  // resolves to "/a/b.txt".
  if (!info.isDirectory && requestPath.ends_with('/')) {
    const std::string_view base = baseOf(requestPath);
    return localRedirect(request,
                         "../" + (base == "/" || base == "." ? std::string() : relativeURL(base)));
  }

  if (info.isDirectory) {
    // The root's own slash is dropped to get "/index.html" rather than "//index.html".
    const std::string indexName = (name == "/" ? std::string() : name) + "/index.html";
    if (auto index = File::openBelow(root, indexName)) {
      std::shared_ptr<const File> indexFile = std::move(*index);
      // A folder that happens to be called index.html is not a page.
      if (const FileInfo& indexInfo = indexFile->info(); !indexInfo.isDirectory) {
        return serveFile(request, std::move(indexFile), indexInfo, "index.html");
      }
    }
    return listFolder(request, *file, info);
  }
  return serveFile(request, std::move(file), info, baseOf(name));
}

}  // namespace

std::string cleanFileName(std::string_view requestPath) {
  std::string clean = cleanPath(requestPath);
  if (clean.size() > 1 && clean.ends_with('/')) clean.pop_back();
  return clean;
}

bool isDeviceName(std::string_view element) {
  // Windows ignores whatever follows the first dot, and trailing spaces
  // before it.
  std::string_view base = element.substr(0, element.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  static constexpr std::array<std::string_view, 6> kNames = {"CON", "PRN", "AUX",
                                                             "NUL", "CONIN$", "CONOUT$"};
  // Matching is on the trimmed base, so "nul.txt" and "con .log" are both device names.
  for (const std::string_view device : kNames) {
    if (equalsUpper(base, device)) return true;
  }
  // The length test also rejects a bare "COM", which has no number to inspect.
  if (base.size() < 4 || !(equalsUpper(base.substr(0, 3), "COM") || equalsUpper(base.substr(0, 3), "LPT"))) {
    return false;
  }
  // One digit from 1 to 9 counts, so "COM1" matches but "COM0" and "COM10" do not. Superscript
  // digits take two bytes in UTF-8, hence the string comparisons.
  const std::string_view number = base.substr(3);
  return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\u00B9" ||
         number == "\u00B2" || number == "\u00B3";
}

NameCheck checkFileName(std::string_view name) {
  if (!isValidUtf8(name)) return NameCheck::unsafe;
  // The explicit length of 3 keeps the NUL in the set; a view built from the bare literal would
  // stop before it.
  if (name.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) {
    return NameCheck::unsafe;
  }
  // An alias is noted rather than returned at once, because a later element may still be unsafe:
  // "a./nul" must end as unsafe.
  NameCheck result = NameCheck::ok;
  for (PathSegments elements(name); !elements.done();) {
    const std::string_view element = elements.next();
    if (element.empty()) continue;
    if (isDeviceName(element)) return NameCheck::unsafe;
    // Windows drops trailing dots and spaces, so "app.js." would be
    // "app.js" there: another name for the same file.
    if (element.back() == '.' || element.back() == ' ') result = NameCheck::alias;
  }
  return result;
}

// Names sort by their bytes, so "Z" comes before "a"; the folder slash is added afterwards and
// does not affect the order.
std::string directoryListing(std::vector<DirEntry> entries) {
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  std::string html = "<pre>\n";
  for (const DirEntry& entry : entries) {
    std::string name = entry.name;
    if (entry.isDirectory) name += '/';
    html += "<a href=\"";
    html += relativeURL(name);
    html += "\">";
    html += htmlEscape(name);
    html += "</a>\n";
  }
  html += "</pre>\n";
  return html;
}

Handler staticFileHandler(std::filesystem::path root) {
  return [root = std::move(root)](const Request& request) {
    Response response = serve(root, request);
    // A 304 describes the stored file and sends no length of its own.
    if (response.status != Status::not_modified &&
        response.headers.find(Field::content_length) == response.headers.end()) {
      response.headers.set(Field::content_length, std::to_string(response.bodySize()));
    }
    // Only a flag is set here: any length filled in above came from the full body, so a HEAD reply
    // still announces it.
    response.omitBody = request.method == Verb::head;
    return response;
  };
}

}  // namespace zentavo::http
