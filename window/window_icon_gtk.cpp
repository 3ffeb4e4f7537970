#include "window/window_icon.h"

namespace zentavo::window {

// The place for the program icon on the GTK window. It does nothing yet:
// the icon is set here once the program icon is part of the build.
void applyWindowIcon(const Window& window) { (void)window; }

}  // namespace zentavo::window
