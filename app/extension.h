// The optional extension DLL that a package may carry, called by ordinal.
// Its ordinals and argument records are the public ones of
// include/setupkit/extension.h.
#pragma once
#include <stdint.h>
#include "include/setupkit/extension.h"

// Writes the package's DLL image to a temporary file and loads it from
// there; without an image, or on any failure, the setup runs without it.
void LoadExtensionDll();
// The export `ordinal`'s answer to (context, argument), or fallback when no
// DLL is loaded or it lacks that export.
int32_t CallExtension(int ordinal, uint32_t argument, int32_t fallback);
// Frees the DLL and deletes its file.
void UnloadExtension();
