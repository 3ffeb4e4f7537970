#include "http/message.h"

namespace zentavo::http {

std::uint64_t Response::bodySize() const {
  std::uint64_t total = 0;
  for (const BodyPart& part : body) {
    if (const auto* bytes = std::get_if<std::string>(&part)) {
      total += bytes->size();
    } else if (const auto* shared = std::get_if<SharedBytes>(&part)) {
      total += (*shared)->size();
    } else {
      total += std::get<FileSlice>(part).length;
    }
  }
  return total;
}

void serializeFields(const Fields& fields, std::string& out) {
  for (const auto& field : fields) {
    out += field.name_string();
    out += ": ";
    out += field.value();
    out += "\r\n";
  }
}

}  // namespace zentavo::http
