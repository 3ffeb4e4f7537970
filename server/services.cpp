#include "server/services.h"

namespace zentavo::http {

Services productServices(const std::filesystem::path& settingsPath) {
  (void)settingsPath;
  Services services;
  return services;
}

}  // namespace zentavo::http
