// The error value that every fallible operation of the host returns beside
// its result, as std::expected<T, Error>. Nothing is thrown across our code.
//
// `message` is the text that reaches a log line ("%v" in the log formats);
// `code` keeps the operating system's error where there is one, so that
// callers can tell causes apart (a missing file from a denied one) without
// parsing text.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <system_error>

namespace zentavo::base {

struct Error {
  std::string message;
  std::error_code code;

  // "context: system message", the form of every system failure we log.
  static Error system(std::error_code code, std::string_view context) {
    std::string text(context);
    if (!text.empty()) text += ": ";
    text += code.message();
    return Error{std::move(text), code};
  }

  static Error plain(std::string_view message) { return Error{std::string(message), {}}; }
};

template <class T>
using Result = std::expected<T, Error>;

// For operations that yield nothing but may fail.
using Status = std::expected<void, Error>;

}  // namespace zentavo::base
