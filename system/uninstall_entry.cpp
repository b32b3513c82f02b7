/*
 * Leaves an installation's traces in the registry and, where the set asks for it, in an INI file.
 * Both public functions take their flags and names from gSetup.language and report no failure: a
 * key that cannot be made is simply left out. WriteUninstallEntry needs gSetup.uninstallerPath
 * filled in beforehand. StoreInstallFolder strips the trailing backslash from gSetup.installDir
 * itself and leaves it that way for whatever runs later.
 */
#include "system/uninstall_entry.h"
#include "app/context.h"
#include "app/memory.h"
#include "system/entries.h"
#include "system/path_variables.h"

namespace {

const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
static_assert(sizeof(kUninstallKey) + PATH_SIZE == UNINSTALL_KEY_SIZE, "room for the product name");

// Opens the key or creates it. Full access is requested, so an existing key that the user may only
// read also gives null, and the caller goes on to its fallback or gives up.
HKEY CreateKey(HKEY root, const char* key) {
    HKEY k;
    return RegCreateKeyExA(root, key, 0, 0, 0, KEY_ALL_ACCESS, 0, &k, 0) == ERROR_SUCCESS ? k : 0;
}

void SetText(HKEY k, const char* name, const char* text) {
    RegSetValueExA(k, name, 0, REG_SZ, (const BYTE*)text, StrLen(text) + 1);
}

}  // namespace

void UninstallKeyOf(const char* product, char* key) {
    CopyString(key, kUninstallKey, UNINSTALL_KEY_SIZE);
    AppendString(key, product, UNINSTALL_KEY_SIZE);
}

void WriteUninstallEntry() {
    const LanguageView* set = gSetup.language;
    if (!set->productName[0] || !(set->flags & LBF_UNINSTALL_ENTRY)) return;
    char key[UNINSTALL_KEY_SIZE];
    UninstallKeyOf(set->productName, key);
    HKEY root = HKEY_LOCAL_MACHINE;
    if (gSetup.isWindowsNT && !(set->flags & LBF_MACHINE_UNINSTALL_ENTRY)) {
        // A per-user entry hides no older per-machine one of the product.
        root = HKEY_CURRENT_USER;
        HKEY machine;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_ALL_ACCESS, &machine) == ERROR_SUCCESS) {
            // Just these two values go; the key and its other values stay. A user without full
            // access to the machine key fails at the open, and the older entry remains.
            RegDeleteValueA(machine, "DisplayName");
            RegDeleteValueA(machine, "UninstallString");
            RegCloseKey(machine);
        }
    }
    HKEY k = CreateKey(root, key);
    // A refused machine key falls back to the user's own branch.
    if (!k) k = CreateKey(HKEY_CURRENT_USER, key);
    if (!k) return;
    SetText(k, "DisplayName", set->productName);
    // The string is run as a command line: the path is quoted so that a
    // folder with spaces cannot make it start another program.
    char command[PATH_SIZE + 2];
    CopyString(command, "\"", sizeof(command));
    AppendString(command, gSetup.uninstallerPath, sizeof(command));
    AppendString(command, "\"", sizeof(command));
    SetText(k, "UninstallString", command);
    RegCloseKey(k);
}

void StoreInstallFolder() {
    const LanguageView* set = gSetup.language;
    RemoveTrailingBackslash(gSetup.installDir);
    const char* folder = gSetup.installDir;
    if ((set->flags & LBF_STORE_DIR_REGISTRY) && set->regKey) {
        // Root index 4 may name two values, "machine\user".
        char names[PATH_SIZE];
        CopyString(names, set->regValue ? set->regValue : "", sizeof(names));
        const char* userName = names;
        bool either = set->regRoot == ROOT_MACHINE_OR_USER;
        // "Dir\UserDir" becomes names "Dir" and userName "UserDir". Without a backslash userName
        // still points at names, so both roots use the same value name.
        if (either) {
            for (char* p = names; *p; p++)
                if (*p == '\\') {
                    *p = 0;
                    userName = p + 1;
                    break;
                }
        }
        HKEY k = CreateKey(RegistryRoot(set->regRoot), set->regKey);
        if (!k && either) {
            k = CreateKey(HKEY_CURRENT_USER, set->regKey);
            CopyString(names, userName, sizeof(names));
        }
        if (k) {
            SetText(k, names, folder);
            RegCloseKey(k);
        }
    }
    if ((set->flags & LBF_STORE_DIR_INI) && set->iniFile && set->iniSection && set->iniKey) {
        char file[PATH_SIZE];
        ExpandPathVariables(file, set->iniFile, sizeof(file));
        WritePrivateProfileStringA(set->iniSection, set->iniKey, folder, file);
        WritePrivateProfileStringA(0, 0, 0, file);  // flushes the cached file
    }
}
