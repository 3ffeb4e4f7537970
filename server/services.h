// The product's three services, as the route table receives them: the
// settings endpoint on `settingsPath`, the connectivity probe of the fixed
// public host, and the map-page opener with the platform's browser.
#pragma once

#include <filesystem>

#include "server/routes.h"

namespace zentavo::http {

Services productServices(const std::filesystem::path& settingsPath);

}  // namespace zentavo::http
