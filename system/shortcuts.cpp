#include "system/shortcuts.h"
#include <windows.h>

bool IsMachineWritable() {
    static const char kProbe[] = "Software\\Quillmark\\TestWrite";
    HKEY key;
    if (RegCreateKeyA(HKEY_LOCAL_MACHINE, kProbe, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kProbe);
    return true;
}

// Shortcuts arrive with the system integration: none is made or recorded.
void CreateEntryShortcuts(UninstallLog*) {}
