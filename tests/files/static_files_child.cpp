// Serves one GET of `target` from the folder `root` through the static file
// handler and prints "uid <effective uid>", the status and the body, one
// per line, for the tests that run it as another user than theirs.
//
// Usage: static_files_child ROOT TARGET
#include <unistd.h>

#include <cstdio>
#include <string>

#include "files/static_files.h"
#include "tests/support/handler_calls.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: static_files_child ROOT TARGET\n", stderr);
    return 2;
  }
  namespace z = zentavo;
  const z::http::Response response =
      z::files::staticFileHandler(argv[1])(z::testing::makeRequest("GET", argv[2]));
  const std::string out = "uid " + std::to_string(::geteuid()) + "\n" +
                          std::to_string(static_cast<unsigned>(response.status)) + "\n" +
                          z::testing::bodyOf(response);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
