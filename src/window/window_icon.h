// The icon step: puts the program icon on the window, once, from inside the
// event loop (the main sequence dispatches it after navigate).
#pragma once

namespace zentavo::window {

class Window;

void applyWindowIcon(const Window& window);

}  // namespace zentavo::window
