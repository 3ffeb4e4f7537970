// zentavo-serve: the host's server without its window, for benchmarks and
// for tests that drive the server from outside (a browser, wrk).
//
//   zentavo-serve --web DIR --assets DIR [--settings FILE]
//
// Prints "127.0.0.1:<port>" on standard output once it listens, and serves
// until standard input closes or the process is killed.
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "os/log.h"
#include "http/listener.h"
#include "http/router.h"
#include "app/product_routes.h"

int main(int argc, char** argv) {
  std::string web = "web";
  std::string assets = "assets";
  std::string settings = "settings.json";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view name = argv[i];
    if (name == "--web") web = argv[i + 1];
    else if (name == "--assets") assets = argv[i + 1];
    else if (name == "--settings") settings = argv[i + 1];
    else {
      std::fprintf(stderr, "usage: zentavo-serve --web DIR --assets DIR [--settings FILE]\n");
      return 2;
    }
  }

  auto listener = zentavo::http::Listener::open();
  if (!listener) {
    zentavo::os::logLine("cannot start local server: " + listener.error().message);
    return 1;
  }
  auto routes = std::make_shared<const zentavo::http::RouteTable>(
      zentavo::app::buildRouteTable(web, assets, zentavo::app::productServices(settings)));
  if (auto started = zentavo::http::startServer(*listener, routes); !started) {
    zentavo::os::logLine("cannot start local server: " + started.error().message);
    return 1;
  }
  std::cout << listener->localAddress() << std::endl;

  // Serve until the parent closes our standard input.
  for (int c = std::getchar(); c != EOF; c = std::getchar()) {
  }
  listener->close();
  return 0;
}
