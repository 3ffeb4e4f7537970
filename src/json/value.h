// The JSON value of the settings document and of the service request
// bodies; decode.h reads one from text, encode.h writes one out.
//
// Written here rather than taken from a library because the stored bytes are
// part of the page's contract and no JSON library packaged by Debian writes
// them: keys sorted by their UTF-8 bytes, HTML-safe escaping (<, >, & and
// U+2028/U+2029 as \u escapes), numbers in the shortest round-trip form with
// the exponent written only outside [1e-6, 1e21), invalid UTF-8 read as
// U+FFFD, and a hard nesting limit that is enforced without recursion.
//
// No function of the codec recurses on the machine stack, not even the
// destructor of a deeply nested Value: request bodies come from the page,
// and the server's threads have small stacks (about 1 MiB on Windows).
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zentavo::json {

class Value {
 public:
  using Array = std::vector<Value>;
  // std::less<std::string> compares as unsigned bytes, which is the UTF-8
  // byte order in which objects are encoded.
  using Object = std::map<std::string, Value, std::less<>>;
  using Data = std::variant<std::nullptr_t, bool, double, std::string, Array, Object>;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : data_(b) {}
  Value(double d) : data_(d) {}
  Value(int i) : data_(static_cast<double>(i)) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(std::string_view s) : data_(std::string(s)) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(Array a) : data_(std::move(a)) {}
  Value(Object o) : data_(std::move(o)) {}

  // Copying recurses over the tree; values from the decoder are meant to be
  // moved, which does not.
  Value(const Value&) = default;
  Value& operator=(const Value&) = default;
  // A moved-from value is null.
  Value(Value&& other) noexcept;
  Value& operator=(Value&& other) noexcept;
  // Iterative, so that destroying a value nested 10,000 deep needs no more
  // stack than destroying a flat one.
  ~Value();

  bool isNull() const { return std::holds_alternative<std::nullptr_t>(data_); }
  bool isBool() const { return std::holds_alternative<bool>(data_); }
  bool isNumber() const { return std::holds_alternative<double>(data_); }
  bool isString() const { return std::holds_alternative<std::string>(data_); }
  bool isArray() const { return std::holds_alternative<Array>(data_); }
  bool isObject() const { return std::holds_alternative<Object>(data_); }

  // Each accessor requires the matching kind.
  bool asBool() const { return std::get<bool>(data_); }
  double asNumber() const { return std::get<double>(data_); }
  const std::string& asString() const { return std::get<std::string>(data_); }
  const Array& asArray() const { return std::get<Array>(data_); }
  Array& asArray() { return std::get<Array>(data_); }
  const Object& asObject() const { return std::get<Object>(data_); }
  Object& asObject() { return std::get<Object>(data_); }

  const Data& data() const { return data_; }
  Data& data() { return data_; }

  // Structural equality (recursive: meant for tests and small values).
  friend bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

 private:
  Data data_;
};

}  // namespace zentavo::json
