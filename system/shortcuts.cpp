#include "system/shortcuts.h"
#include "app/context.h"
#include "app/memory.h"
#include "format/bytes.h"
#include "install/folders.h"
#include "package/file_io.h"
#include "system/path_variables.h"
#include "system/target_path.h"
#include <shlobj.h>

bool IsMachineWritable() {
    static const char kProbe[] = "Software\\Quillmark\\TestWrite";
    HKEY key;
    if (RegCreateKeyA(HKEY_LOCAL_MACHINE, kProbe, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kProbe);
    return true;
}

namespace {

// Folder-list elements that name a special folder instead of one below
// the Programs folder; the others take no sub-folder.
struct FolderKeyword {
    const char* text;
    bool takesSubFolder;
    uint8_t csidl, commonCsidl;
};
const FolderKeyword kKeywords[] = {
    {"#Start Menu#", true, CSIDL_STARTMENU, CSIDL_COMMON_STARTMENU},
    {"#Startup#", false, CSIDL_STARTUP, CSIDL_COMMON_STARTUP},
    {"#QuickLaunch#", false, CSIDL_APPDATA, CSIDL_COMMON_APPDATA},
    {"#Desktop#", true, CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY},
};

// path, a backslash and part in a 260-byte buffer; false when it does not fit.
bool JoinPath(char* path, const char* part) {
    AddTrailingBackslash(path);
    uint32_t n = StrLen(path);
    if (n == 0 || path[n - 1] != '\\' || n + StrLen(part) >= PATH_SIZE) return false;
    AppendString(path, part, PATH_SIZE);
    return true;
}

// The extension of the file name at the end of path, or null.
char* Extension(char* path) {
    char* dot = FindLastChar(path, '.');
    char* slash = FindLastChar(path, '\\');
    return dot && dot > slash ? dot : 0;
}

// After a save: the name the shell reports into actual, and its extension
// onto linkPath (the shell saves links to MS-DOS programs as ".pif").
void TakeSavedName(IPersistFile* file, char* actual, char* linkPath) {
    LPOLESTR name = 0;
    if (SUCCEEDED(file->GetCurFile(&name)) && name && name[0]) {
        if (!WideCharToMultiByte(CP_ACP, 0, name, -1, actual, PATH_SIZE, 0, 0)) actual[0] = 0;
        CoTaskMemFree(name);
        char* want = Extension(linkPath);
        char* got = Extension(actual);
        if (want && got && StrLen(got) <= StrLen(want)) CopyString(want, got, PATH_SIZE);
        return;
    }
    CoTaskMemFree(name);
    uint32_t n = StrLen(linkPath);
    if (FileExists(linkPath) || n < 4 || !StrEqualNoCase(linkPath + n - 4, ".lnk")) return;
    CopyBytes(linkPath + n - 4, ".pif", 4);
    if (!FileExists(linkPath)) CopyBytes(linkPath + n - 4, ".lnk", 4);
}

// text with its path variables expanded, in a buffer of exactly its size;
// null when memory is short.
char* ExpandedText(const char* text) {
    uint32_t n = text[0] ? ExpandPathVariables(0, text, EXPAND_WORK_SIZE) : 0;
    char* out = (char*)AllocZeroed(n + 1);
    if (out && n) ExpandPathVariables(out, text, n + 1);
    return out;
}

}  // namespace

void EntryRelativePath(char* dst, const char* relative, uint32_t entryFlags) {
    dst[0] = 0;
    if (!relative[0]) return;
    if (entryFlags & EF_SOURCE_MEDIA) {
        CopyString(dst, gSetup.sourcePath, PATH_SIZE);
        char* slash = FindLastChar(dst, '\\');
        if (slash) *slash = 0;
        else dst[0] = 0;
    } else {
        CopyString(dst, gSetup.installDir, PATH_SIZE);
    }
    AddTrailingBackslash(dst);
    AppendString(dst, relative, PATH_SIZE);
}

HRESULT SaveShellLink(char* actual, const char* target, char* linkPath, const char* arguments,
                      const char* iconFile, uint16_t iconIndex, uint32_t showMode) {
    static const uint8_t kShowCommands[4] = {SW_SHOWNORMAL, SW_SHOWMINNOACTIVE, SW_SHOWMAXIMIZED, SW_SHOWNORMAL};
    actual[0] = 0;
    IShellLinkA* link;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, 0, CLSCTX_INPROC_SERVER, IID_IShellLinkA, (void**)&link);
    if (FAILED(result)) return result;
    link->SetPath(target);
    char folder[PATH_SIZE];
    CopyString(folder, target, PATH_SIZE);
    char* slash = FindLastChar(folder, '\\');
    if (slash) {
        // A program at a drive root works in the root, not in that drive's current folder.
        slash[1] = 0;
        RemoveTrailingBackslash(folder);
        link->SetWorkingDirectory(folder);
    }
    if (arguments[0]) link->SetArguments(arguments);
    if (iconIndex || iconFile[0]) link->SetIconLocation(iconFile[0] ? iconFile : target, iconIndex);
    link->SetShowCmd(kShowCommands[showMode & 3]);
    IPersistFile* file;
    result = link->QueryInterface(IID_IPersistFile, (void**)&file);
    if (SUCCEEDED(result)) {
        WCHAR name[PATH_SIZE];
        if (!MultiByteToWideChar(CP_ACP, 0, linkPath, -1, name, PATH_SIZE)) name[0] = 0;
        result = file->Save(name, TRUE);
        if (SUCCEEDED(result)) TakeSavedName(file, actual, linkPath);
        file->Release();
    }
    link->Release();
    return result;
}

void ActualShortcutFolder(char* folder, const char* actual, const char* linkPath, uint32_t n, const char* linkName) {
    folder[0] = 0;
    const char* name = linkPath + n;
    uint32_t length = StrLen(actual), nameLength = StrLen(name);
    if (!gSetup.isVistaOrLater || !length || StrEqualNoCase(actual, linkPath) || length <= StrLen(linkName) ||
        length <= nameLength || actual[length - nameLength - 1] != '\\' || !StrEqualNoCase(actual + length - nameLength, name))
        return;
    CopyString(folder, actual, length - nameLength);
}

bool CreateShortcut(const char* target, const char* element, const char* linkName, const char* arguments,
                    const char* iconFile, uint16_t iconIndex, uint32_t showMode, bool allUsers, UninstallLog* log) {
    // Windows 9x has no all-users folders of its own.
    bool common = allUsers && gSetup.isWindowsNT && IsMachineWritable();
    int csidl = common ? CSIDL_COMMON_PROGRAMS : CSIDL_PROGRAMS;
    const char* sub = element;
    bool quickLaunch = false;
    for (const FolderKeyword& k : kKeywords) {
        if (k.takesSubFolder ? !StartsWithNoCase(element, k.text) : !StrEqualNoCase(element, k.text)) continue;
        csidl = common ? k.commonCsidl : k.csidl;
        sub = element + StrLen(k.text);
        if (*sub == '\\') sub++;
        quickLaunch = k.csidl == CSIDL_APPDATA;
        break;
    }
    uint8_t depth = 0;
    for (const char* p = sub; *p; p++) depth += *p == '\\';

    char folder[PATH_SIZE];
    bool found = GetSpecialFolder(folder, csidl);
    if (quickLaunch && !found && (common || !gSetup.isWindowsNT)) {
        // Derived from the application data folder, as the path variables are.
        CopyString(folder, common ? "#AllUsersAppData#" : "#AppData#", PATH_SIZE);
        GetVariableValue(folder);
        found = folder[0] != 0;
    }
    if (!found) return false;
    if (quickLaunch && !JoinPath(folder, "Microsoft\\Internet Explorer\\Quick Launch")) return false;
    if (*sub && !JoinPath(folder, sub)) return false;
    // Made without entering it: a process's current folder cannot be
    // removed, and the shortcut's folder is the uninstaller's to remove.
    AddTrailingBackslash(folder);
    if (CreateFolderPath(folder)) return false;
    uint32_t n = StrLen(folder);
    char linkPath[PATH_SIZE];
    CopyString(linkPath, folder, PATH_SIZE);
    if (!JoinPath(linkPath, linkName)) return false;

    char actual[PATH_SIZE];
    if (SaveShellLink(actual, target, linkPath, arguments, iconFile, iconIndex, showMode) < 0) return false;
    if (!log) return true;
    char alternative[PATH_SIZE];
    ActualShortcutFolder(alternative, actual, linkPath, n, linkName);
    WriteShortcutRecord(log, depth, linkPath, n, alternative);
    return true;
}

void CreateEntryShortcuts(UninstallLog* log) {
    uint32_t count = 0, block = 0;
    bool started = false;
    uint32_t offset = FL_FIRST_ENTRY;
    for (uint32_t i = 0; i < gSetup.currentFileCount; i++) {
        FileEntryView e;
        offset = ParseFileEntry(gSetup.currentFileList, offset, &e);
        if (!(e.flags & gSetup.osFlags & EF_OS_MASK)) continue;
        if (!e.strings[2][0] && !e.strings[5][0]) continue;
        ResolveTargetPath(e.record, 0);
        // A link holds a target of at most 259 characters.
        if (StrLen(gSetup.workPath) >= PATH_SIZE) continue;
        char target[PATH_SIZE];
        CopyString(target, gSetup.workPath, PATH_SIZE);
        if (log && !started) {
            block = BeginLogBlock(log, ULOG_SHORTCUTS);
            started = true;
        }
        UninstallLog* entryLog = e.flags & EF_NO_UNINSTALL ? 0 : log;
        // The program-group shortcuts (strings 1 to 4), then the desktop
        // shortcut (strings 5 to 7), which has one folder and icon index 0.
        for (int desktop = 0; desktop < 2; desktop++) {
            const char* const* s = e.strings + 3 * desktop;  // name, arguments, icon: s[2], s[3], s[4]
            char* arguments;
            if (!s[2][0] || (arguments = ExpandedText(s[3])) == 0) continue;
            char icon[PATH_SIZE];
            EntryRelativePath(icon, s[4], e.flags);
            uint32_t show = desktop ? (e.flags2 & EF2_DESKTOP_SHOW_MASK) >> 2 : e.flags2 & EF2_GROUP_SHOW_MASK;
            bool allUsers = (e.flags & (desktop ? EF_ALL_USERS_DESKTOP : EF_ALL_USERS_SHORTCUTS)) != 0;
            // Elements are separated by ";"; an empty text after the last
            // one ends the list, an empty list is one empty element.
            const char* list = desktop ? "#Desktop#" : s[1];
            for (const char* p = list;;) {
                const char* end = p;
                while (*end && *end != ';') end++;
                if (end == p && !*end && p != list) break;
                uint32_t length = (uint32_t)(end - p);
                char element[PATH_SIZE];
                if (length < PATH_SIZE) {
                    CopyString(element, p, length + 1);
                    if (CreateShortcut(target, element, s[2], arguments, icon, desktop ? 0 : e.iconIndex, show,
                                       allUsers, entryLog) &&
                        entryLog)
                        count++;
                }
                if (!*end) break;
                p = end + 1;
            }
            FreeMemory(arguments);
        }
    }
    if (started) EndLogBlock(log, block, count);
}

void RemoveLoggedShortcuts(const UninstallLog* log) {
    const uint8_t* p = log->data;
    uint32_t size = log->size;
    for (uint32_t at = 0; size - at >= BLOCK_HEADER_SIZE + 4;) {
        BlockHeader h = ParseBlockHeader(p + at);
        if (h.size > size - at - BLOCK_HEADER_SIZE) return;
        uint32_t end = at + BLOCK_HEADER_SIZE + h.size, r = at + BLOCK_HEADER_SIZE + 4;
        for (uint32_t n = h.id == ULOG_SHORTCUTS ? GetU32(p + at + BLOCK_HEADER_SIZE) : 0; n > 0; n--) {
            // depth, folder, actual folder, name: the link is in the folder,
            // or in the actual folder when the shell put it there.
            const uint8_t* text[3];
            uint32_t length[3];
            if (r++ >= end) return;
            for (int k = 0; k < 3; k++) {
                if (end - r < 2 || end - r - 2 < GetU16(p + r)) return;
                length[k] = GetU16(p + r);
                text[k] = p + r + 2;
                r += 2 + length[k];
            }
            int folder = length[1] ? 1 : 0;
            char link[PATH_SIZE];
            if (length[folder] + length[2] + 2 > PATH_SIZE) continue;
            CopyBytes(link, text[folder], length[folder]);
            link[length[folder]] = '\\';
            CopyBytes(link + length[folder] + 1, text[2], length[2]);
            link[length[folder] + 1 + length[2]] = 0;
            DeleteFileA(link);
        }
        at = end;
    }
}
