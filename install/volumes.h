// Positioning in the file-data stream, which may continue in volume files
// beside the setup file.
#pragma once
#include <stdint.h>

// Moves volumeHandle to stream offset x. 0, or the errorState that stops
// the installation (18 with the missing volume in errorDetail).
int SeekData(uint32_t x);
