#include "app/relaunch.h"
#include "app/context.h"
#include "app/memory.h"
#include "system/path_variables.h"

HANDLE CreateUniqueTempFile(char* buffer, const char* pattern) {
    char folder[PATH_SIZE];
    DWORD n = GetTempPathA(PATH_SIZE, folder);
    if (n == 0 || n >= PATH_SIZE - 16) return INVALID_HANDLE_VALUE;
    AddTrailingBackslash(folder);
    uint32_t at = StrLen(folder);
    for (uint32_t i = 1; i <= 998; i++) {
        CopyString(buffer, folder, PATH_SIZE);
        FormatNumber(buffer + at, PATH_SIZE - at, pattern, i);
        // CREATE_NEW refuses a name that exists, so nothing of anyone else's
        // is ever taken over, and no other process can open the file until
        // it is closed.
        HANDLE h = CreateFileA(buffer, GENERIC_WRITE, 0, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, 0);
        if (h != INVALID_HANDLE_VALUE) return h;
    }
    buffer[0] = 0;
    return INVALID_HANDLE_VALUE;
}

// Relaunching from removable media arrives later; setup then simply
// continues from the medium.
bool LaunchTempCopy(int, bool) { return false; }
