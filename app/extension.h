// The optional extension DLL that a package may carry, called by ordinal.
#pragma once
#include <stdint.h>

enum {
    EXT_LOADED = 1,
    EXT_UNLOADING = 2,
    EXT_BEFORE_INSTALL = 3,
    EXT_INSTALL_DONE = 4,
    EXT_TARGET_PATH = 5,
    EXT_INI_ENTRY = 6,
    EXT_REGISTRY_ENTRY = 7,
    EXT_FILE_EDIT = 8,
    EXT_CHECK_FOLDER = 9,
};

void LoadExtensionDll();
int32_t CallExtension(int ordinal, uint32_t argument, int32_t fallback);
void UnloadExtension();
