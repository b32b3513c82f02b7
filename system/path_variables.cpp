/*
 * Replaces "#...#" names in a text by folders, user data, the date and other values found at run
 * time. ExpandPathVariables scans the text and hands each name to GetVariableValue, which finds
 * its index in kPathVariableNames and lets VariableValue fetch the value from the system, the
 * registry or gSetup. Folders the shell does not know are derived from a related folder or from
 * the Windows folder. Path buffers passed between these functions need room for PATH_SIZE bytes,
 * as the copies are bounded by that size and not by the caller's buffer.
 */
#include "system/path_variables.h"
#include "format/path_variables.h"
#include "app/context.h"
#include "app/memory.h"
#include <shlobj.h>

// An empty path stays empty, so it never turns into the root of the current drive. A path with no
// room for the backslash and its NUL is left unchanged.
void AddTrailingBackslash(char* path) {
    uint32_t n = StrLen(path);
    if (n > 0 && path[n - 1] != '\\' && n + 1 < PATH_SIZE) {
        path[n] = '\\';
        path[n + 1] = 0;
    }
}

void RemoveTrailingBackslash(char* path) {
    // Three characters or fewer are left alone, so "C:\" stays a root, while "C:\A\" becomes
    // "C:\A".
    uint32_t n = StrLen(path);
    if (n > 3 && path[n - 1] == '\\') path[n - 1] = 0;
}

// The former directory goes to `saved` for a later return, or an empty text if it could not be
// read or did not fit. A path without a backslash leaves the current directory as it is.
void EnterFolderOf(const char* path, char* saved) {
    DWORD n = GetCurrentDirectoryA(PATH_SIZE, saved);
    if (n == 0 || n >= PATH_SIZE) saved[0] = 0;
    const char* slash = FindLastChar(path, '\\');
    if (!slash || (uint32_t)(slash - path) >= PATH_SIZE - 1) return;
    char folder[PATH_SIZE];
    CopyString(folder, path, (uint32_t)(slash - path) + 2);  // with the backslash: a drive's root stays one
    SetCurrentDirectoryA(folder);
}

// Takes ownership of `items`: the list is released through the shell's allocator whether or not it
// names a real path, so the caller must not use it again. The buffer is written only on success.
bool TakePathOfItems(LPITEMIDLIST items, char* buffer) {
    char path[MAX_PATH];
    path[0] = 0;
    bool ok = SHGetPathFromIDListA(items, path) != 0;
    IMalloc* shellMalloc;
    if (SHGetMalloc(&shellMalloc) == S_OK) {
        shellMalloc->Free(items);
        shellMalloc->Release();
    }
    if (ok) CopyString(buffer, path, PATH_SIZE);
    return ok;
}

bool GetSpecialFolder(char* buffer, int csidl) {
    LPITEMIDLIST items = 0;
    if (SHGetSpecialFolderLocation(0, csidl, &items) != S_OK || !items) return false;
    return TakePathOfItems(items, buffer);
}

namespace {

bool ReadCurrentVersionValue(const char* name, char* out) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return false;
    // One byte is held back because a registry text may be stored without its NUL; the terminator
    // is added below, right behind the bytes read.
    DWORD size = PATH_SIZE - 1;
    bool ok = RegQueryValueExA(key, name, 0, 0, (BYTE*)out, &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    if (ok) out[size < PATH_SIZE ? size : PATH_SIZE - 1] = 0;
    return ok;
}

// The Windows folder followed by one backslash and `tail`.
void WindowsFolderPlus(char* out, const char* tail) {
    if (!GetWindowsDirectoryA(out, PATH_SIZE)) out[0] = 0;
    AddTrailingBackslash(out);
    AppendString(out, tail, PATH_SIZE);
}

// appData with its last component replaced by `tail` (which starts with "\").
bool ReplaceLastOne(const char* appData, const char* tail, char* out) {
    // "C:\Profiles\User\Application Data" with the tail "\Local Settings\Application Data" gives
    // "C:\Profiles\User\Local Settings\Application Data". On false, `out` still holds the plain
    // copy, which callers overwrite.
    CopyString(out, appData, PATH_SIZE);
    char* slash = FindLastChar(out, '\\');
    if (!slash) return false;
    *slash = 0;
    AppendString(out, tail, PATH_SIZE);
    return true;
}

// appData with its last two components replaced by `tail`.
bool ReplaceLastTwo(const char* appData, const char* tail, char* out) {
    // "C:\Profiles\User\Application Data" with the tail "\All Users\Desktop" gives
    // "C:\Profiles\All Users\Desktop".
    CopyString(out, appData, PATH_SIZE);
    char* slash = FindLastChar(out, '\\');
    if (!slash) return false;
    *slash = 0;
    slash = FindLastChar(out, '\\');
    if (!slash) return false;
    *slash = 0;
    AppendString(out, tail, PATH_SIZE);
    return true;
}

// The all-users folders: shell folder, else derived from the user's
// application data (NT), else a fixed place under the Windows folder.
// ntRest is "Profiles\All Users..."; the other two places are its tails, so
// each path is stored once.
void AllUsersFolder(char* out, int csidl, const char* ntRest) {
    // A negative csidl skips the shell and goes straight to the derived places.
    if (csidl >= 0 && GetSpecialFolder(out, csidl)) return;
    // Skips the 8 letters of "Profiles" and so starts at the backslash, as ReplaceLastTwo needs.
    // WindowsFolderPlus adds its own backslash, hence tail + 1 further down.
    const char* tail = ntRest + sizeof("Profiles") - 1;  // "\All Users..."
    char appData[PATH_SIZE];
    if (gSetup.isWindowsNT) {
        if (GetSpecialFolder(appData, CSIDL_APPDATA) && ReplaceLastTwo(appData, tail, out)) return;
        WindowsFolderPlus(out, ntRest);
    } else {
        WindowsFolderPlus(out, tail + 1);
    }
}

// Computes the value of variable v into out; false when its source failed.
bool VariableValue(int v, char* out) {
    char appData[PATH_SIZE];
    switch (v) {
    case VAR_WINDOWS: return GetWindowsDirectoryA(out, PATH_SIZE) != 0;
    case VAR_SYSTEM: return GetSystemDirectoryA(out, PATH_SIZE) != 0;
    case VAR_TEMP: return GetTempPathA(PATH_SIZE, out) != 0;
    case VAR_COMMON_FILES:
        if (ReadCurrentVersionValue("CommonFilesDir", out)) return true;
        if (!ReadCurrentVersionValue("ProgramFilesDir", out)) return false;
        AddTrailingBackslash(out);
        AppendString(out, "Common Files", PATH_SIZE);
        return true;
    case VAR_PROGRAM_FILES: return ReadCurrentVersionValue("ProgramFilesDir", out);
    case VAR_MY_DOCUMENTS: return GetSpecialFolder(out, CSIDL_PERSONAL);
    case VAR_DESKTOP: return GetSpecialFolder(out, CSIDL_DESKTOPDIRECTORY);
    case VAR_APP_DATA:
        if (GetSpecialFolder(out, CSIDL_APPDATA)) return true;
        WindowsFolderPlus(out, gSetup.isWindowsNT ? "Profiles\\Administrator\\Application Data" : "Application Data");
        return true;
    case VAR_LOCAL_APP_DATA:
        if (GetSpecialFolder(out, CSIDL_LOCAL_APPDATA)) return true;
        // Local Settings is taken to lie beside the application data folder in the same profile,
        // so only the last component is exchanged.
        if (gSetup.isWindowsNT && GetSpecialFolder(appData, CSIDL_APPDATA) &&
            ReplaceLastOne(appData, "\\Local Settings\\Application Data", out))
            return true;
        WindowsFolderPlus(out, gSetup.isWindowsNT ? "Profiles\\Administrator\\Local Settings\\Application Data"
                                                  : "Application Data");
        return true;
    case VAR_ALL_USERS_APP_DATA:
        AllUsersFolder(out, CSIDL_COMMON_APPDATA, "Profiles\\All Users\\Application Data");
        return true;
    case VAR_ALL_USERS_DOCUMENTS:
        AllUsersFolder(out, CSIDL_COMMON_DOCUMENTS, "Profiles\\All Users\\Documents");
        return true;
    case VAR_ALL_USERS_DESKTOP:
        AllUsersFolder(out, CSIDL_COMMON_DESKTOPDIRECTORY, "Profiles\\All Users\\Desktop");
        return true;
    case VAR_USER_DIR:
        if (GetSpecialFolder(out, CSIDL_PROFILE)) return true;
        if (!gSetup.isWindowsNT) return GetWindowsDirectoryA(out, PATH_SIZE) != 0;
        if (!GetSpecialFolder(appData, CSIDL_APPDATA)) return false;
        // The empty tail just cuts the last component, which leaves the profile folder itself.
        if (!ReplaceLastOne(appData, "", out)) CopyString(out, "c:\\", PATH_SIZE);
        return true;
    case VAR_ALL_USERS_DIR: {
        // The wanted folder is the parent of the shared documents, so the last component is cut
        // off.
        if (GetSpecialFolder(out, CSIDL_COMMON_DOCUMENTS)) {
            char* slash = FindLastChar(out, '\\');
            if (!slash) CopyString(out, "c:\\", PATH_SIZE);
            else if (slash > out && slash[-1] == ':') slash[1] = 0;  // a drive root keeps its backslash
            else *slash = 0;
            return true;
        }
        AllUsersFolder(out, -1, "Profiles\\All Users");
        return true;
    }
    case VAR_INSTALL_DIR: CopyString(out, gSetup.installDir, PATH_SIZE); return true;
    case VAR_SOURCE_DIR: {
        CopyString(out, gSetup.sourcePath, PATH_SIZE);
        char* slash = FindLastChar(out, '\\');
        if (slash) *slash = 0;
        return true;
    }
    case VAR_USER_NAME: CopyString(out, gSetup.userName, PATH_SIZE); return true;
    case VAR_USER_COMPANY: CopyString(out, gSetup.userCompany, PATH_SIZE); return true;
    case VAR_USER_EMAIL: CopyString(out, gSetup.userEmail, PATH_SIZE); return true;
    case VAR_USER_INFO: CopyString(out, gSetup.userInfo, PATH_SIZE); return true;
    case VAR_DATE: {
        SYSTEMTIME t;
        GetLocalTime(&t);
        // Month and day take two decimal places each, so the fifth of March ends in 0305 and the
        // numbers sort by date.
        wsprintfA(out, "%lu", (unsigned long)(t.wYear * 10000UL + t.wMonth * 100UL + t.wDay));
        return true;
    }
    }
    return false;
}

}  // namespace

// The buffer holds the name, with both "#" signs, on entry and the value on return. An unknown
// name becomes empty, but a known one whose source failed stays as written, since the value is
// built in a separate array and copied only on success.
void GetVariableValue(char* buffer) {
    int v = 0;
    while (v < VAR_COUNT && !StrEqualNoCase(buffer, kPathVariableNames[v])) v++;
    if (v == VAR_COUNT) {
        buffer[0] = 0;
        return;
    }
    char value[PATH_SIZE];
    value[0] = 0;
    if (VariableValue(v, value)) CopyString(buffer, value, PATH_SIZE);
    if (buffer[0]) RemoveTrailingBackslash(buffer);
}

// Returns the length of the expanded text even when `dst` is null or too small, so a caller can
// measure first and then allocate. Without memory for the work area the source is copied
// unexpanded and its own length returned.
uint32_t ExpandPathVariables(char* dst, const char* src, uint32_t capacity) {
    char* work = (char*)AllocZeroed(EXPAND_WORK_SIZE);
    if (!work) {
        if (dst && capacity) CopyString(dst, src, capacity);
        return StrLen(src);
    }
    uint32_t pos = 0;
    // Appends n bytes; a text longer than the work area is cut.
    auto append = [&](const char* s, uint32_t n) {
        // pos never exceeds EXPAND_WORK_SIZE - 1, so this difference cannot wrap and a byte is
        // left for the final NUL.
        if (n > EXPAND_WORK_SIZE - 1 - pos) n = EXPAND_WORK_SIZE - 1 - pos;
        CopyBytes(work + pos, s, n);
        pos += n;
    };
    const char* p = src;
    for (;;) {
        const char* open = p;
        while (*open && *open != '#') open++;
        append(p, (uint32_t)(open - p));
        if (!*open) break;
        const char* close = open + 1;
        while (*close && *close != '#') close++;
        if (!*close) {
            append(open, StrLen(open));  // a lone "#" stays as written
            break;
        }
        uint32_t nameLength = (uint32_t)(close - open) + 1;
        // A name that cannot be a variable expands to nothing; a value needs
        // room for a whole path.
        if (nameLength < PATH_SIZE && pos + PATH_SIZE <= EXPAND_WORK_SIZE) {
            // The name is copied to the end of the output and replaced there by its value, which
            // is why a whole PATH_SIZE must be free. Scanning continues in `src`, so a "#" inside
            // a value is not expanded again.
            CopyBytes(work + pos, open, nameLength);
            work[pos + nameLength] = 0;
            GetVariableValue(work + pos);
            pos += StrLen(work + pos);
        }
        // Both signs are consumed with the name: "a#x#b" with an unknown x gives "ab".
        p = close + 1;
    }
    work[pos] = 0;
    if (dst && capacity) CopyString(dst, work, capacity);
    FreeMemory(work);
    return pos;
}
