#include "app/console.h"

namespace zentavo::app {

// A terminal is not a window of ours, and standard error must stay where it
// was pointed: there is nothing to hide.
void hideConsole() {}

}  // namespace zentavo::app
