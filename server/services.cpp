/*
 * Bundles the settings, connectivity and URL-opening handlers into one value, pairing the two
 * handlers that take a request body with the size limit for it.
 */
#include "server/services.h"

#include "server/check_online.h"
#include "server/open_url.h"
#include "server/settings.h"

namespace zentavo::http {

Services productServices(const std::filesystem::path& settingsPath) {
  Services services;
  services.settings = settingsHandler(settingsPath);
  services.settingsBodyLimit = kSettingsBodyLimit;
  services.checkOnline = checkOnlineHandler();
  services.openURL = openURLHandler(openURLInBrowser);
  services.openURLBodyLimit = kOpenURLBodyLimit;
  return services;
}

}  // namespace zentavo::http
