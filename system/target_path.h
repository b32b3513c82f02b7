// The target path of a file-list entry, and file references by entry name.
#pragma once
#include <windows.h>
#include <stdint.h>

// Writes the entry's full target path into workPath; inUse, when given,
// receives whether an existing file there is in use. attributes, when given,
// receives what the look at the target found (INVALID_FILE_ATTRIBUTES: no
// file there); that look trusts what the current pass knows of the target's
// folder (LookAtTarget).
void ResolveTargetPath(const uint8_t* entry, bool* inUse, DWORD* attributes = 0);
// text names a file-list entry (its string 0, any case) or is a path with
// variables; the resulting path goes to workPath.
void ResolveFileReference(const char* text);
// String `index` of an entry record ("" when the record has none).
const char* EntryString(const uint8_t* entry, int index);
