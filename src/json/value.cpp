#include "json/value.h"

#include <utility>

namespace zentavo::json {


Value::Value(Value&& other) noexcept : data_(std::move(other.data_)) { other.data_ = nullptr; }

Value& Value::operator=(Value&& other) noexcept {
  if (this != &other) {
    // Destroy the old tree through the iterative destructor of a temporary,
    // not through the variant's recursive assignment.
    Value old(std::move(*this));
    data_ = std::move(other.data_);
    other.data_ = nullptr;
  }
  return *this;
}

Value::~Value() {
  // Children are moved out into a work list and emptied before they die, so
  // every nested destructor call finds containers with nothing in them.
  std::vector<Value> pending;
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
  if (!isArray() && !isObject()) return;
  takeChildren(data_);
  while (!pending.empty()) {
    Value next = std::move(pending.back());
    pending.pop_back();
    takeChildren(next.data_);
  }
}

}  // namespace zentavo::json
