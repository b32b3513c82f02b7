// The target path of a file-list entry.
#pragma once
#include <stdint.h>

// Writes the entry's full target path into workPath; inUse, when given,
// receives whether an existing file there is in use.
void ResolveTargetPath(const uint8_t* entry, bool* inUse);
