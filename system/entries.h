// Registry, INI and file-edit entries of the current language set, applied
// once after a successful installation.
#pragma once
#include <windows.h>
#include <stdint.h>

// The registry root of a root index: 0 to 3 the four predefined keys, 4
// the machine (callers that must fall back to the user do so themselves),
// anything else the current user.
HKEY RegistryRoot(uint32_t index);

void ApplyIniEntries();
void ApplyRegistryEntries();
void ApplyFileEdits();

// Deletes a key with all its sub-keys; a Windows error code, 0 on success.
// A null or empty key deletes nothing (ERROR_BADKEY).
LONG DeleteKeyTree(HKEY root, const char* key);
