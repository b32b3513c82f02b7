#include "app/relaunch.h"

// Relaunching from removable media arrives later; setup then simply
// continues from the medium.
bool LaunchTempCopy(int, bool) { return false; }
