// A helper of the settings tests: saves settings documents through the real
// endpoint as fast as it can until it is killed, so that the test can kill
// it in the middle of a save.
//
//   settings_crash_child SETTINGS_PATH STARTED_MARKER
//
// Documents alternate between a small and a large one, so that a torn
// write could not pass for a whole document: each one carries its own
// sequence number and the length of its padding. The marker file is created
// after the first save. The program ends by itself after 60 s so that it
// can never outlive a broken test run for long.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "http/message.h"
#include "services/settings.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: settings_crash_child SETTINGS_PATH STARTED_MARKER\n");
    return 2;
  }
  const auto handler = zentavo::services::settingsHandler(argv[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (long seq = 0; std::chrono::steady_clock::now() < deadline; ++seq) {
    const std::size_t padLength = seq % 2 == 0 ? 40000 : 10 + static_cast<std::size_t>(seq % 97);
    zentavo::http::Request request;
    request.method = zentavo::http::Verb::post;
    request.methodText = "POST";
    request.body = "{\"seq\":" + std::to_string(seq) + ",\"padLength\":" +
                   std::to_string(padLength) + ",\"pad\":\"" + std::string(padLength, 'x') +
                   "\"}";
    const auto response = handler(request);
    if (response.status != zentavo::http::Status::ok) {
      std::fprintf(stderr, "save %ld failed\n", seq);
      return 3;
    }
    if (seq == 0) std::ofstream(argv[2]) << "started\n";
  }
  return 0;
}
