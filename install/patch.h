// Files rebuilt from a base file and a patch.
#pragma once
#include <stdint.h>

// 1 when basePath now holds the patched file; 0 with errorState set.
int ApplyPatch(const uint8_t* entry, const char* basePath, unsigned start, unsigned end);
// The base entry of a patch entry, or null when the package names none.
uint8_t* PatchBase(const uint8_t* entry);
