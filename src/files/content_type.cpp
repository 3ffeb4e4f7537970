#include "files/content_type.h"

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
  for (const auto& [extension, type] : kBuiltIn) set(extension, std::string(type));
}

void ContentTypeTable::set(std::string_view extension, std::string contentType) {
  lowered_[base::lowerAscii(extension)] = contentType;
  exact_[std::string(extension)] = std::move(contentType);
}

void ContentTypeTable::addSystemRow(std::string_view extension, std::string_view contentType) {
  contentType = base::trimSpace(contentType);
  if (extension.size() < 2 || extension.front() != '.' || contentType.empty()) return;
  std::string type(contentType);
  const std::string lowered = base::lowerAscii(type);
  if (lowered.starts_with("text/") && !hasCharset(lowered)) type += "; charset=utf-8";
  // Browsers refuse to run module scripts labelled as plain text, and some
  // Windows set-ups register .js that way.
  if (base::lowerAscii(extension) == ".js" &&
      base::trimSpace(std::string_view(lowered).substr(0, lowered.find(';'))) == "text/plain") {
    return;
  }
  set(extension, std::move(type));
}

void ContentTypeTable::addMimeTypesText(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) {
      line = line.substr(0, hash);
    }
    std::string_view type;
    while (true) {
      line = base::trimSpace(line);
      if (line.empty()) break;
      const std::size_t space = line.find_first_of(" \t");
      const std::string_view word = line.substr(0, space);
      line = space == std::string_view::npos ? std::string_view() : line.substr(space);
      if (type.empty()) {
        type = word;
      } else {
        addSystemRow("." + std::string(word), type);
      }
    }
  }
}

std::optional<std::string> ContentTypeTable::lookup(std::string_view fileName) const {
  const std::string_view extension = extensionOf(fileName);
  if (extension.empty()) return std::nullopt;
  if (const auto found = exact_.find(std::string(extension)); found != exact_.end()) {
    return found->second;
  }
  if (const auto found = lowered_.find(base::lowerAscii(extension)); found != lowered_.end()) {
    return found->second;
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
