#include "system/programs.h"
#include "app/memory.h"
#include <windows.h>
#include <shellapi.h>

// Running programs arrives with the system integration.
void RunStagePrograms(int, int, bool) {}
bool IsFrameworkPresent(unsigned) { return false; }

// The fallback to the program registered for the extension arrives with the
// system integration.
void OpenDocument(const char* target, const char*) {
    // A document opens in its own folder; web addresses and bare names in none.
    char folder[520];
    const char* slash = FindLastChar(target, '\\');
    const char* dir = 0;
    if (slash && !StartsWithNoCase(target, "http://") && !StartsWithNoCase(target, "https://")) {
        uint32_t n = (uint32_t)(slash - target);
        CopyString(folder, target, (n < sizeof(folder) ? n : sizeof(folder) - 1) + 1);
        dir = folder;
    }
    ShellExecuteA(0, "open", target, 0, dir, SW_SHOW);
}
