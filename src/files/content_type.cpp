#include "files/content_type.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

#include "base/text.h"
#include "os/detached_thread.h"

namespace zentavo::files {
namespace {

bool hasCharset(std::string_view lowered) {
  std::size_t semicolon = lowered.find(';');
  while (semicolon != std::string_view::npos) {
    const std::string_view parameter = base::trimSpace(lowered.substr(semicolon + 1));
    if (parameter.starts_with("charset=")) return true;
    semicolon = lowered.find(';', semicolon + 1);
  }
  return false;
}

// The next word of a mime.types line, taken off its front; "" at its end.
// A plain loop: the file has thousands of lines, read before the first
// answer that needs a type.
std::string_view nextWord(std::string_view& line) {
  std::size_t start = 0;
  while (start < line.size() && base::isAsciiSpace(line[start])) ++start;
  std::size_t end = start;
  while (end < line.size() && !base::isAsciiSpace(line[end])) ++end;
  const std::string_view word = line.substr(start, end - start);
  line.remove_prefix(end);
  return word;
}

}  // namespace

std::string_view extensionOf(std::string_view fileName) {
  for (std::size_t i = fileName.size(); i > 0; --i) {
    const char c = fileName[i - 1];
    if (c == '/') break;
    if (c == '.') return fileName.substr(i - 1);
  }
  return {};
}

ContentTypeTable::ContentTypeTable() {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kBuiltIn = {{
      {".avif", "image/avif"},
      {".css", "text/css; charset=utf-8"},
      {".gif", "image/gif"},
      {".htm", "text/html; charset=utf-8"},
      {".html", "text/html; charset=utf-8"},
      {".jpeg", "image/jpeg"},
      {".jpg", "image/jpeg"},
      {".js", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".pdf", "application/pdf"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".wasm", "application/wasm"},
      {".webp", "image/webp"},
      {".xml", "text/xml; charset=utf-8"},
  }};
  for (const auto& [extension, type] : kBuiltIn) set(extension, type);
}

void ContentTypeTable::set(std::string_view extension, std::string_view contentType) {
  lowered_[base::lowerAscii(extension)] = contentType;
  exact_[std::string(extension)] = contentType;
}

std::optional<std::string_view> ContentTypeTable::systemType(std::string_view type) {
  type = base::trimSpace(type);
  if (type.empty()) return std::nullopt;
  if (!base::equalsIgnoringAsciiCase(type.substr(0, 5), "text/") ||
      hasCharset(base::lowerAscii(type))) {
    return type;
  }
  return kept_.emplace_back(std::string(type) + "; charset=utf-8");
}

void ContentTypeTable::setSystemRow(std::string_view extension, std::string_view type) {
  if (extension.size() < 2 || extension.front() != '.') return;
  // Browsers refuse to run module scripts labelled as plain text, and some
  // Windows set-ups register .js that way.
  if (base::equalsIgnoringAsciiCase(extension, ".js") &&
      base::equalsIgnoringAsciiCase(base::trimSpace(type.substr(0, type.find(';'))),
                                    "text/plain")) {
    return;
  }
  set(extension, type);
}

void ContentTypeTable::addSystemRow(std::string_view extension, std::string_view contentType) {
  if (const auto type = systemType(kept_.emplace_back(contentType))) setSystemRow(extension, *type);
}

void ContentTypeTable::addMimeTypesText(std::string text) {
  std::string_view rest = kept_.emplace_back(std::move(text));
  // About one extension a line: no map grows while the rows go in.
  const auto lines = static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '\n'));
  exact_.reserve(exact_.size() + lines);
  lowered_.reserve(lowered_.size() + lines);
  std::string extension = ".";
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) {
      line = line.substr(0, hash);
    }
    // One type for every extension of its line, worked out once; most
    // lines name none.
    const std::string_view name = nextWord(line);
    std::string_view word = nextWord(line);
    if (word.empty()) continue;
    const std::optional<std::string_view> type = systemType(name);
    if (!type) continue;
    for (; !word.empty(); word = nextWord(line)) {
      extension.resize(1);
      extension += word;
      setSystemRow(extension, *type);
    }
  }
}

std::optional<std::string> ContentTypeTable::lookup(std::string_view fileName) const {
  const std::string_view extension = extensionOf(fileName);
  if (extension.empty()) return std::nullopt;
  if (const auto found = exact_.find(std::string(extension)); found != exact_.end()) {
    return std::string(found->second);
  }
  if (const auto found = lowered_.find(base::lowerAscii(extension)); found != lowered_.end()) {
    return std::string(found->second);
  }
  return std::nullopt;
}

namespace {

// Built on first use (thread-safe static initialisation: a lookup that
// comes while another thread builds it waits for that one) and never
// destroyed: the server's threads may outlive static destructors at exit.
const ContentTypeTable& contentTypes() {
  static const ContentTypeTable* const table = [] {
    auto* built = new ContentTypeTable();
    addSystemContentTypes(*built);
    return built;
  }();
  return *table;
}

}  // namespace

std::optional<std::string> contentTypeByName(std::string_view fileName) {
  return contentTypes().lookup(fileName);
}

void preloadContentTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    [[maybe_unused]] const auto started = os::startDetachedThread([] { contentTypes(); });
  });
}

}  // namespace zentavo::files
