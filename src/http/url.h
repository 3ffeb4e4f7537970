// The request-target: splitting it into path and query, and the
// percent-encoding rules of URL paths.
//
// A path arrives escaped. Handlers see it decoded (`path`), and also as sent
// (`rawPath`) when the sender's escaping differs from the standard one, so
// that "/a%2Fb" (one segment) stays distinguishable from "/a/b" (two).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zentavo::http {

struct Target {
  std::string path;
  std::string rawPath;  // empty when it equals escapePath(path)
  std::string query;
  // The authority of an absolute-form target ("http://host/path"), which
  // takes the place of the Host header.
  std::optional<std::string> authority;
};

// Origin form ("/p?q") or absolute form ("http://h/p?q"). Fails on any
// other form and on malformed percent-escapes.
std::optional<Target> parseTarget(std::string_view target);

// A path with "." and ".." resolved without climbing above "/" and
// repeated slashes collapsed; a trailing slash is kept, and an empty path
// is "/".
std::string cleanPath(std::string_view path);

// The standard escaping of a decoded path: every byte but the unreserved
// characters and "$&+,/:;=@" is written %XX.
std::string escapePath(std::string_view path);

// The path as the route table matches it: the raw path when there is one,
// otherwise the standard escaping of the decoded path.
std::string escapedPath(std::string_view path, std::string_view rawPath);

}  // namespace zentavo::http
