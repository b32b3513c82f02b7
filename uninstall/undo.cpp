// Undoing what the log lists: shortcuts, files with their SharedDLLs counts,
// fonts and registrations, the folders they leave empty, registry keys.
#include <shlobj.h>
#include "app/memory.h"
#include "install/restart_moves.h"
#include "system/entries.h"
#include "system/path_variables.h"
#include "system/registration.h"
#include "uninstall/uninstall.h"
#include "uninstall/window.h"

namespace {

const char kSharedDlls[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
const char kFontsNT[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
const char kFonts9x[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Fonts";
const char kQuickLaunch[] = "\\Microsoft\\Internet Explorer\\Quick Launch";
const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// The folders shortcuts are made in, for both scopes: a shortcut's own
// folder is removed only below them.
PathList gSpecial;

void NoteSpecialFolders() {
    static const int kFolders[] = {
        CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS, CSIDL_STARTMENU, CSIDL_COMMON_STARTMENU, CSIDL_STARTUP,
        CSIDL_COMMON_STARTUP, CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_APPDATA,
        CSIDL_COMMON_APPDATA,
    };
    for (int csidl : kFolders) {
        char folder[PATH_SIZE];
        if (!GetSpecialFolder(folder, csidl)) continue;
        RemoveTrailingBackslash(folder);
        AddPath(&gSpecial, folder);
        if (csidl == CSIDL_APPDATA || csidl == CSIDL_COMMON_APPDATA) {
            AppendString(folder, kQuickLaunch, PATH_SIZE);
            AddPath(&gSpecial, folder);
        }
    }
}

// A special folder or one that holds one.
bool IsAtOrAboveSpecial(const char* folder) {
    uint32_t n = StrLen(folder);
    for (const char* p = NextPath(&gSpecial, 0); p; p = NextPath(&gSpecial, p))
        if (StartsWithNoCase(p, folder) && (p[n] == 0 || p[n] == '\\')) return true;
    return false;
}

// "." or ".\sub": below the program's folder.
bool IsRelative(const LogText& folder) {
    return folder.chars[0] == '.' && (folder.length == 1 || folder.chars[1] == '\\');
}

// The full path of a record's folder and name (no name: the folder).
// IndexRecords has checked that it fits.
void RecordPath(char* out, const LogText& folder, const LogText& name) {
    out[0] = 0;
    uint32_t skip = 0;
    if (IsRelative(folder)) {
        CopyString(out, gRun.folder, PATH_SIZE);
        skip = 1;
    }
    uint32_t n = StrLen(out);
    CopyBytes(out + n, folder.chars + skip, folder.length - skip);
    n += folder.length - skip;
    if (name.length) {
        out[n++] = '\\';
        CopyBytes(out + n, name.chars, name.length);
        n += name.length;
    }
    out[n] = 0;
}

// Cuts the last component off a path; false when there is none.
bool CutLast(char* path) {
    char* slash = FindLastChar(path, '\\');
    if (!slash) return false;
    *slash = 0;
    return true;
}

// A drive's root ("C:", the folder of a file right in it) is never removed:
// without its backslash it would name the drive's current folder.
void AddFolder(const char* folder) {
    if (FindLastChar(folder, '\\') && !HasPath(&gRun.folders, folder)) AddPath(&gRun.folders, folder);
}

// A folder inside the program's folder and each one above it up to that.
void AddFoldersUpToProgram(char* folder) {
    uint32_t root = StrLen(gRun.folder);
    do AddFolder(folder);
    while (StrLen(folder) > root && CutLast(folder) && StrLen(folder) >= root);
}

void UndoShortcut(const LogShortcutRecord& r) {
    char folder[PATH_SIZE], path[PATH_SIZE];
    const LogText none = {"", 0};
    // On Windows Vista and later the shell may have saved it elsewhere.
    RecordPath(folder, r.actual.length ? r.actual : r.folder, none);
    RecordPath(path, r.actual.length ? r.actual : r.folder, r.name);
    ShowProgress(path);
    DeleteOrSchedule(path);
    // The folders made for it: its own and `depth` more above it, none of
    // them a special folder (a shortcut right in one has no folder of its own).
    for (int level = 0; level <= r.depth && !IsAtOrAboveSpecial(folder); level++) {
        AddFolder(folder);
        if (!CutLast(folder)) break;
    }
}

// True when other products still count on the shared file: its count is
// lowered. At the last one the count goes and so does the file.
bool StillShared(const char* path) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSharedDlls, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return true;
    DWORD type, count = 0, size = sizeof(count);
    bool shared = true;
    // A count that is not a 4-byte number is nobody's to change.
    if (RegQueryValueExA(key, path, 0, &type, (BYTE*)&count, &size) == ERROR_SUCCESS && size == sizeof(count) &&
        (type == REG_DWORD || type == REG_BINARY)) {
        shared = count > 1;
        if (shared) {
            count--;
            RegSetValueExA(key, path, 0, type, (const BYTE*)&count, sizeof(count));
        } else {
            RegDeleteValueA(key, path);
        }
    }
    RegCloseKey(key);
    return shared;
}

// The font's entries in the Fonts key name its file (or its full path).
void RemoveFontOf(const char* path) {
    RemoveFontResourceA(path);
    const char* name = FindLastChar(path, '\\') + 1;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, gSetup.isWindowsNT ? kFontsNT : kFonts9x, 0,
                      KEY_QUERY_VALUE | KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        for (DWORD i = 0;;) {
            char value[WORK_PATH_SIZE], data[PATH_SIZE];
            DWORD valueSize = sizeof(value), dataSize = sizeof(data) - 1, type;
            LONG result = RegEnumValueA(key, i, value, &valueSize, 0, &type, (BYTE*)data, &dataSize);
            if (result == ERROR_NO_MORE_ITEMS) break;
            data[result == ERROR_SUCCESS ? dataSize : 0] = 0;
            if (type == REG_SZ && (StrEqualNoCase(data, name) || StrEqualNoCase(data, path)) &&
                RegDeleteValueA(key, value) == ERROR_SUCCESS)
                continue;  // the next value has moved up to number i
            i++;
        }
        RegCloseKey(key);
    }
    DWORD_PTR ignored;
    SendMessageTimeoutA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0, SMTO_ABORTIFHUNG, 2000, &ignored);
}

bool IsInUse(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
}

// A file that must not be in use: the user is asked to close it first.
void WaitUntilClosed(const char* path) {
    while (!gRun.silent && !DeleteFileA(path) && IsInUse(GetLastError()) && AskToClose(path)) {}
}

void UndoFile(const LogFileRecord& r) {
    char path[PATH_SIZE];
    const LogText none = {"", 0};
    bool relative = IsRelative(r.folder);
    RecordPath(path, r.folder, none);
    if (relative) AddFoldersUpToProgram(path);
    else if (!r.name.length) AddFolder(path);
    if (!r.name.length) return;  // a folder: removed with the others once empty
    RecordPath(path, r.folder, r.name);
    ShowProgress(path);
    // The program goes last, from its copy, or stays for the setup that runs it.
    if (StrEqualNoCase(path, gRun.program)) return;
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    if ((r.flags & ULF_SHARED) && StillShared(path)) return;
    if (r.flags & ULF_SELF_REGISTERED) SelfRegister(path, false);
    if (r.flags & ULF_FONT) RemoveFontOf(path);
    if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY);
    if (r.flags & ULF_MUST_NOT_BE_IN_USE) WaitUntilClosed(path);
    DeleteOrSchedule(path);
}

const char* RootName(uint32_t root) {
    static const char* const kRoots[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                         "HKEY_USERS", "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG",
                                         "HKEY_DYN_DATA"};
    return kRoots[root - 0x80000000u];
}

// Whether an empty parent key may go with the tree below it: from the
// second level on (never "Software" itself), and not below Software\Microsoft
// or Software\Classes, whose keys are the system's, except the user's
// Uninstall key, which only per-user products make.
bool IsAtOrBelow(const char* key, const char* base) {
    uint32_t n = StrLen(base);
    return StartsWithNoCase(key, base) && (key[n] == 0 || key[n] == '\\');
}

bool MayRemoveEmpty(HKEY root, const char* key) {
    if (!FindLastChar(key, '\\')) return false;
    if (root == HKEY_CURRENT_USER && StrEqualNoCase(key, kUninstallKey)) return true;
    return !IsAtOrBelow(key, "Software\\Microsoft") && !IsAtOrBelow(key, "Software\\Classes");
}

void RemoveEmptyParents(HKEY root, char* key) {
    while (CutLast(key) && MayRemoveEmpty(root, key)) {
        HKEY k;
        DWORD keys = 1, values = 1;
        if (RegOpenKeyExA(root, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return;
        RegQueryInfoKeyA(k, 0, 0, 0, &keys, 0, 0, &values, 0, 0, 0, 0);
        RegCloseKey(k);
        if (keys || values || RegDeleteKeyA(root, key) != ERROR_SUCCESS) return;
    }
}

void UndoKey(const LogKeyRecord& r) {
    char key[WORK_PATH_SIZE];
    CopyBytes(key, r.key.chars, r.key.length);
    key[r.key.length] = 0;
    ShowProgress(key);
    HKEY root = (HKEY)(uintptr_t)r.root;
    LONG result = DeleteKeyTree(root, key);
    if (result == ERROR_SUCCESS) {
        RemoveEmptyParents(root, key);
    } else if (result != ERROR_FILE_NOT_FOUND) {
        char name[WORK_PATH_SIZE + 24];
        CopyString(name, RootName(r.root), sizeof(name));
        AppendString(name, "\\", sizeof(name));
        AppendString(name, key, sizeof(name));
        AddPath(&gRun.notRemoved, name);
    }
}

// The records of one kind, last first.
void UndoAll(uint16_t id) {
    for (uint32_t i = gRun.recordCount; i-- > 0;) {
        if (gRun.records[i].id != id) continue;
        uint32_t at = gRun.records[i].at;
        LogFileRecord file;
        LogShortcutRecord shortcut;
        LogKeyRecord key;
        if (id == ULOG_FILES && ReadLogFileRecord(gRun.log, &at, &file)) UndoFile(file);
        if (id == ULOG_SHORTCUTS && ReadLogShortcutRecord(gRun.log, &at, &shortcut)) UndoShortcut(shortcut);
        if (id == ULOG_REGISTRY_KEYS && ReadLogKeyRecord(gRun.log, &at, &key)) UndoKey(key);
        gRun.done++;
    }
}

// What a folder that could not be removed holds.
enum {
    HOLDS_NOTHING_THAT_STAYS,  // only what goes at the restart
    HOLDS_WHAT_IS_KNOWN,       // the program that stays for its caller, or a folder already named
    HOLDS_OTHER_FILES,
};

int FolderHolds(const char* folder) {
    char pattern[PATH_SIZE], path[PATH_SIZE];
    CopyString(pattern, folder, PATH_SIZE);
    AppendString(pattern, "\\*", PATH_SIZE);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) return HOLDS_OTHER_FILES;
    int holds = HOLDS_NOTHING_THAT_STAYS;
    do {
        const char* name = found.cFileName;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        CopyString(path, folder, PATH_SIZE);
        AppendString(path, "\\", PATH_SIZE);
        AppendString(path, name, PATH_SIZE);
        if ((StrEqualNoCase(path, gRun.program) && gRun.keepProgram) || HasPath(&gRun.kept, path))
            holds = HOLDS_WHAT_IS_KNOWN;
        else if (!HasPath(&gRun.scheduled, path))
            holds = HOLDS_OTHER_FILES;
    } while (holds != HOLDS_OTHER_FILES && FindNextFileA(search, &found));
    FindClose(search);
    return holds;
}

}  // namespace

void DeleteOrSchedule(const char* path) {
    if (DeleteFileA(path)) return;
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return;
    if (IsInUse(error) && ScheduleAtRestart(0, path)) {
        gRun.restart = true;
        AddPath(&gRun.scheduled, path);
        return;
    }
    AddPath(&gRun.notRemoved, path);
}

void UndoInstallations() {
    NoteSpecialFolders();
    UndoAll(ULOG_SHORTCUTS);
    UndoAll(ULOG_FILES);
    UndoAll(ULOG_REGISTRY_KEYS);
}

void RemoveFolders() {
    // Deepest first: a folder's path is longer than its parent's.
    for (;;) {
        const char* deepest = 0;
        for (const char* p = NextPath(&gRun.folders, 0); p; p = NextPath(&gRun.folders, p))
            if (p[0] && (!deepest || StrLen(p) > StrLen(deepest))) deepest = p;
        if (!deepest) return;
        char folder[PATH_SIZE];
        CopyString(folder, deepest, PATH_SIZE);
        *(char*)deepest = 0;  // done with it
        DWORD attributes = GetFileAttributesA(folder);
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(folder, attributes & ~FILE_ATTRIBUTE_READONLY);
        if (RemoveDirectoryA(folder)) continue;
        int holds = FolderHolds(folder);
        if (holds == HOLDS_OTHER_FILES) {
            AddPath(&gRun.kept, folder);
        } else if (holds == HOLDS_NOTHING_THAT_STAYS && ScheduleAtRestart(0, folder)) {
            gRun.restart = true;
            AddPath(&gRun.scheduled, folder);
        }
    }
}

int ExitCode() {
    if (gRun.notRemoved.count) return EXIT_NOT_REMOVED;
    return gRun.restart ? EXIT_RESTART : EXIT_DONE;
}
