#include "json/decode.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "base/text.h"

namespace zentavo::json {


namespace {

// The one refusal that callers tell apart from the others.
class DecodeCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "json"; }
  std::string message(int) const override { return "nesting too deep"; }
};

std::error_code tooDeepCode() {
  static const DecodeCategory category;
  return std::error_code(1, category);
}


void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Receives the members of the top-level object instead of the object
// itself; returns false to refuse the document.
using MemberSink = bool (*)(void* context, std::string_view key, Value&& value);

class Parser {
 public:
  Parser(std::string_view text, std::size_t maxDepth)
      : text_(text), maxDepth_(std::min(maxDepth, kMaxDepth)) {}

  // Parses the whole text. With a sink, the members of a top-level object
  // go to it and the object is returned empty.
  //
  // Containers are kept on a stack of our own rather than the call stack,
  // so nesting costs heap, not stack, up to the depth limit.
  base::Result<Value> parse(MemberSink sink, void* context) {
    sink_ = sink;
    context_ = context;
    skipSpace();
    for (;;) {
      auto value = readValue();
      if (!value) return std::unexpected(std::move(value.error()));
      if (!*value) continue;  // a container opened: its first value is next
      auto whole = settle(std::move(**value));
      if (!whole) return std::unexpected(std::move(whole.error()));
      if (*whole) return std::move(**whole);
    }
  }

 private:
  struct Frame {
    Value container;
    std::string key;  // the member whose value is being read
  };

  // Reads what starts here: a whole scalar or empty container, or nothing
  // when a container has opened.
  base::Result<std::optional<Value>> readValue() {
    if (atEnd()) return fail("unexpected end of input");
    const char c = text_[pos_];
    if (c == '{' || c == '[') return openContainer(c);
    auto scalar = readScalar(c);
    if (!scalar) return std::unexpected(std::move(scalar.error()));
    return std::optional<Value>(std::move(*scalar));
  }

  base::Result<std::optional<Value>> openContainer(char open) {
    if (stack_.size() >= maxDepth_) {
      auto error = fail("nesting too deep");
      error.error().code = tooDeepCode();
      return error;
    }
    ++pos_;
    const bool isObject = open == '{';
    stack_.push_back(Frame{isObject ? Value(Value::Object{}) : Value(Value::Array{}), {}});
    skipSpace();
    if (!atEnd() && text_[pos_] == (isObject ? '}' : ']')) {
      ++pos_;
      Value empty = std::move(stack_.back().container);
      stack_.pop_back();
      return std::optional<Value>(std::move(empty));
    }
    if (isObject) {
      if (auto status = readKey(stack_.back().key); !status) return std::unexpected(status.error());
    }
    return std::optional<Value>();
  }

  base::Result<Value> readScalar(char c) {
    if (c == '"') {
      std::string text;
      if (auto status = readString(text); !status) return std::unexpected(status.error());
      return Value(std::move(text));
    }
    if (c == 't') return readLiteral("true", Value(true));
    if (c == 'f') return readLiteral("false", Value(false));
    if (c == 'n') return readLiteral("null", Value(nullptr));
    if (c == '-' || base::isAsciiDigit(c)) {
      auto number = readNumber();
      if (!number) return std::unexpected(number.error());
      return Value(*number);
    }
    return fail("unexpected character");
  }

  base::Result<Value> readLiteral(std::string_view word, Value value) {
    if (!readWord(word)) return fail("invalid literal");
    return value;
  }

  // Hands a complete value to its container, closing every container that
  // ends right after it. Yields the text's value once none is left open,
  // else nothing: the next value is to be read.
  base::Result<std::optional<Value>> settle(Value value) {
    for (;;) {
      if (stack_.empty()) {
        skipSpace();
        if (!atEnd()) return fail("text after the value");
        return std::optional<Value>(std::move(value));
      }
      Frame& top = stack_.back();
      const bool isObject = top.container.isObject();
      if (auto added = add(top, std::move(value)); !added) return std::unexpected(added.error());
      skipSpace();
      if (atEnd()) return fail("unexpected end of input");
      const char next = text_[pos_++];
      if (next == ',') {
        skipSpace();
        if (isObject) {
          if (auto status = readKey(top.key); !status) return std::unexpected(status.error());
        }
        return std::optional<Value>();
      }
      if (next != (isObject ? '}' : ']')) return fail("expected ',' or a closing bracket");
      value = std::move(top.container);
      stack_.pop_back();
    }
  }

  base::Status add(Frame& top, Value value) {
    if (!top.container.isObject()) {
      top.container.asArray().push_back(std::move(value));
      return {};
    }
    if (sink_ != nullptr && stack_.size() == 1) {
      if (!sink_(context_, top.key, std::move(value))) return fail("unexpected member value");
    } else {
      top.container.asObject().insert_or_assign(std::move(top.key), std::move(value));
    }
    top.key.clear();
    return {};
  }

  bool atEnd() const { return pos_ >= text_.size(); }

  void skipSpace() {
    while (!atEnd() && base::isAsciiSpace(text_[pos_])) ++pos_;
  }

  std::unexpected<base::Error> fail(std::string_view what) const {
    return std::unexpected(
        base::Error::plain(std::string(what) + " at offset " + std::to_string(pos_)));
  }

  bool readWord(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // A member name, the colon after it, and the space before its value.
  base::Status readKey(std::string& key) {
    if (atEnd() || text_[pos_] != '"') return fail("expected a member name");
    if (auto status = readString(key); !status) return status;
    skipSpace();
    if (atEnd() || text_[pos_] != ':') return fail("expected ':'");
    ++pos_;
    skipSpace();
    return {};
  }

  std::optional<std::uint32_t> readHex4(std::size_t at) const {
    if (text_.size() - at < 4) return std::nullopt;
    std::uint32_t cp = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const int digit = base::hexValue(text_[at + k]);
      if (digit < 0) return std::nullopt;
      cp = cp * 16 + static_cast<std::uint32_t>(digit);
    }
    return cp;
  }

  // A string starting at the opening quote.
  base::Status readString(std::string& out) {
    out.clear();
    ++pos_;
    for (;;) {
      // Copy the plain run in one piece.
      std::size_t run = pos_;
      while (run < text_.size()) {
        const unsigned char b = base::byteAt(text_, run);
        if (b == '"' || b == '\\' || b < 0x20 || b >= 0x80) break;
        ++run;
      }
      out.append(text_, pos_, run - pos_);
      pos_ = run;
      if (atEnd()) return fail("unterminated string");
      const unsigned char b = base::byteAt(text_, pos_);
      if (b == '"') {
        ++pos_;
        return {};
      }
      if (b < 0x20) return fail("control character in string");
      if (b >= 0x80) {
        const std::size_t length = base::utf8SequenceLength(text_, pos_);
        if (length == 0) {
          out += base::kReplacementCharacter;
          ++pos_;
        } else {
          out.append(text_, pos_, length);
          pos_ += length;
        }
        continue;
      }
      // A backslash.
      if (text_.size() - pos_ < 2) return fail("unterminated string");
      const char escape = text_[pos_ + 1];
      pos_ += 2;
      switch (escape) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          const auto cp = readHex4(pos_);
          if (!cp) return fail("invalid \\u escape");
          pos_ += 4;
          if (*cp >= 0xD800 && *cp <= 0xDBFF) {
            // A high surrogate counts only with the low one right after it;
            // otherwise the next escape stands on its own.
            if (text_.size() - pos_ >= 6 && text_[pos_] == '\\' && text_[pos_ + 1] == 'u') {
              const auto low = readHex4(pos_ + 2);
              if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00));
                pos_ += 6;
                break;
              }
            }
            out += base::kReplacementCharacter;
          } else if (*cp >= 0xDC00 && *cp <= 0xDFFF) {
            out += base::kReplacementCharacter;
          } else {
            appendUtf8(out, *cp);
          }
          break;
        }
        default:
          pos_ -= 1;
          return fail("invalid escape");
      }
    }
  }

  base::Result<double> readNumber() {
    const std::size_t start = pos_;
    if (text_[pos_] == '-') ++pos_;
    if (atEnd() || !base::isAsciiDigit(text_[pos_])) return fail("invalid number");
    if (text_[pos_] == '0') {
      ++pos_;
    } else {
      while (!atEnd() && base::isAsciiDigit(text_[pos_])) ++pos_;
    }
    if (!atEnd() && text_[pos_] == '.') {
      ++pos_;
      if (atEnd() || !base::isAsciiDigit(text_[pos_])) return fail("invalid number");
      while (!atEnd() && base::isAsciiDigit(text_[pos_])) ++pos_;
    }
    if (!atEnd() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (!atEnd() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (atEnd() || !base::isAsciiDigit(text_[pos_])) return fail("invalid number");
      while (!atEnd() && base::isAsciiDigit(text_[pos_])) ++pos_;
    }
    const std::string_view number = text_.substr(start, pos_ - start);
    double result = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), result);
    if (ec == std::errc::result_out_of_range) {
      if (overflows(number)) return fail("number out of range");
      return number.front() == '-' ? -0.0 : 0.0;
    }
    if (ec != std::errc() || end != number.data() + number.size()) {
      return fail("invalid number");
    }
    return result;
  }

  // For a number that does not fit a double: true when it is too large,
  // false when it is too small. The two ranges are hundreds of decades
  // apart, so the decimal order of magnitude decides.
  static bool overflows(std::string_view number) {
    std::int64_t magnitude = 0;  // decimal exponent of the first significant digit, +1
    bool seenSignificant = false;
    bool inFraction = false;
    std::size_t i = number.front() == '-' ? 1 : 0;
    for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
      const char c = number[i];
      if (c == '.') {
        inFraction = true;
      } else if (!seenSignificant && c == '0') {
        if (inFraction) --magnitude;
      } else if (!seenSignificant) {
        seenSignificant = true;
        if (!inFraction) ++magnitude;
      } else if (!inFraction) {
        ++magnitude;
      }
    }
    std::int64_t exponent = 0;
    if (i < number.size()) {
      ++i;
      bool negative = false;
      if (number[i] == '+' || number[i] == '-') negative = number[i++] == '-';
      for (; i < number.size(); ++i) {
        if (exponent < 1'000'000'000) exponent = exponent * 10 + (number[i] - '0');
      }
      if (negative) exponent = -exponent;
    }
    return magnitude + exponent > 0;
  }

  std::string_view text_;
  std::size_t maxDepth_;
  std::size_t pos_ = 0;
  std::vector<Frame> stack_;
  MemberSink sink_ = nullptr;
  void* context_ = nullptr;
};

}  // namespace

base::Result<Value> decode(std::string_view text) { return decode(text, kMaxDepth); }

base::Result<Value> decode(std::string_view text, std::size_t maxDepth) {
  return Parser(text, maxDepth).parse(nullptr, nullptr);
}

bool nestedTooDeeply(const base::Error& error) { return error.code == tooDeepCode(); }

base::Result<std::string> decodeTextField(std::string_view body, std::string_view fieldName) {
  struct Context {
    std::string_view fieldName;
    std::string field;
  } context{fieldName, {}};
  MemberSink sink = [](void* opaque, std::string_view key, Value&& value) {
    auto& ctx = *static_cast<Context*>(opaque);
    if (!base::equalsIgnoringAsciiCase(key, ctx.fieldName)) return true;
    if (value.isNull()) return true;
    if (!value.isString()) return false;
    ctx.field = std::move(std::get<std::string>(value.data()));
    return true;
  };
  auto top = Parser(body, kMaxDepth).parse(sink, &context);
  if (!top) return std::unexpected(top.error());
  if (!top->isObject() && !top->isNull()) {
    return std::unexpected(base::Error::plain("expected an object or null"));
  }
  return std::move(context.field);
}

}  // namespace zentavo::json
