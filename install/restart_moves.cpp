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

// The path of WININIT.INI in the Windows folder; false when it does not fit.
static bool WininitPath(char* ini) {
    UINT n = GetWindowsDirectoryA(ini, PATH_SIZE);
    if (n == 0 || n + 13 >= PATH_SIZE) return false;
    AppendString(ini, "\\WININIT.INI", PATH_SIZE);
    return true;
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
    if (!WininitPath(ini)) return false;
    ShortPath(source, shortSource);
    if (target) ShortPath(target, shortTarget);
    if (!WritePrivateProfileStringA("Rename", target ? shortTarget : "xyz", shortSource, ini)) return false;
    WritePrivateProfileStringA(0, 0, 0, ini);
    if (!target) RenameKeyToNul(ini, shortSource);
    return true;
}

bool IsScheduledAtRestart(const char* path) {
    char name[PATH_SIZE];
    char* list = 0;
    DWORD size = 0;
    bool known = false;
    if (gSetup.isWindowsNT) {
        // Sources and targets as "\??\C:\...", a target that replaces with "!" first.
        CopyString(name, path, PATH_SIZE);
        HKEY key;
        const char* value = "PendingFileRenameOperations";
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager", 0,
                          KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
            LONG r = RegQueryValueExA(key, value, 0, 0, 0, &size);
            if (r == ERROR_FILE_NOT_FOUND) size = 0, known = true;
            // Two more zeros: the last text ends even in a value stored without them.
            else if (r == ERROR_SUCCESS && (list = (char*)AllocZeroed(size + 2)))
                known = RegQueryValueExA(key, value, 0, 0, (BYTE*)list, &size) == ERROR_SUCCESS;
            RegCloseKey(key);
        }
    } else {
        // Lines "target=source" of short paths; a section holds 32 KB at most.
        const DWORD capacity = 32768;
        char ini[PATH_SIZE];
        ShortPath(path, name);
        if (WininitPath(ini) && (list = (char*)AllocZeroed(capacity + 2)))
            size = GetPrivateProfileSectionA("Rename", list, capacity, ini), known = true;
    }
    bool found = !known;
    uint32_t n = StrLen(name);
    for (char* s = list; known && !found && s < list + size; s += StrLen(s) + 1) {
        uint32_t length = StrLen(s);
        found = length >= n && StrEqualNoCase(s + length - n, name);
    }
    FreeMemory(list);
    return found;
}
