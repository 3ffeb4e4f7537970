// Calling a handler as the connection loop does: requests built from a
// target, and the bytes a response would put on the wire.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "http/message.h"
#include "http/url.h"

namespace zentavo::testing {

// A request as the connection loop hands it to a handler, its body read.
inline http::Request makeRequest(std::string_view method, std::string_view target,
                                 std::string body = {}) {
  http::Request request;
  request.methodText = std::string(method);
  request.method = boost::beast::http::string_to_verb(method);
  request.target = std::string(target);
  if (auto parsed = http::parseTarget(target)) {
    request.path = parsed->path;
    request.rawPath = parsed->rawPath;
    request.query = parsed->query;
  }
  request.body = std::move(body);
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
