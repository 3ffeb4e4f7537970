#include "http/message.h"

namespace zentavo::http {

std::uint64_t Response::bodySize() const {
  std::uint64_t total = 0;
  for (const BodyPart& part : body) {
    if (const auto* bytes = std::get_if<std::string>(&part)) {
      total += bytes->size();
    } else {
      total += std::get<FileSlice>(part).length;
    }
  }
  return total;
}

}  // namespace zentavo::http
