#include "wizard/progress.h"

// The installing screen arrives with the wizard; until then progress goes
// nowhere.
void SetProgressPercent(unsigned) {}
void SetProgressFile(const char*) {}
