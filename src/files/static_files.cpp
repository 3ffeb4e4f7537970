#include "files/static_files.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/text.h"
#include "os/log.h"
#include "files/content_type.h"
#include "files/file_cache.h"
#include "http/date.h"
#include "files/ranges.h"
#include "http/html.h"
#include "http/reply.h"
#include "files/sniff.h"
#include "http/url.h"

namespace zentavo::files {
namespace {

// Moments that an IMF-fixdate can spell (years 1 to 9999).
constexpr std::int64_t kFirstDatable = -62135596800;
constexpr std::int64_t kLastDatable = 253402300799;

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalsUpper(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (upperAscii(text[i]) != upper[i]) return false;
  }
  return true;
}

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
  std::string escaped = http::escapePath(name);
  const std::size_t colon = escaped.find(':');
  if (colon != std::string::npos && escaped.find('/') > colon) escaped.insert(0, "./");
  return escaped;
}

// 301 to a relative location, keeping the query: relative so that it stays
// right behind the prefix-stripping adapter.
http::Response localRedirect(const http::Request& request, std::string location) {
  http::Response response;
  response.status = http::Status::moved_permanently;
  response.headers.set(http::Field::location, http::withQuery(std::move(location), request));
  return response;
}

http::Response openFailure(const base::Error& error) {
  if (error.code == std::errc::no_such_file_or_directory ||
      error.code == std::errc::not_a_directory) {
    return http::notFound();
  }
  if (error.code == std::errc::permission_denied ||
      error.code == std::errc::operation_not_permitted) {
    return http::forbidden();
  }
  return http::internalServerError();
}

// The HTTP date of a modification time; empty when it has none.
std::string lastModifiedText(std::int64_t seconds) {
  // Zero means unknown (or the epoch itself, which no real file has).
  if (seconds == 0 || seconds < kFirstDatable || seconds > kLastDatable) return {};
  return http::formatHttpDate(seconds);
}

http::Response listFolder(const http::Request& request, const os::File& folder,
                          const os::FileInfo& info) {
  if (request.method == http::Verb::get || request.method == http::Verb::head) {
    if (const auto since = request.headers.find(http::Field::if_modified_since);
        since != request.headers.end() && info.modifiedSeconds != 0) {
      const auto date =
          parseHttpDate(std::string_view(since->value().data(), since->value().size()));
      if (date && info.modifiedSeconds <= *date) {
        http::Response response;
        response.status = http::Status::not_modified;
        return response;
      }
    }
  }
  auto entries = folder.list();
  if (!entries) {
    os::logLine("http: error reading directory: " + entries.error().message);
    return http::errorReply(http::Status::internal_server_error, "Error reading directory");
  }
  http::Response response;
  if (auto date = lastModifiedText(info.modifiedSeconds); !date.empty()) {
    response.headers.set(http::Field::last_modified, date);
  }
  response.headers.set(http::Field::content_type, http::kHtmlContentType);
  response.body.emplace_back(directoryListing(std::move(*entries)));
  return response;
}

// Up to the first 512 bytes, for sniffing.
base::Result<std::string> readHead(const os::File& file) {
  std::string head(kSniffLength, '\0');
  std::size_t filled = 0;
  while (filled < head.size()) {
    auto got = file.readAt(filled, std::span<char>(head.data() + filled, head.size() - filled));
    if (!got) return std::unexpected(got.error());
    if (*got == 0) break;
    filled += *got;
  }
  head.resize(filled);
  return head;
}

// The content type of a file called `name`: by its extension, else by
// sniffing its first bytes.
base::Result<std::string> contentTypeOf(const os::File& file, std::string_view name) {
  if (auto byName = contentTypeByName(name)) return std::move(*byName);
  auto head = readHead(file);
  if (!head) return std::unexpected(head.error());
  return sniffContentType(*head);
}

// The headers every reply about the file starts from.
http::Response fileReplyBase(const ServedFile& file) {
  http::Response response;
  if (!file.lastModified.empty())
    response.headers.set(http::Field::last_modified, file.lastModified);
  return response;
}

// An opened file, ready to serve: its bytes are read into memory when the
// cache will keep them, and then come with the header lines of the
// whole-file reply, made by the very code that makes that reply uncached.
ServedFile describe(FileCache& cache, std::shared_ptr<const os::File> file,
                    std::string contentType) {
  ServedFile served{file->info(), std::move(contentType),
                    lastModifiedText(file->info().modifiedSeconds), file, nullptr};
  if (!cache.admits(served.info)) return served;
  std::string bytes;
  if (!http::readFileSlice(http::FileSlice{file, 0, served.info.size}, bytes)) return served;
  served.content = std::make_shared<const std::string>(std::move(bytes));
  const http::Response whole = fileContentReply(
      fileReplyBase(served), RangeRequest{}, served.content, served.info.size, served.contentType);
  std::string fields;
  http::serializeFields(whole.headers, fields);
  served.fields = std::make_shared<const std::string>(std::move(fields));
  return served;
}

http::Response serveFile(const http::Request& request, const ServedFile& file) {
  const ConditionalOutcome conditions =
      evaluateConditions(request.method, request.headers, file.info.modifiedSeconds);
  if (conditions.result != Precondition::proceed) {
    http::Response response = fileReplyBase(file);
    response.status = conditions.result == Precondition::failed ? http::Status::precondition_failed
                                                                : http::Status::not_modified;
    return response;
  }

  RangeRequest ranges;
  if (conditions.rangeAllowed) {
    if (const auto range = request.headers.find(http::Field::range);
        range != request.headers.end()) {
      ranges = parseRange(std::string_view(range->value().data(), range->value().size()),
                          file.info.size);
    }
  }
  if (ranges.kind == RangeRequest::Kind::whole && file.fields) {
    http::Response whole;
    whole.preparedFields = file.fields;
    if (file.info.size > 0) whole.body.push_back(contentSpan(file.content, 0, file.info.size));
    return whole;
  }
  return fileContentReply(fileReplyBase(file), ranges, file.content, file.info.size,
                          file.contentType);
}

// Serves an opened file, and keeps it in the cache when it is small.
http::Response serveOpened(FileCache& cache, const http::Request& request,
                           std::shared_ptr<const os::File> file, std::string_view cacheName,
                           std::string_view fileName) {
  auto contentType = contentTypeOf(*file, fileName);
  if (!contentType) return http::internalServerError();
  auto served =
      std::make_shared<const ServedFile>(describe(cache, std::move(file), std::move(*contentType)));
  cache.insert(cacheName, served);
  return serveFile(request, *served);
}

// The name below the root of the file that a clean name asks for, when
// it is a file: the name itself, or for a path with a trailing slash its
// folder's index.html.
std::string fileNameAsked(const std::string& name, const std::string& requestPath) {
  if (!requestPath.ends_with('/')) return name;
  return (name == "/" ? std::string() : name) + "/index.html";
}

http::Response serve(const std::filesystem::path& root, FileCache& cache,
                     const http::Request& request) {
  std::string requestPath = request.path;
  if (!requestPath.starts_with('/')) requestPath.insert(0, "/");
  const std::string name = cleanFileName(requestPath);

  if (requestPath.ends_with("/index.html")) return localRedirect(request, "./");

  switch (checkFileName(name)) {
    case NameCheck::ok:
      break;
    case NameCheck::unsafe:
      return http::internalServerError();
    case NameCheck::alias:
      return http::notFound();
  }

  // Only a plain file is ever cached, so a hit means the name still
  // reaches one, just as the checks below would find.
  const std::string asked = fileNameAsked(name, requestPath);
  if (auto cached = cache.find(asked)) return serveFile(request, *cached);

  auto opened = os::File::openBelow(root, name);
  if (!opened) return openFailure(opened.error());
  std::shared_ptr<const os::File> file = std::move(*opened);
  const os::FileInfo& info = file->info();

  if (info.isDirectory && !requestPath.ends_with('/')) {
    return localRedirect(request, relativeURL(baseOf(requestPath)) + "/");
  }
  if (!info.isDirectory && requestPath.ends_with('/')) {
    const std::string_view base = baseOf(requestPath);
    return localRedirect(request,
                         "../" + (base == "/" || base == "." ? std::string() : relativeURL(base)));
  }

  if (info.isDirectory) {
    if (auto index = os::File::openBelow(root, asked)) {
      std::shared_ptr<const os::File> indexFile = std::move(*index);
      // A folder that happens to be called index.html is not a page.
      if (!indexFile->info().isDirectory) {
        return serveOpened(cache, request, std::move(indexFile), asked, "index.html");
      }
    }
    return listFolder(request, *file, info);
  }
  return serveOpened(cache, request, std::move(file), asked, baseOf(name));
}

}  // namespace

std::string cleanFileName(std::string_view requestPath) {
  std::string clean = http::cleanPath(requestPath);
  if (clean.size() > 1 && clean.ends_with('/')) clean.pop_back();
  return clean;
}

bool isDeviceName(std::string_view element) {
  // Windows ignores whatever follows the first dot, and trailing spaces
  // before it.
  std::string_view base = element.substr(0, element.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  static constexpr std::array<std::string_view, 6> kNames = {"CON", "PRN",    "AUX",
                                                             "NUL", "CONIN$", "CONOUT$"};
  for (const std::string_view device : kNames) {
    if (equalsUpper(base, device)) return true;
  }
  if (base.size() < 4 ||
      !(equalsUpper(base.substr(0, 3), "COM") || equalsUpper(base.substr(0, 3), "LPT"))) {
    return false;
  }
  const std::string_view number = base.substr(3);
  return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\u00B9" ||
         number == "\u00B2" || number == "\u00B3";
}

NameCheck checkFileName(std::string_view name) {
  if (!base::isValidUtf8(name)) return NameCheck::unsafe;
  if (name.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) {
    return NameCheck::unsafe;
  }
  NameCheck result = NameCheck::ok;
  for (base::PathSegments elements(name); !elements.done();) {
    const std::string_view element = elements.next();
    if (element.empty()) continue;
    if (isDeviceName(element)) return NameCheck::unsafe;
    // Windows drops trailing dots and spaces, so "app.js." would be
    // "app.js" there: another name for the same file.
    if (element.back() == '.' || element.back() == ' ') result = NameCheck::alias;
  }
  return result;
}

std::string directoryListing(std::vector<os::DirEntry> entries) {
  std::sort(entries.begin(), entries.end(),
            [](const os::DirEntry& a, const os::DirEntry& b) { return a.name < b.name; });
  std::string html = "<pre>\n";
  for (const os::DirEntry& entry : entries) {
    std::string name = entry.name;
    if (entry.isDirectory) name += '/';
    html += "<a href=\"";
    html += relativeURL(name);
    html += "\">";
    html += http::htmlEscape(name);
    html += "</a>\n";
  }
  html += "</pre>\n";
  return html;
}

http::Handler staticFileHandler(std::filesystem::path root) {
  preloadContentTypes();
  auto cache = std::make_shared<FileCache>(root);
  return [root = std::move(root), cache = std::move(cache)](const http::Request& request) {
    return serve(root, *cache, request);
  };
}

}  // namespace zentavo::files
