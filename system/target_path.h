// The target path of a file-list entry, and file references by entry name.
#pragma once
#include <stdint.h>

// Writes the entry's full target path into workPath; inUse, when given,
// receives whether an existing file there is in use.
void ResolveTargetPath(const uint8_t* entry, bool* inUse);
// text names a file-list entry (its string 0, any case) or is a path with
// variables; the resulting path goes to workPath.
void ResolveFileReference(const char* text);
// String `index` of an entry record ("" when the record has none).
const char* EntryString(const uint8_t* entry, int index);
