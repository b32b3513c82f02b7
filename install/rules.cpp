#include "install/rules.h"
#include "app/context.h"
#include "app/memory.h"
#include "app/version_library.h"
#include "install/restart_moves.h"
#include "package/file_io.h"
#include "package/messages.h"
#include "system/registration.h"

void SetInstallStatus(uint8_t* entry, uint16_t status) { PutU16(entry + FE_KIND, status); }
uint16_t InstallStatus(const uint8_t* entry) { return GetU16(entry + FE_KIND); }

static bool IsLockError(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

bool IsFileInUse(const char* path, DWORD attributes) {
    // Absent: nothing holds it. A folder is no file in use: placing fails on it.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly && !SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY)) return true;
    HANDLE h = OpenExistingFile(path, OPEN_READ_WRITE);
    if (readOnly) SetFileAttributesA(path, attributes);
    if (h == INVALID_HANDLE_VALUE) return true;
    CloseFileHandle(h);
    return false;
}

// True when the files at a and b have the same bytes and a has `size` of them.
static bool SameContents(const char* a, const char* b, uint32_t size) {
    const uint32_t chunk = 8192;
    HANDLE ha = OpenExistingFile(a, OPEN_READ);
    if (ha == INVALID_HANDLE_VALUE) return false;
    HANDLE hb = OpenExistingFile(b, OPEN_READ);
    uint8_t* buffer = (uint8_t*)AllocZeroed(2 * chunk);
    bool same = hb != INVALID_HANDLE_VALUE && buffer && GetFileLength(ha) == size;
    while (same) {
        DWORD na, nb;
        same = ReadFile(ha, buffer, chunk, &na, 0) && ReadFile(hb, buffer + chunk, chunk, &nb, 0) && na == nb;
        if (!same || na == 0) break;
        for (DWORD i = 0; i < na && same; i++) same = buffer[i] == buffer[chunk + i];
    }
    FreeMemory(buffer);
    if (hb != INVALID_HANDLE_VALUE) CloseFileHandle(hb);
    CloseFileHandle(ha);
    return same;
}

bool DeferReplacement(uint8_t* entry, const char* temp) {
    bool scheduled = ScheduleAtRestart(gSetup.workPath, temp);
    if (scheduled) gSetup.restartState = RESTART_NEEDED;
    SetInstallStatus(entry, scheduled ? STATUS_DEFERRED : STATUS_CANNOT_PLACE);
    return scheduled;
}

// The target cannot be removed: an identical file needs nothing, another
// one replaces it at the next restart.
static void HandleLockedTarget(uint8_t* entry, const char* temp) {
    if (SameContents(gSetup.workPath, temp, GetU32(entry + FE_FILE_SIZE))) {
        DeleteFileA(temp);
        SetInstallStatus(entry, STATUS_REPLACED);
    } else {
        DeferReplacement(entry, temp);
    }
}

// Puts temp in place of target. On Windows NT one call replaces the old
// file, which therefore stays whole when the move fails; Windows 9x cannot
// replace and has to delete first. A target seen absent is replaced by
// neither: a file that came meanwhile makes the move fail.
static bool MoveOnto(const char* temp, const char* target, bool exists) {
    if (gSetup.isWindowsNT) return MoveFileExA(temp, target, exists ? MOVEFILE_REPLACE_EXISTING : 0) != 0;
    if (exists && !DeleteFileA(target)) return false;
    return MoveFileA(temp, target) != 0;
}

bool RenameOpenFile(HANDLE file, const char* target) {
    if (file == INVALID_HANDLE_VALUE || !gSetup.isWindowsNT || target[0] == '\\') return false;
    typedef LONG(WINAPI * SetInformationFile)(HANDLE, void*, void*, ULONG, int);
    SetInformationFile set =
        (SetInformationFile)(void*)GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtSetInformationFile");
    if (!set) return false;
    struct {
        BOOLEAN replaceIfExists;  // no: an existing file makes it fail
        HANDLE root;
        ULONG length;
        WCHAR name[4 + PATH_SIZE];
    } rename;
    ZeroBytes(&rename, sizeof rename);
    CopyBytes(rename.name, L"\\??\\", 8);  // the system's name of a drive path
    int n = MultiByteToWideChar(CP_ACP, 0, target, -1, rename.name + 4, PATH_SIZE);
    if (n <= 1) return false;
    rename.length = (ULONG)(4 + n - 1) * sizeof(WCHAR);
    ULONG_PTR status[2];
    return set(file, status, &rename, sizeof rename, 10 /* FileRenameInformation */) >= 0;
}

void PlaceFile(uint8_t* entry, const char* temp) { PlaceFile(entry, temp, GetFileAttributesA(gSetup.workPath)); }

void PlaceFile(uint8_t* entry, const char* temp, DWORD attributes) {
    SetInstallStatus(entry, STATUS_CANNOT_PLACE);
    const char* target = gSetup.workPath;
    bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    bool readOnly = exists && (attributes & FILE_ATTRIBUTE_READONLY);
    if (readOnly) SetFileAttributesA(target, attributes & ~FILE_ATTRIBUTE_READONLY);
    if (MoveOnto(temp, target, exists)) {
        // A write-protected file is replaced by a write-protected one.
        if (readOnly) SetFileAttributesA(target, GetFileAttributesA(target) | FILE_ATTRIBUTE_READONLY);
        SetInstallStatus(entry, exists ? STATUS_REPLACED : STATUS_NEW);
        return;
    }
    // Held open by a program (access denied, or a sharing violation on NT
    // and Wine): locked. Any other failure leaves the target as it was.
    DWORD error = GetLastError();
    if (readOnly) SetFileAttributesA(target, attributes);
    if (exists && IsLockError(error)) HandleLockedTarget(entry, temp);
    // Seen absent, but a file came in the meantime: the rules for an
    // existing one decide.
    if (!exists && (attributes = GetFileAttributesA(target)) != INVALID_FILE_ATTRIBUTES)
        PlaceFile(entry, temp, attributes);
}

bool RenameLockedAside(char* side) {
    const char* path = gSetup.workPath;
    const char* dot = FindLastChar(path, '.');
    const char* ext = dot && dot > FindLastChar(path, '\\') ? dot : "";
    uint32_t base = StrLen(path) - StrLen(ext);
    if (base + 4 + StrLen(ext) >= PATH_SIZE) return false;
    for (int i = 0; i < 100; i++) {
        CopyString(side, path, base + 1);
        wsprintfA(side + base, "_%3.3d%s", i, ext);
        if (GetFileAttributesA(side) != INVALID_FILE_ATTRIBUTES) continue;
        if (!MoveFileA(path, side)) return false;
        gSetup.filesInUse = true;
        ScheduleAtRestart(0, side);
        return true;
    }
    return false;
}

bool PlaceBesideLockedFile(uint8_t* entry, const char* temp) {
    char side[PATH_SIZE];
    if (!RenameLockedAside(side)) return false;
    uint32_t flags = GetU32(entry + FE_FLAGS), flags2 = GetU32(entry + FE_FLAGS2);
    if ((flags & EF_REGISTER) && (flags2 & (EF2_REGISTRY_SCRIPT | EF2_TYPE_LIBRARY)) == 0) SelfRegister(side, false);
    PlaceFile(entry, temp, INVALID_FILE_ATTRIBUTES);  // moved away just now
    // The old file must not be lost to a failed move: it goes back.
    if (InstallStatus(entry) == STATUS_CANNOT_PLACE) MoveFileA(side, gSetup.workPath);
    return true;
}

// Message (7, index) with its "%s" replaced by workPath, asked as a
// question. The text comes from the package and is not used as a format.
static bool AskAboutTarget(int index, UINT defaultButton) {
    const uint32_t size = 1024;
    char* text = (char*)AllocZeroed(size);
    if (!text) return false;
    FormatText(text, size, LookupMessage(MSG_GROUP_GENERAL, index), gSetup.workPath);
    bool yes = ShowMessage(text, MB_YESNO | MB_ICONQUESTION | defaultButton) == IDYES;
    FreeMemory(text);
    return yes;
}

int CheckExistingVersion(uint8_t* entry) {
    uint32_t flags = GetU32(entry + FE_FLAGS);
    if (!(flags & (EF_CHECK_VERSION | EF_CHECK_LANGUAGE))) return 1;
    const VersionLibrary* version = LoadVersionLibrary();
    if (!version) return 1;
    DWORD ignored;
    DWORD size = version->getFileVersionInfoSize(gSetup.workPath, &ignored);
    if (size == 0) return 1;
    uint8_t* info = (uint8_t*)AllocZeroed(size);
    if (!info) return 1;
    int result = 1;
    void* value;
    UINT length;
    if (version->getFileVersionInfo(gSetup.workPath, 0, size, info)) {
        if ((flags & EF_CHECK_VERSION) && version->verQueryValue(info, "\\", &value, &length) &&
            length >= sizeof(VS_FIXEDFILEINFO)) {
            const VS_FIXEDFILEINFO* fixed = (const VS_FIXEDFILEINFO*)value;
            uint32_t ms = GetU32(entry + FE_VERSION_MS), ls = GetU32(entry + FE_VERSION_LS);
            bool newer = fixed->dwFileVersionMS > ms || (fixed->dwFileVersionMS == ms && fixed->dwFileVersionLS > ls);
            // Without a question to ask, the newer file stays.
            if (newer && (gSetup.silentMode || !*LookupMessage(MSG_GROUP_GENERAL, 29) ||
                          !AskAboutTarget(29, MB_DEFBUTTON2)))
                result = 0;
        }
        if (result && !gSetup.silentMode && (flags & EF_CHECK_LANGUAGE) &&
            version->verQueryValue(info, "\\VarFileInfo\\Translation", &value, &length) && length >= 2 &&
            GetU16((const uint8_t*)value) != GetU16(entry + FE_VERSION_LANGUAGE) &&
            !AskAboutTarget(30, MB_DEFBUTTON2))
            result = 0;
    }
    FreeMemory(info);
    return result;
}

int ConfirmChecksumMismatch() {
    if (gSetup.ignoreDataErrors) return 1;
    // A silent installation asks nothing: damaged data is refused.
    if (!gSetup.silentMode && AskAboutTarget(32, 0)) return 1;
    gSetup.errorState = 21;
    CopyString(gSetup.errorDetail, gSetup.workPath, PATH_SIZE);
    return 0;
}

bool CopyExternalFile(const char* temp, const char* name) {
    char source[PATH_SIZE];
    CopyString(source, gSetup.sourcePath, PATH_SIZE);
    char* slash = FindLastChar(source, '\\');
    if (slash) slash[1] = 0;
    else source[0] = 0;
    bool fits = StrLen(source) + StrLen(name) < PATH_SIZE;
    AppendString(source, name, PATH_SIZE);
    if (fits && CopyFileA(source, temp, FALSE)) {
        DWORD attributes = GetFileAttributesA(temp);
        if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(temp, attributes & ~FILE_ATTRIBUTE_READONLY);
        return true;
    }
    gSetup.errorState = ERROR_STATE_SYSTEM;
    gSetup.systemErrorCode = fits ? GetLastError() : ERROR_FILENAME_EXCED_RANGE;
    CopyString(gSetup.errorDetail, name, PATH_SIZE);
    return false;
}
