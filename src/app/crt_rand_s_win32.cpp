// rand_s for the C++ runtime, from the system's generator.
//
// libstdc++'s std::random_device calls msvcrt's rand_s through the import
// pointer __imp_rand_s, and the static libstdc++ links it in whether the
// program uses it or not (its locale facets reach it). mingw-w64 supplies
// that pointer with a stub that finds rand_s through GetModuleHandleW and
// GetProcAddress, which would put
// GetModuleHandleW into the executable's import table, where it must not be
// (the host looks it up by name at its first call). Defining the pointer
// here keeps the stub out of the link. The generator is the system's, as
// rand_s itself uses on Windows (os/random.h).
//
// Built into each executable that links zentavo_app, as an object of its
// own: in a static library it would be linked too late to count.
#include <cerrno>
#include <span>

#include "os/random.h"

namespace {

int __cdecl systemRandS(unsigned int* value) {
  if (value == nullptr) return EINVAL;
  if (!zentavo::os::fillRandom(std::span(reinterpret_cast<unsigned char*>(value), sizeof *value))) {
    *value = 0;
    return ENOMEM;
  }
  return 0;
}

}  // namespace

extern "C" {
// The name the compiler gives a dllimport of rand_s; the stub defines the same.
extern int(__cdecl* __imp_rand_s)(unsigned int*);
int(__cdecl* __imp_rand_s)(unsigned int*) = systemRandS;
}
