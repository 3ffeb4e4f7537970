#include "app/product_routes.h"

#include <utility>
#include <vector>

#include "files/static_files.h"
#include "services/check_online.h"
#include "services/open_url.h"
#include "services/settings.h"

namespace zentavo::app {

Services productServices(const std::filesystem::path& settingsPath) {
  return productServices(std::make_shared<services::SettingsStore>(settingsPath));
}

Services productServices(std::shared_ptr<services::SettingsStore> settings) {
  Services product;
  product.settings = services::settingsHandler(std::move(settings));
  product.settingsBodyLimit = services::kSettingsBodyLimit;
  product.checkOnline = services::checkOnlineHandler();
  product.openURL = services::openURLHandler(services::openURLInBrowser);
  product.openURLBodyLimit = services::kOpenURLBodyLimit;
  return product;
}

http::RouteTable buildRouteTable(const std::filesystem::path& webDir,
                                 const std::filesystem::path& assetsDir, Services handlers) {
  using files::staticFileHandler;
  std::vector<http::Route> routes;
  routes.push_back({"/assets/", http::stripPrefix("/assets/", staticFileHandler(assetsDir)), 0});
  // Each service waits on the disk, the network or another program. Saves
  // keep their order and a thread of their own, so neither a probe waiting
  // out its time-out nor a browser being started delays them.
  using http::Work;
  routes.push_back(
      {"/api/settings", std::move(handlers.settings), handlers.settingsBodyLimit, Work::serial});
  routes.push_back({"/api/check-online", std::move(handlers.checkOnline), 0, Work::blocking});
  routes.push_back(
      {"/api/open-url", std::move(handlers.openURL), handlers.openURLBodyLimit, Work::blocking});
  routes.push_back({"/", staticFileHandler(webDir), 0});
  return http::RouteTable(std::move(routes));
}

}  // namespace zentavo::app
