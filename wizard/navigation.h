// Moving between the screens of the package's screen sequence.
#pragma once

#include "format/layout.h"

// Prepares the move to the first screen of the type in the sequence;
// 0 when the sequence holds it, 0xFF when it does not.
int GoToScreen(int type);
