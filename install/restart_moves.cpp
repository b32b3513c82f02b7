#include "install/restart_moves.h"
#include "app/context.h"
#include "app/memory.h"
#include "package/file_io.h"

// The short form of a path for WININIT.INI, or the path itself when
// Windows has none to give.
static void ShortPath(const char* path, char* out) {
    DWORD n = GetShortPathNameA(path, out, PATH_SIZE);
    if (n == 0 || n >= PATH_SIZE) CopyString(out, path, PATH_SIZE);
}

// Windows 9x takes a NUL target as "delete the source". The profile API keeps
// one line per key, so each deletion is written under a placeholder key that
// is then renamed in the file itself.
static void RenameKeyToNul(const char* iniPath, const char* source) {
    HANDLE h = OpenExistingFile(iniPath, OPEN_READ_WRITE);
    if (h == INVALID_HANDLE_VALUE) return;
    uint32_t length = GetFileLength(h);
    char* text = length != INVALID_FILE_SIZE ? (char*)AllocZeroed(length + 512) : 0;
    // The text ends in zeros (512 more than the file): a comparison stops there.
    if (text && ReadExact(h, text, length) == 0 && length > 4) {
        for (uint32_t i = 0; i + 4 < length; i++) {
            if (!StartsWithNoCase(text + i, "xyz=") || !StartsWithNoCase(text + i + 4, source)) continue;
            CopyBytes(text + i, "NUL", 3);
            SeekFromStart(h, 0);
            WriteExact(h, text, length);
            break;
        }
    }
    FreeMemory(text);
    CloseFileHandle(h);
}

bool ScheduleAtRestart(const char* target, const char* source) {
    if (target) SetFileAttributesA(target, GetFileAttributesA(target) & ~FILE_ATTRIBUTE_READONLY);
    if (gSetup.isWindowsNT) {
        DWORD flags = MOVEFILE_DELAY_UNTIL_REBOOT | (target ? MOVEFILE_REPLACE_EXISTING : 0);
        return MoveFileExA(source, target, flags) != 0;
    }
    char ini[PATH_SIZE], shortSource[PATH_SIZE], shortTarget[PATH_SIZE];
    UINT n = GetWindowsDirectoryA(ini, PATH_SIZE);
    if (n == 0 || n + 13 >= PATH_SIZE) return false;
    AppendString(ini, "\\WININIT.INI", PATH_SIZE);
    ShortPath(source, shortSource);
    if (target) ShortPath(target, shortTarget);
    if (!WritePrivateProfileStringA("Rename", target ? shortTarget : "xyz", shortSource, ini)) return false;
    WritePrivateProfileStringA(0, 0, 0, ini);
    if (!target) RenameKeyToNul(ini, shortSource);
    return true;
}
