#include "system/target_path.h"
#include "app/context.h"
#include "app/extension.h"
#include "app/memory.h"
#include "app/version_library.h"
#include "install/folders.h"
#include "install/rules.h"
#include "system/path_variables.h"
#include <shlobj.h>

const char* EntryString(const uint8_t* entry, int index) {
    FileEntryView e;
    ParseFileEntry(ByteView{entry, GetU16(entry + FE_RECORD_SIZE)}, 0, &e);
    return e.strings[index];
}

namespace {

// The folder Windows proposes for a shared file (VerFindFileA), the system
// folder when it proposes none. True when the existing file is in use.
bool SharedFileFolder(const char* name, char* folder) {
    char windows[PATH_SIZE], current[PATH_SIZE], destination[PATH_SIZE];
    ZeroBytes(destination, PATH_SIZE);
    if (!GetWindowsDirectoryA(windows, PATH_SIZE)) windows[0] = 0;
    RemoveTrailingBackslash(folder);  // the install folder, as the application's
    UINT currentLength = PATH_SIZE, destinationLength = PATH_SIZE;
    const VersionLibrary* version = LoadVersionLibrary();
    DWORD result = version ? version->verFindFile(VFFF_ISSHAREDFILE, (char*)name, windows, folder, current,
                                                  &currentLength, destination, &destinationLength)
                           : 0;
    if (destination[0]) CopyString(folder, destination, PATH_SIZE);
    else if (!GetSystemDirectoryA(folder, PATH_SIZE)) folder[0] = 0;
    return (result & VFF_FILEINUSE) != 0;
}

// The folder of the entry's folder code in path, followed by its name or
// relative path. True when Windows reported the shared file in use.
bool BuildTargetPath(const FileEntryView& e, char* path) {
    CopyString(path, gSetup.installDir, PATH_SIZE);
    const char* name = FindLastChar(e.strings[0], '\\');
    name = name ? name + 1 : e.strings[0];
    bool relative = false, sharedInUse = false;
    // A folder source that fails leaves the install folder in place.
    switch (e.targetFolder) {
    case TARGET_INSTALL_DIR: relative = true; break;
    case TARGET_WINDOWS: if (!GetWindowsDirectoryA(path, PATH_SIZE)) CopyString(path, gSetup.installDir, PATH_SIZE); break;
    case TARGET_SYSTEM: sharedInUse = SharedFileFolder(name, path); break;
    case TARGET_FONTS: GetSpecialFolder(path, CSIDL_FONTS); break;
    case TARGET_DESKTOP: GetSpecialFolder(path, CSIDL_DESKTOPDIRECTORY); break;
    case TARGET_COMMON_DESKTOP: GetSpecialFolder(path, CSIDL_COMMON_DESKTOPDIRECTORY); break;
    case TARGET_TEMP: {
        DWORD n = GetTempPathA(PATH_SIZE, path);
        if (n == 0 || n >= PATH_SIZE) CopyString(path, gSetup.installDir, PATH_SIZE);
        break;
    }
    case TARGET_STRING9:
        ExpandPathVariables(path, e.strings[FE_STRING_TARGET_DIR], PATH_SIZE);
        if (!path[0]) CopyString(path, gSetup.installDir, PATH_SIZE);  // no folder named
        break;
    case TARGET_MY_DOCUMENTS: relative = true; GetSpecialFolder(path, CSIDL_PERSONAL); break;
    case TARGET_APP_DATA: relative = true; GetSpecialFolder(path, CSIDL_APPDATA); break;
    default: break;  // 4 and unknown codes: the install folder
    }
    AddTrailingBackslash(path);
    // workPath has room for more than a path: a name that does not fit in
    // 260 characters makes the file operations fail instead of landing on
    // a shortened name.
    AppendString(path, relative ? e.strings[0] : name, WORK_PATH_SIZE);
    return sharedInUse;
}

}  // namespace

void ResolveTargetPath(const uint8_t* entry, bool* inUse, DWORD* attributes) {
    char* path = gSetup.workPath;
    FileEntryView e;
    ParseFileEntry(ByteView{entry, GetU16(entry + FE_RECORD_SIZE)}, 0, &e);
    TargetPathRecord record = {path, PATH_SIZE, e.strings[0]};
    bool shared = false;
    if (CallExtension(EXT_TARGET_PATH, (uint32_t)(uintptr_t)&record, 0) != 0) {
        // The extension DLL wrote the whole path; nothing is read past the
        // room it was given.
        path[PATH_SIZE - 1] = 0;
    } else if (e.flags & EF_SOURCE_MEDIA) {
        // The file stays beside the setup program, and is never in use.
        CopyString(path, gSetup.sourcePath, PATH_SIZE);
        char* slash = FindLastChar(path, '\\');
        if (slash) slash[1] = 0;
        else path[0] = 0;
        AppendString(path, e.strings[0], WORK_PATH_SIZE);
        if (inUse) *inUse = false;
        inUse = 0;
    } else {
        shared = BuildTargetPath(e, path);
    }
    if (!inUse && !attributes) return;
    DWORD found = attributes ? LookAtTarget(path) : GetFileAttributesA(path);
    if (attributes) *attributes = found;
    if (inUse) *inUse = shared || IsFileInUse(path, found);
}

void ResolveFileReference(const char* text) {
    ByteView list = gSetup.currentFileList;
    uint32_t offset = FL_FIRST_ENTRY;
    for (uint32_t i = 0; i < gSetup.currentFileCount; i++) {
        FileEntryView e;
        uint32_t next = ParseFileEntry(list, offset, &e);
        if (StrEqualNoCase(e.strings[0], text)) {
            ResolveTargetPath(e.record, 0);
            return;
        }
        offset = next;
    }
    ExpandPathVariables(gSetup.workPath, text, PATH_SIZE);
}
