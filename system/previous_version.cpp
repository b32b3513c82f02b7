#include "system/previous_version.h"
#include "app/context.h"
#include "app/memory.h"
#include "package/file_io.h"
#include "system/path_variables.h"
#include "system/programs.h"
#include "system/uninstall_entry.h"

namespace {

enum { COMMAND_SIZE = 360, DELETE_WAIT_MS = 3000, DELETE_RETRY_MS = 50 };
// Exit codes of an uninstaller that has done its work (the second: some of
// it waits for the next restart).
enum { UNINSTALL_DONE = 0, UNINSTALL_DONE_AT_RESTART = 3 };

bool IsFullPath(const char* p) {
    char drive = (char)(p[0] | 0x20);
    return (drive >= 'a' && drive <= 'z' && p[1] == ':' && p[2] == '\\') || (p[0] == '\\' && p[1] == '\\');
}

// The uninstaller that the product's entry under root names and that exists.
bool FindUninstaller(HKEY root, const char* key, char* program) {
    HKEY k;
    if (RegOpenKeyExA(root, key, 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return false;
    char command[COMMAND_SIZE];
    ZeroBytes(command, sizeof(command));
    DWORD size = sizeof(command) - 1;  // whatever its type, it stays terminated
    bool read = RegQueryValueExA(k, "UninstallString", 0, 0, (BYTE*)command, &size) == ERROR_SUCCESS;
    RegCloseKey(k);
    if (!read || !UninstallerOfCommand(command, program)) return false;
    HANDLE h = OpenExistingFile(program, OPEN_READ);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseFileHandle(h);
    return true;
}

// An uninstaller started with /X leaves its own file to the caller: it goes
// once the uninstaller has let go of it, and its folder with it when that
// is empty now and is not where this installation goes.
void DeleteUninstaller(const char* program) {
    DWORD start = GetTickCount();
    do {
        MSG msg;
        PeekMessageA(&msg, 0, 0, 0, PM_NOREMOVE);
        if (DeleteFileA(program)) {
            char folder[PATH_SIZE];
            CopyString(folder, program, PATH_SIZE);
            *FindLastChar(folder, '\\') = 0;
            AddTrailingBackslash(folder);
            if (!StrEqualNoCase(folder, gSetup.installDir)) RemoveDirectoryA(folder);
            return;
        }
        Sleep(DELETE_RETRY_MS);
    } while (GetTickCount() - start < DELETE_WAIT_MS);
}

}  // namespace

bool UninstallerOfCommand(const char* command, char* path) {
    uint32_t n = StrLen(command);
    if (command[0] == '"') {
        if (n < 2 || command[n - 1] != '"') return false;
        command++;
        n -= 2;
    }
    for (uint32_t i = 0; i < n; i++)
        if (command[i] == '"') return false;
    if (n >= PATH_SIZE) return false;
    CopyString(path, command, n + 1);
    return IsFullPath(path);
}

bool RemoveInstallation(int set, bool interactive) {
    // Only a set that installs an uninstaller can have left one.
    if (set < 0 || set >= gSetup.languageCount || !gSetup.fileList[set] || gSetup.fileCount[set] == 0) return false;
    FileEntryView first;
    ParseFileEntry(ByteView{gSetup.fileList[set], gSetup.fileListSize[set]}, FL_FIRST_ENTRY, &first);
    uint16_t kind = first.kind;
    // A list an installation has run on holds outcomes in its kind fields.
    if (gSetup.entryKinds && gSetup.preparedList == gSetup.fileList[set]) kind = gSetup.entryKinds[0];
    const char* product = gSetup.languages[set].productName;
    if (!(kind & KIND_UNINSTALLER) || !product[0]) return false;
    char key[UNINSTALL_KEY_SIZE];
    UninstallKeyOf(product, key);
    // A per-user installation after a per-machine one leaves the machine's
    // key without its values: the user's entry is the one to look at then.
    char program[PATH_SIZE];
    if (!FindUninstaller(HKEY_LOCAL_MACHINE, key, program) && !FindUninstaller(HKEY_CURRENT_USER, key, program))
        return false;
    DWORD code = 1;
    if (!RunProgram(program, interactive ? "/X" : "/X /S", true, &code)) return false;
    // An uninstaller that was cancelled or found its log damaged has
    // removed nothing and is still needed.
    if (code == UNINSTALL_DONE || code == UNINSTALL_DONE_AT_RESTART) DeleteUninstaller(program);
    return true;
}

bool RemoveOtherLanguageInstallations() {
    if (gSetup.previewMode) return false;
    bool result = false;
    for (int set = 0; set < gSetup.languageCount; set++)
        if (set != gSetup.currentLanguage) result = RemoveInstallation(set, true);
    return result;
}

void RemovePreviousInstallation() {
    if (!gSetup.previewMode) RemoveInstallation(gSetup.currentLanguage, false);
}
