#include <cstdio>
#include <string>
#include <utility>

#include "files/content_type.h"

namespace zentavo::files {

void addSystemContentTypes(ContentTypeTable& table) {
  // A missing or unreadable file leaves the built-in rows alone.
  std::FILE* file = std::fopen("/etc/mime.types", "rbe");
  if (file == nullptr) return;
  std::string text;
  char buffer[16384];
  while (true) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
    if (got == 0) break;
    text.append(buffer, got);
  }
  std::fclose(file);
  table.addMimeTypesText(std::move(text));
}

}  // namespace zentavo::files
