// Calling a handler as the connection loop does: requests built from a
// target, and the bytes a response would put on the wire.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/beast/core/string.hpp>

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
    } else if (const auto* shared = std::get_if<http::SharedSpan>(&part)) {
      out += shared->view();
    } else {
      std::string chunk;
      if (!http::readFileSlice(std::get<http::FileSlice>(part), chunk)) {
        ADD_FAILURE() << "file slice shorter than its length";
      }
      out += chunk;
    }
  }
  return out;
}

// A header's value from the response's fields or its prepared lines, or
// "<none>" when absent, so that expectations can name absence.
inline std::string headerOf(const http::Response& response, std::string_view name) {
  if (const auto found = response.headers.find(name); found != response.headers.end()) {
    return std::string(found->value());
  }
  std::string_view lines;
  if (response.preparedFields) lines = *response.preparedFields;
  while (!lines.empty()) {
    const std::string_view line = lines.substr(0, lines.find("\r\n"));
    lines.remove_prefix(std::min(lines.size(), line.size() + 2));
    const std::size_t colon = line.find(": ");
    if (colon != std::string_view::npos &&
        boost::beast::iequals(line.substr(0, colon), name)) {
      return std::string(line.substr(colon + 2));
    }
  }
  return "<none>";
}

inline std::string headerOf(const http::Response& response, http::Field field) {
  return headerOf(response, boost::beast::http::to_string(field));
}

}  // namespace zentavo::testing
