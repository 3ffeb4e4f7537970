// Claims the folder of the settings path argv[1], writes the file argv[2]
// to say so, and waits to be killed, as a first copy that then crashes.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "app/instance.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  auto claim = zentavo::app::claimInstance(argv[1]);
  if (!claim || !claim->has_value()) {
    std::fprintf(stderr, "no claim\n");
    return 1;
  }
  std::ofstream(argv[2]) << "claimed\n";
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}
