// Where a Windows program's image ends in its file: what lies behind it
// (an uninstall log, for one) is not part of the program.
#pragma once
#include <stdint.h>

// The end of the sections' data, or of the signature when there is one
// behind them, read from the first n bytes of the file; 0 when they are
// not the headers of a PE program or do not hold all of them.
uint32_t ProgramImageEnd(const uint8_t* head, uint32_t n);
