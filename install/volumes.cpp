#include "package/reader.h"

// Packages are single-volume until data volumes arrive.
HANDLE OpenNextVolume() { return INVALID_HANDLE_VALUE; }
