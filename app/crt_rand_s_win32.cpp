// rand_s for the C++ runtime, from the system's generator.
//
// std::random_device calls msvcrt's rand_s through the import pointer
// __imp_rand_s. mingw-w64 supplies that pointer with a stub that finds
// rand_s through GetModuleHandleW and GetProcAddress, which would put
// GetModuleHandleW into the executable's import table, where it must not be
// (the host looks it up by name at its first call). Defining the pointer
// here keeps the stub out of the link. The generator is the one rand_s
// itself uses on Windows, through bcrypt, which the image imports already.
//
// Built into each executable that links zentavo_app, as an object of its
// own: in a static library it would be linked too late to count.
#include <windows.h>
#include <bcrypt.h>

#include <cerrno>

namespace {

int __cdecl systemRandS(unsigned int* value) {
  if (value == nullptr) return EINVAL;
  const NTSTATUS status = BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(value), sizeof *value,
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status < 0) {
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
