// The console step: hides the console window that the process was started
// with, if any, and detaches the process from it. Runs once, before
// anything else of the host. Does nothing where there is no console window
// to hide.
#pragma once

namespace zentavo::app {

void hideConsole();

}  // namespace zentavo::app
