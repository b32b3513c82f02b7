#include "wizard/navigation.h"

// Screens arrive with the screen engine; until then no sequence holds one.
int GoToScreen(int) { return 0xFF; }
