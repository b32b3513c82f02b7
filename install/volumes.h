// Positioning in the file-data stream, which may continue in volume files
// beside the setup file.
#pragma once
#include <stdint.h>

// Opens the setup file as volume 0 and positions it at the first byte of
// its file data. False when it cannot be opened or lost its data.
bool OpenFirstVolume();
// Moves volumeHandle to stream offset x. 0, or the errorState that stops
// the installation: 18 with the volume that cannot be opened in
// errorDetail, or 15 when the user gave up asking for its disk.
int SeekData(uint32_t x);
