// Helpers for the static-content tests: a temporary folder tree, requests
// built from a target as the connection loop would, and the bytes a
// response would put on the wire.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "server/http_message.h"
#include "server/url.h"

namespace zentavo::testing {

// A fresh folder under the system's temporary folder, removed again at the
// end of its scope.
class TempFolder {
 public:
  TempFolder() {
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    path_ = std::filesystem::temp_directory_path() /
            ("zentavo-static-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Writes `content` to the UTF-8 relative name `name`, creating folders.
  std::filesystem::path write(std::u8string_view name, std::string_view content) const {
    const std::filesystem::path file = path_ / std::filesystem::path(name);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return file;
  }

  std::filesystem::path folder(std::u8string_view name) const {
    const std::filesystem::path dir = path_ / std::filesystem::path(name);
    std::filesystem::create_directories(dir);
    return dir;
  }

 private:
  std::filesystem::path path_;
};

// A request as the connection loop hands it to a handler.
inline http::Request makeRequest(std::string_view method, std::string_view target) {
  http::Request request;
  request.methodText = std::string(method);
  request.method = boost::beast::http::string_to_verb(method);
  request.target = std::string(target);
  if (auto parsed = http::parseTarget(target)) {
    request.path = parsed->path;
    request.rawPath = parsed->rawPath;
    request.query = parsed->query;
  }
  return request;
}

// The body bytes, file slices read from their files.
inline std::string bodyOf(const http::Response& response) {
  std::string out;
  for (const http::BodyPart& part : response.body) {
    if (const auto* bytes = std::get_if<std::string>(&part)) {
      out += *bytes;
      continue;
    }
    const auto& slice = std::get<http::FileSlice>(part);
    std::string chunk(static_cast<std::size_t>(slice.length), '\0');
    std::size_t filled = 0;
    while (filled < chunk.size()) {
      auto got = slice.file->readAt(slice.offset + filled,
                                    std::span<char>(chunk.data() + filled, chunk.size() - filled));
      if (!got || *got == 0) {
        ADD_FAILURE() << "file slice shorter than its length";
        break;
      }
      filled += *got;
    }
    out += chunk.substr(0, filled);
  }
  return out;
}

// A header's value, or "<none>" when absent, so that expectations can name
// absence.
inline std::string headerOf(const http::Response& response, http::Field field) {
  const auto found = response.headers.find(field);
  if (found == response.headers.end()) return "<none>";
  return std::string(found->value());
}

inline std::string headerOf(const http::Response& response, std::string_view name) {
  const auto found = response.headers.find(name);
  if (found == response.headers.end()) return "<none>";
  return std::string(found->value());
}

}  // namespace zentavo::testing
