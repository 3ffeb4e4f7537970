/*
 * Reads JSON text into a tree of Values and writes such a tree back as indented text. Parsing,
 * encoding and destroying a tree each keep their own stack or work list on the heap instead of
 * recursing, so deep nesting does not use up the call stack. The parser hands each finished value
 * to the innermost open container, or, for decodeTextField, hands the outermost object's members
 * to a callback so that they are never collected. Malformed UTF-8 in strings becomes U+FFFD in
 * both directions instead of failing.
 */
#include "server/json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

#include "common/text.h"

namespace zentavo::json {

// ---------------------------------------------------------------------------
// Value

Value::Value(Value&& other) noexcept : data_(std::move(other.data_)) { other.data_ = nullptr; }

// Leaves `other` null, as the move constructor does. The self-assignment test matters: without it
// the value would be moved into `old` and lost.
Value& Value::operator=(Value&& other) noexcept {
  if (this != &other) {
    // Destroy the old tree through the iterative destructor of a temporary,
    // not through the variant's recursive assignment.
    Value old(std::move(*this));
    // The old tree is still alive here; it dies with `old` at the closing brace, after `other` has
    // been read.
    data_ = std::move(other.data_);
    // A moved-from variant keeps its alternative, so without this `other` would still count as an
    // array, object or string.
    other.data_ = nullptr;
  }
  return *this;
}

Value::~Value() {
  // Children are moved out into a work list and emptied before they die, so
  // every nested destructor call finds containers with nothing in them.
  std::vector<Value> pending;
  // Moves nested containers to the work list and leaves scalars behind, since destroying those
  // does not nest. The moved children are null by the time clear() destroys them. For [[1],2] the
  // list receives [1], while 2 dies in the clear().
  auto takeChildren = [&pending](Data& data) {
    if (auto* array = std::get_if<Array>(&data)) {
      for (Value& child : *array) {
        if (child.isArray() || child.isObject()) pending.push_back(std::move(child));
      }
      array->clear();
    } else if (auto* object = std::get_if<Object>(&data)) {
      for (auto& member : *object) {
        if (member.second.isArray() || member.second.isObject()) {
          pending.push_back(std::move(member.second));
        }
      }
      object->clear();
    }
  };
  // Scalars have no children, and the null values left by moves end here too.
  if (!isArray() && !isObject()) return;
  takeChildren(data_);
  while (!pending.empty()) {
    // Moved out first because takeChildren may grow `pending`, which would invalidate a reference
    // into it. By the end of the pass `next` is empty, so its own destructor finds nothing to
    // queue.
    Value next = std::move(pending.back());
    pending.pop_back();
    takeChildren(next.data_);
  }
}

// ---------------------------------------------------------------------------
// Decoding

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Exactly the four characters JSON allows between tokens, independent of the locale.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// char may be signed, and then a byte such as 0xE2 would compare as negative in the range tests.
unsigned char byteAt(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]);
}

// Encodes a code point of at most 0x10FFFF; the parser replaces surrogates before calling. U+00E9
// becomes C3 A9, and U+1F600 becomes F0 9F 98 80.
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

// Parses one text, once: pos_ is not reset between calls. It holds a view, so the text must
// outlive the parser.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // Parses the whole text. With a sink, the members of a top-level object
  // go to it and the object is returned empty.
  Result<Value> parse(MemberSink sink, void* context) {
    struct Frame {
      Value container;
      std::string key;  // the member whose value is being read
    };
    std::vector<Frame> stack;

    skipSpace();
    Value value;
    // Each pass reads the start of one value; the inner loop then attaches finished values. In
    // [1,[2]] the 1 is appended and the comma leads back here. The inner [ opens a second frame, 2
    // is appended to it, and the two closing brackets finish [2] and then the outer array within a
    // single run of the inner loop.
    for (;;) {
      // A value starts here.
      if (atEnd()) return fail("unexpected end of input");
      const char c = text_[pos_];
      // Turns false when a container with content was opened: its first element or member has to
      // be read before there is a value to attach.
      bool complete = true;
      if (c == '{' || c == '[') {
        // Tested before the push, so at most kMaxDepth containers are open at a time. An empty
        // container counts as a level too.
        if (stack.size() >= kMaxDepth) return fail("nesting too deep");
        ++pos_;
        stack.push_back(Frame{c == '{' ? Value(Value::Object{}) : Value(Value::Array{}), {}});
        skipSpace();
        const char close = c == '{' ? '}' : ']';
        // An immediate closing bracket is accepted here and nowhere else at the start of a value,
        // so [1,] fails with "unexpected character" at the bracket.
        if (!atEnd() && text_[pos_] == close) {
          ++pos_;
          value = std::move(stack.back().container);
          stack.pop_back();
        } else if (c == '{') {
          // Leaves pos_ at the member's value, which is where the next pass expects it.
          if (auto status = readKey(stack.back().key); !status) return std::unexpected(status.error());
          complete = false;
        } else {
          complete = false;
        }
      } else if (c == '"') {
        std::string text;
        if (auto status = readString(text); !status) return std::unexpected(status.error());
        value = Value(std::move(text));
      } else if (c == 't') {
        if (!readWord("true")) return fail("invalid literal");
        value = Value(true);
      } else if (c == 'f') {
        if (!readWord("false")) return fail("invalid literal");
        value = Value(false);
      } else if (c == 'n') {
        if (!readWord("null")) return fail("invalid literal");
        value = Value(nullptr);
      } else if (c == '-' || isDigit(c)) {
        auto number = readNumber();
        if (!number) return std::unexpected(number.error());
        value = Value(*number);
      } else {
        return fail("unexpected character");
      }
      if (!complete) continue;

      // `value` is complete: hand it to its container, closing every
      // container that ends right after it.
      for (;;) {
        if (stack.empty()) {
          skipSpace();
          if (!atEnd()) return fail("text after the value");
          return value;
        }
        // Valid until the pop_back below; nothing is pushed while this inner loop runs.
        Frame& top = stack.back();
        const bool isObject = top.container.isObject();
        if (isObject) {
          // A size of 1 with an object on top means a member of the outermost object. For
          // {"a":{"b":1}} the sink receives "a" with its whole object, never "b".
          if (sink != nullptr && stack.size() == 1) {
            // The sink gets a view of top.key, so the key may be cleared only after the call.
            if (!sink(context, top.key, std::move(value))) return fail("unexpected member value");
          } else {
            // When a name occurs twice, the later value replaces the earlier one.
            top.container.asObject().insert_or_assign(std::move(top.key), std::move(value));
          }
          top.key.clear();
        } else {
          top.container.asArray().push_back(std::move(value));
        }
        skipSpace();
        if (atEnd()) return fail("unexpected end of input");
        const char next = text_[pos_++];
        if (next == ',') {
          if (isObject) {
            skipSpace();
            if (auto status = readKey(top.key); !status) return std::unexpected(status.error());
          } else {
            skipSpace();
          }
          break;  // read the next value
        }
        if (next != (isObject ? '}' : ']')) return fail("expected ',' or a closing bracket");
        // Move the container out before the pop, which destroys the frame `top` refers to. It is
        // now the finished value that the next turn attaches one level up.
        value = std::move(top.container);
        stack.pop_back();
      }
    }
  }

 private:
  bool atEnd() const { return pos_ >= text_.size(); }

  void skipSpace() {
    while (!atEnd() && isSpace(text_[pos_])) ++pos_;
  }

  // The offset is a byte position, taken from pos_ at the moment of the call, so callers move pos_
  // first where it should point elsewhere.
  std::unexpected<Error> fail(std::string_view what) const {
    return std::unexpected(
        Error::plain(std::string(what) + " at offset " + std::to_string(pos_)));
  }

  // Moves pos_ only on a match. A text that ends early compares unequal, as substr stops at the
  // end. What follows the word is not looked at: "truex" reads as true, and the x is then refused
  // by parse().
  bool readWord(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // A member name, the colon after it, and the space before its value.
  Status readKey(std::string& key) {
    if (atEnd() || text_[pos_] != '"') return fail("expected a member name");
    if (auto status = readString(key); !status) return status;
    skipSpace();
    if (atEnd() || text_[pos_] != ':') return fail("expected ':'");
    ++pos_;
    skipSpace();
    return {};
  }

  // Looks ahead without moving pos_, so a caller can try an escape and leave it unread. `at` must
  // not exceed the text's size, or the subtraction would wrap around. "00e9" gives 0xE9.
  std::optional<std::uint32_t> readHex4(std::size_t at) const {
    if (text_.size() - at < 4) return std::nullopt;
    std::uint32_t cp = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const int digit = hexValue(text_[at + k]);
      if (digit < 0) return std::nullopt;
      cp = cp * 16 + static_cast<std::uint32_t>(digit);
    }
    return cp;
  }

  // A string starting at the opening quote.
  Status readString(std::string& out) {
    out.clear();
    // Steps over the opening quote, which the callers have already seen.
    ++pos_;
    for (;;) {
      // Copy the plain run in one piece.
      std::size_t run = pos_;
      while (run < text_.size()) {
        const unsigned char b = byteAt(text_, run);
        // These bytes need a decision: the end of the string, an escape, a control character, or
        // the start of a multi-byte sequence.
        if (b == '"' || b == '\\' || b < 0x20 || b >= 0x80) break;
        ++run;
      }
      out.append(text_, pos_, run - pos_);
      pos_ = run;
      if (atEnd()) return fail("unterminated string");
      const unsigned char b = byteAt(text_, pos_);
      if (b == '"') {
        ++pos_;
        return {};
      }
      if (b < 0x20) return fail("control character in string");
      if (b >= 0x80) {
        const std::size_t length = utf8SequenceLength(text_, pos_);
        if (length == 0) {
          // Skips a single byte, so a valid character right after a bad byte is still read, and
          // each further bad byte gets its own replacement.
          out += kReplacement;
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
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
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
                // For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                appendUtf8(out, 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00));
                pos_ += 6;
                // Leaves the switch, past the replacement for an unpaired surrogate.
                break;
              }
            }
            out += kReplacement;
          } else if (*cp >= 0xDC00 && *cp <= 0xDFFF) {
            out += kReplacement;
          } else {
            appendUtf8(out, *cp);
          }
          break;
        }
        default:
          // Points the message at the letter after the backslash.
          pos_ -= 1;
          return fail("invalid escape");
      }
    }
  }

  // Walks JSON's number grammar first and converts afterwards, because from_chars alone would also
  // take forms JSON forbids, such as 01 or 1.
  Result<double> readNumber() {
    const std::size_t start = pos_;
    if (text_[pos_] == '-') ++pos_;
    if (atEnd() || !isDigit(text_[pos_])) return fail("invalid number");
    // A leading zero ends the integer part. For 01 the number is 0, and parse() then refuses the 1
    // as text that does not belong there.
    if (text_[pos_] == '0') {
      ++pos_;
    } else {
      while (!atEnd() && isDigit(text_[pos_])) ++pos_;
    }
    if (!atEnd() && text_[pos_] == '.') {
      ++pos_;
      if (atEnd() || !isDigit(text_[pos_])) return fail("invalid number");
      while (!atEnd() && isDigit(text_[pos_])) ++pos_;
    }
    if (!atEnd() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (!atEnd() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (atEnd() || !isDigit(text_[pos_])) return fail("invalid number");
      while (!atEnd() && isDigit(text_[pos_])) ++pos_;
    }
    const std::string_view number = text_.substr(start, pos_ - start);
    double result = 0;
    const auto [end, ec] =
        std::from_chars(number.data(), number.data() + number.size(), result);
    // from_chars reports too large and too small with the same code and leaves `result` unset, so
    // the text has to tell them apart. 1e400 is refused, while -1e-400 becomes -0.0.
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
    // Counts integer digits from the first significant one, or subtracts the zeros between the
    // point and that digit. 123e-500 gives 3 - 500 = -497, too small; 0.00012e400 gives -3 + 400 =
    // 397, too large.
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
      // Compares the sign and steps over it at once. A digit follows, as readNumber has checked
      // the grammar.
      if (number[i] == '+' || number[i] == '-') negative = number[i++] == '-';
      for (; i < number.size(); ++i) {
        // Further digits are dropped once the value reaches a billion, so a very long exponent
        // cannot overflow the 64-bit integer.
        if (exponent < 1'000'000'000) exponent = exponent * 10 + (number[i] - '0');
      }
      if (negative) exponent = -exponent;
    }
    return magnitude + exponent > 0;
  }

  std::string_view text_;
  // Never beyond text_.size(), which the `text_.size() - pos_` tests rely on.
  std::size_t pos_ = 0;
};

}  // namespace

Result<Value> decode(std::string_view text) { return Parser(text).parse(nullptr, nullptr); }

// Returns the string member whose name matches without regard to ASCII case. A missing or null
// member, or a null document, gives an empty string. The whole body is still parsed, so a syntax
// error after the field fails the call.
Result<std::string> decodeTextField(std::string_view body, std::string_view fieldName) {
  struct Context {
    std::string_view fieldName;
    std::string field;
  } context{fieldName, {}};
  // Captures nothing, as it must convert to a plain function pointer; its state travels through
  // `opaque`. Returning true for other names drops their values.
  MemberSink sink = [](void* opaque, std::string_view key, Value&& value) {
    auto& ctx = *static_cast<Context*>(opaque);
    if (!equalsIgnoringAsciiCase(key, ctx.fieldName)) return true;
    // A null does not clear an earlier match: {"a":"x","a":null} still yields x, whereas a second
    // string would replace it.
    if (value.isNull()) return true;
    if (!value.isString()) return false;
    ctx.field = std::move(std::get<std::string>(value.data()));
    return true;
  };
  auto top = Parser(body).parse(sink, &context);
  if (!top) return std::unexpected(top.error());
  // Arrays and scalars bypass the sink and are refused once parsed. An object arrives here empty,
  // its members having gone to the sink.
  if (!top->isObject() && !top->isNull()) {
    return std::unexpected(Error::plain("expected an object or null"));
  }
  // The explicit move is needed: a member of a local variable is not moved implicitly on return.
  return std::move(context.field);
}

// ---------------------------------------------------------------------------
// Encoding

namespace {

void appendIndent(std::string& out, std::size_t depth) {
  out += '\n';
  out.append(depth * 2, ' ');
}

void appendString(std::string& out, std::string_view text) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char b = byteAt(text, i);
    if (b >= 0x80) {
      const std::size_t length = utf8SequenceLength(text, i);
      if (length == 0) {
        out += kReplacement;
        ++i;
        continue;
      }
      // U+2028 and U+2029 end a line in JavaScript source.
      if (length == 3 && b == 0xE2 && byteAt(text, i + 1) == 0x80 &&
          (byteAt(text, i + 2) == 0xA8 || byteAt(text, i + 2) == 0xA9)) {
        // Written as an escape, which a JSON reader turns back into the same character.
        out += byteAt(text, i + 2) == 0xA8 ? "\\u2028" : "\\u2029";
      } else {
        out.append(text, i, length);
      }
      i += length;
      continue;
    }
    switch (b) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      // JSON would allow these three as they are. Escaped, they read back unchanged, but a
      // sequence such as </script> cannot appear in the output.
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default:
        if (b < 0x20) {
          out += "\\u00";
          appendHex(out, b, HexCase::lower);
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
  // An integer, padded with zeros: digits 15 with exponent 3 have n = 4 and give 1500.
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    // The point falls inside the digits: 1234 with exponent 1 has n = 2 and gives 12.34.
    out += digits.substr(0, static_cast<std::size_t>(n));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    // Below 1, with -n zeros after the point: 5 with exponent -4 has n = -3 and gives 0.0005. The
    // smallest exponent here is -6; 1e-7 has n = -6 and falls through to the last branch.
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  } else {
    // One digit before the point, and a sign on the exponent in both directions: 15 with exponent
    // 21 gives 1.5e+21.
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
  // JSON has no notation for infinities or NaN.
  if (!std::isfinite(number)) {
    out += "null";
    return;
  }
  // Tests the sign bit instead of comparing with 0, so negative zero is written as -0.
  if (std::signbit(number)) out += '-';
  const double magnitude = std::fabs(number);
  if (magnitude == 0) {
    out += '0';
    return;
  }
  char buffer[64];
  // Without a precision argument to_chars produces the shortest digits that read back exactly.
  // 1500 comes out as 1.5e+03, which splits into digits 15 and exponent 3 below.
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
  // Steps over a plus sign, which from_chars does not accept; it reads a minus itself.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
  appendDecimal(out, digits, exponent);
}

}  // namespace

namespace {

// Encodes into `out`; false as soon as `out` grows past `maxBytes`.
bool encodeInto(std::string& out, const Value& value, std::size_t maxBytes) {
  // An open container and the position of its next child. `index` advances for objects as well,
  // where it tells whether a comma is due. The pointers and iterators refer to the caller's tree,
  // which does not change during encoding.
  struct Frame {
    const Value* container;
    std::size_t index = 0;                     // arrays
    Value::Object::const_iterator member{};    // objects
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
  // Each pass writes one child of the innermost container or closes it. The stack's size is the
  // indentation level: in {"a":[1]} the name is written at level 1 and the 1 at level 2.
  while (!stack.empty()) {
    // Tested once per pass, so a single long string can overshoot the limit before it is noticed.
    // The test at the end covers what the last pass added.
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
      // Popped before the indent, so that the closing bracket lines up with the line that opened
      // the container.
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
      // Advanced before begin(), which may reallocate the stack. `child` stays valid, as it points
      // into the tree and not into the frame.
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
  // No string can grow past this limit, so the result needs no check.
  encodeInto(out, value, std::string().max_size());
  return out;
}

// An encoding of exactly maxBytes is accepted. On failure the partial text is discarded.
Result<std::string> encode(const Value& value, std::size_t maxBytes) {
  std::string out;
  if (!encodeInto(out, value, maxBytes)) {
    return std::unexpected(Error::plain("encoding exceeds " + std::to_string(maxBytes) + " bytes"));
  }
  return out;
}

}  // namespace zentavo::json
