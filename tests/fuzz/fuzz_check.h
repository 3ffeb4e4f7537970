// Shared by the fuzz targets: a property check that stops the run with a
// message (libFuzzer then saves the input that broke it), and a small
// folder tree for the targets that serve files.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace zentavo::fuzz {

// Not assert(): it must hold in every build, release included.
inline void check(bool holds, std::string_view what, std::string_view input = {}) {
  if (holds) return;
  std::fprintf(stderr, "property failed: %.*s\n", static_cast<int>(what.size()), what.data());
  if (!input.empty()) {
    std::fprintf(stderr, "on: \"");
    for (const char c : input.substr(0, 400)) {
      const auto u = static_cast<unsigned char>(c);
      if (u >= 0x20 && u < 0x7f && c != '"' && c != '\\') std::fputc(c, stderr);
      else std::fprintf(stderr, "\\x%02x", u);
    }
    std::fprintf(stderr, "\"\n");
  }
  std::abort();
}

// The text that lies beside the served folders and must never be sent.
// Its control byte keeps the server from echoing it: the HTTP parser
// refuses controls in a request-target, and the JSON encoder escapes them,
// so the text can reach a reply only by being read from the file.
inline constexpr std::string_view kSecret = "zentavo-fuzz\x01secret-8c1f";

// <tmp>/zentavo-fuzz-<pid>/ holding
//   secret.txt                 (outside both roots: never served)
//   web/index.html, web/app.js, web/sub/page.css, web/assets/decoy.txt
//   assets/a.css, assets/img/ (empty folder), assets/data.bin
//   settings.json is left to the settings handler.
// Made once per process and removed at exit.
class Tree {
 public:
  static const Tree& get() {
    static const Tree tree;
    return tree;
  }
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path web() const { return root_ / "web"; }
  std::filesystem::path assets() const { return root_ / "assets"; }
  std::filesystem::path settings() const { return root_ / "settings.json"; }

 private:
  Tree() {
    // tmpfs when there is one: the settings handler writes on every POST.
    std::filesystem::path base = "/dev/shm";
    std::error_code ec;
    if (!std::filesystem::is_directory(base, ec)) base = std::filesystem::temp_directory_path();
    root_ = base / ("zentavo-fuzz-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_, ec);
    write("secret.txt", std::string(kSecret) + "\n");
    write("web/index.html", "<!doctype html><title>fuzz</title>\n");
    write("web/app.js", "console.log('fuzz');\n");
    write("web/sub/page.css", "body{}\n");
    write("web/assets/decoy.txt", "decoy\n");
    write("assets/a.css", "a{}\n");
    write("assets/data.bin", std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 12));
    std::filesystem::create_directories(root_ / "assets/img", ec);
    static const std::filesystem::path* removeAtExit = &root_;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(*removeAtExit, ignored);
    });
  }
  void write(std::string_view name, std::string_view content) const {
    const auto path = root_ / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  std::filesystem::path root_;
};

}  // namespace zentavo::fuzz
