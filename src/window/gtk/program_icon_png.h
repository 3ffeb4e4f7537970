// The program icon's 256-pixel image (resources/zentavo-256.png) as PNG
// bytes, embedded in the executable at build time.
#pragma once

#include <cstddef>

namespace zentavo::window::gtk {

extern const unsigned char kProgramIconPng[];
extern const std::size_t kProgramIconPngSize;

}  // namespace zentavo::window::gtk
