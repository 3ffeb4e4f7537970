// The product's route table, where the generic router meets the product's
// handlers: "/assets/" (the assets folder behind the prefix-stripping
// adapter), the three services, and "/" (the web folder).
//
// The services come in as handlers, so that tests can serve the real
// folders beside handlers of their own.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>

#include "http/router.h"
#include "services/settings.h"

namespace zentavo::app {

struct Services {
  http::Handler settings;
  std::size_t settingsBodyLimit = 0;
  http::Handler checkOnline;
  http::Handler openURL;
  std::size_t openURLBodyLimit = 0;
};

// The real services: the settings endpoint on `settingsPath`, the
// connectivity probe of the fixed public host, and the map-page opener
// with the platform's browser.
Services productServices(const std::filesystem::path& settingsPath);

// The same over the process's one settings store, which the host also
// reads and writes itself.
Services productServices(std::shared_ptr<services::SettingsStore> settings);

http::RouteTable buildRouteTable(const std::filesystem::path& webDir,
                                 const std::filesystem::path& assetsDir, Services handlers);

}  // namespace zentavo::app
