#include "http/message.h"

namespace zentavo::http {

std::uint64_t Response::bodySize() const {
  std::uint64_t total = 0;
  for (const BodyPart& part : body) {
    if (const auto* bytes = std::get_if<std::string>(&part)) {
      total += bytes->size();
    } else if (const auto* shared = std::get_if<SharedSpan>(&part)) {
      total += shared->length;
    } else {
      total += std::get<FileSlice>(part).length;
    }
  }
  return total;
}

bool readFileSlice(const FileSlice& slice, std::string& out) {
  out.resize(static_cast<std::size_t>(slice.length));
  std::size_t filled = 0;
  while (filled < out.size()) {
    auto read = slice.file->readAt(slice.offset + filled,
                                   std::span<char>(out.data() + filled, out.size() - filled));
    if (!read || *read == 0) return false;
    filled += *read;
  }
  return true;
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
