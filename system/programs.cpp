#include "system/programs.h"

// Running programs arrives with the system integration.
void RunStagePrograms(int, int, bool) {}
bool IsFrameworkPresent(unsigned) { return false; }
