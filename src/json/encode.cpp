#include "json/encode.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include "base/text.h"

namespace zentavo::json {


namespace {

void appendIndent(std::string& out, std::size_t depth) {
  out += '\n';
  out.append(depth * 2, ' ');
}

void appendString(std::string& out, std::string_view text) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char b = base::byteAt(text, i);
    if (b >= 0x80) {
      const std::size_t length = base::utf8SequenceLength(text, i);
      if (length == 0) {
        out += base::kReplacementCharacter;
        ++i;
        continue;
      }
      // U+2028 and U+2029 end a line in JavaScript source.
      if (length == 3 && b == 0xE2 && base::byteAt(text, i + 1) == 0x80 &&
          (base::byteAt(text, i + 2) == 0xA8 || base::byteAt(text, i + 2) == 0xA9)) {
        out += base::byteAt(text, i + 2) == 0xA8 ? "\\u2028" : "\\u2029";
      } else {
        out.append(text, i, length);
      }
      i += length;
      continue;
    }
    switch (b) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      default:
        if (b < 0x20) {
          out += "\\u00";
          base::appendHex(out, b, base::HexCase::lower);
        } else {
          out += static_cast<char>(b);
        }
    }
    ++i;
  }
  out += '"';
}

// Lays out significant `digits` d1…dk of the value d1.d2…dk × 10^exponent.
void appendDecimal(std::string& out, std::string_view digits, int exponent) {
  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;  // digits before the decimal point
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out += digits.substr(0, static_cast<std::size_t>(n));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  } else {
    out += digits.front();
    if (k > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += exponent < 0 ? "e-" : "e+";
    out += std::to_string(exponent < 0 ? -exponent : exponent);
  }
}

// The shortest digits that read back to the same double, laid out in
// fixed notation from 1e-6 up to 1e21 and in exponent notation outside it.
// Fixed-format to_chars is not enough above 2^53: it prints the double's
// exact binary value (1152921504606846976) where readers expect the
// shortest digits padded with zeros (1152921504606847000).
void appendNumber(std::string& out, double number) {
  if (!std::isfinite(number)) {
    out += "null";
    return;
  }
  if (std::signbit(number)) out += '-';
  const double magnitude = std::fabs(number);
  if (magnitude == 0) {
    out += '0';
    return;
  }
  char buffer[64];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
  if (ec != std::errc()) {  // cannot happen with this buffer size
    out += '0';
    return;
  }
  const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  const std::size_t e = text.find('e');
  std::string digits(text.substr(0, e));
  if (digits.size() > 1) digits.erase(1, 1);  // the decimal point
  int exponent = 0;
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
  appendDecimal(out, digits, exponent);
}

}  // namespace

namespace {

// Encodes into `out`; false as soon as `out` grows past `maxBytes`.
bool encodeInto(std::string& out, const Value& value, std::size_t maxBytes) {
  struct Frame {
    const Value* container;
    std::size_t index = 0;                   // arrays
    Value::Object::const_iterator member{};  // objects
  };
  std::vector<Frame> stack;

  // Writes a scalar or an empty container whole; opens any other container.
  auto begin = [&](const Value& v) {
    std::visit(
        [&](const auto& data) {
          using T = std::decay_t<decltype(data)>;
          if constexpr (std::is_same_v<T, std::nullptr_t>) {
            out += "null";
          } else if constexpr (std::is_same_v<T, bool>) {
            out += data ? "true" : "false";
          } else if constexpr (std::is_same_v<T, double>) {
            appendNumber(out, data);
          } else if constexpr (std::is_same_v<T, std::string>) {
            appendString(out, data);
          } else if constexpr (std::is_same_v<T, Value::Array>) {
            if (data.empty()) {
              out += "[]";
            } else {
              out += '[';
              stack.push_back(Frame{&v, 0, {}});
            }
          } else {
            if (data.empty()) {
              out += "{}";
            } else {
              out += '{';
              stack.push_back(Frame{&v, 0, data.begin()});
            }
          }
        },
        v.data());
  };

  begin(value);
  while (!stack.empty()) {
    if (out.size() > maxBytes) return false;
    Frame& top = stack.back();
    const Value* child = nullptr;
    const bool first = top.index == 0;
    if (top.container->isArray()) {
      const auto& array = top.container->asArray();
      if (top.index < array.size()) child = &array[top.index];
    } else {
      if (top.member != top.container->asObject().end()) child = &top.member->second;
    }
    if (child == nullptr) {
      const char close = top.container->isArray() ? ']' : '}';
      stack.pop_back();
      appendIndent(out, stack.size());
      out += close;
      continue;
    }
    if (!first) out += ',';
    appendIndent(out, stack.size());
    if (top.container->isObject()) {
      appendString(out, top.member->first);
      out += ": ";
      ++top.member;
    }
    ++top.index;
    begin(*child);  // may push, so `top` is not used after this
  }
  return out.size() <= maxBytes;
}

}  // namespace

std::string encode(const Value& value) {
  std::string out;
  encodeInto(out, value, std::string().max_size());
  return out;
}

base::Result<std::string> encode(const Value& value, std::size_t maxBytes) {
  std::string out;
  if (!encodeInto(out, value, maxBytes)) {
    return std::unexpected(
        base::Error::plain("encoding exceeds " + std::to_string(maxBytes) + " bytes"));
  }
  return out;
}

}  // namespace zentavo::json
