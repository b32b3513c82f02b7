/*
 * Works out the install folder for one language set. The set's default text goes into
 * gSetup.installDir first; then the registry and, if that gives nothing, the INI file are asked
 * for a recorded folder, built up in gSetup.tempPath. A recorded folder replaces the default only
 * if it can be made the current directory, which also changes that directory for the whole
 * process. Its components are then replaced by the names on disk, and path variables are expanded
 * last, whichever source won.
 */
#include "package/install_dir.h"
#include "app/context.h"
#include "app/memory.h"
#include "system/entries.h"
#include "system/path_variables.h"

namespace {

// Reads a value of any type as text into a 260-byte buffer, terminated.
bool ReadRegistryText(HKEY root, const char* key, const char* name, char* out) {
    HKEY h;
    // A missing key leaves the buffer untouched, so the caller must have emptied it; a failed
    // query empties it here.
    if (RegOpenKeyExA(root, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    // One byte is held back because registry text may be stored without its terminator, which is
    // added below.
    DWORD size = PATH_SIZE - 1;
    LONG r = RegQueryValueExA(h, name, 0, 0, (BYTE*)out, &size);
    RegCloseKey(h);
    if (r != ERROR_SUCCESS) {
        out[0] = 0;
        return false;
    }
    out[size < PATH_SIZE ? size : PATH_SIZE - 1] = 0;
    return true;
}

void RegistryLookup(const LanguageView* set, char* candidate) {
    char names[PATH_SIZE];
    CopyString(names, set->regValue ? set->regValue : "", PATH_SIZE);
    // Without a backslash both names stay the whole text, and the same value is tried under both
    // roots.
    const char* machineName = names;
    const char* userName = names;
    if (set->regRoot == ROOT_MACHINE_OR_USER) {
        // "A\B": A under HKEY_LOCAL_MACHINE, B under HKEY_CURRENT_USER.
        for (char* p = names; *p; p++) {
            if (*p == '\\') {
                *p = 0;
                userName = p + 1;
                break;
            }
        }
    }
    bool found = ReadRegistryText(RegistryRoot(set->regRoot), set->regKey, machineName, candidate);
    if (!found && set->regRoot == ROOT_MACHINE_OR_USER)
        ReadRegistryText(HKEY_CURRENT_USER, set->regKey, userName, candidate);
}

void IniLookup(const LanguageView* set, char* candidate) {
    // The first call supplies the length that sizes the buffer for the second.
    uint32_t length = ExpandPathVariables(0, set->iniFile, EXPAND_WORK_SIZE);
    char* file = (char*)AllocZeroed(length + 1);
    if (!file) return;
    ExpandPathVariables(file, set->iniFile, length + 1);
    // When the INI file lacks the key, the current installDir text becomes the candidate and goes
    // through the same folder test.
    if (GetPrivateProfileStringA(set->iniSection, set->iniKey, gSetup.installDir, candidate, PATH_SIZE, file) == 0)
        candidate[0] = 0;
    FreeMemory(file);
}

// Strips surrounding quotes and keeps the candidate only when it names an
// existing folder, or a file inside one (then the folder is used).
bool AcceptCandidate(char* candidate) {
    if (candidate[0] == '"') {
        char* close = 0;
        for (char* p = candidate + 1; *p; p++)
            if (*p == '"') { close = p; break; }
        if (close) {
            *close = 0;
            // The count includes the terminator: for "C:\A" in quotes the closing quote is at
            // index 5, and five bytes move, four characters and the zero.
            MoveBytes(candidate, candidate + 1, (uint32_t)(close - candidate));
        }
    }
    if (SetCurrentDirectoryA(candidate)) return true;
    char* slash = FindLastChar(candidate, '\\');
    // Only a last component with a dot is taken for a file: C:\App\run.exe is tried again as
    // C:\App, while a missing C:\App\Data is refused.
    if (!slash || !FindLastChar(slash, '.')) return false;
    *slash = 0;
    return SetCurrentDirectoryA(candidate) != 0;
}

}  // namespace

bool ResolveInstallFolder(const LanguageView* set) {
    char* candidate = gSetup.tempPath;
    candidate[0] = 0;
    bool parent = false;
    if (set->defaultDir) {
        // For #parent# nothing is copied, so installDir keeps its earlier text unless a candidate
        // is accepted. An accepted C:\Suite\App then gives C:\Suite.
        if (StrEqualNoCase(set->defaultDir, "#parent#")) parent = true;
        else CopyString(gSetup.installDir, set->defaultDir, PATH_SIZE);
    }
    if (set->regKey) RegistryLookup(set, candidate);
    if (!candidate[0] && set->iniFile && set->iniSection && set->iniKey) IniLookup(set, candidate);
    bool previous = false;
    if (candidate[0]) {
        if ((previous = AcceptCandidate(candidate))) {
            if (parent) {
                char* slash = FindLastChar(candidate, '\\');
                if (slash) *slash = 0;
            }
            CopyString(gSetup.installDir, candidate, PATH_SIZE);
            if (gSetup.installDir[0]) ExpandLongPath(gSetup.installDir);
        } else {
            candidate[0] = 0;
        }
    }
    ExpandPathVariables(gSetup.installDir, gSetup.installDir, PATH_SIZE);
    return previous;
}

namespace {

// Appends "\" and a component of `length` bytes to work; false when it does not fit.
bool AppendComponent(char* work, const char* component, uint32_t length) {
    uint32_t n = StrLen(work);
    // Leaves room for the backslash and the terminator: in 260 bytes, a 200-character path can
    // take 58 more characters, not 59.
    if (n + 1 + length >= PATH_SIZE) return false;
    work[n++] = '\\';
    CopyBytes(work + n, component, length);
    work[n + length] = 0;
    return true;
}

// Replaces the last component of work by the name the file system has for it.
bool LookUpLast(char* work) {
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(work, &data);
    if (h == INVALID_HANDLE_VALUE) return false;
    FindClose(h);
    char* slash = FindLastChar(work, '\\');
    char* name = slash ? slash + 1 : work;
    // The name on disk can be longer than the one it replaces, as when PROGRA~1 becomes Program
    // Files.
    if ((uint32_t)(name - work) + StrLen(data.cFileName) >= PATH_SIZE) return false;
    CopyString(name, data.cFileName, PATH_SIZE - (uint32_t)(name - work));
    return true;
}

}  // namespace

// Rebuilds the path in work, one component at a time, looking up each prefix on disk. The caller's
// buffer is written only after the last lookup, so any failure leaves the path as it was.
void ExpandLongPath(char* path) {
    char work[PATH_SIZE];
    const char* p = path;
    work[0] = 0;
    if (p[0] && p[1] == ':') {
        work[0] = p[0];
        work[1] = ':';
        work[2] = 0;
        p += 2;
    }
    while (*p == '\\') p++;
    for (;;) {
        const char* end = p;
        while (*end && *end != '\\') end++;
        if (!*end) break;
        if (!AppendComponent(work, p, (uint32_t)(end - p)) || !LookUpLast(work)) return;
        p = end + 1;
    }
    if (!AppendComponent(work, p, StrLen(p))) return;
    uint32_t n = StrLen(work);
    if (n > 3 && work[n - 1] == '\\') work[n - 1] = 0;
    if (!LookUpLast(work)) return;
    CopyString(path, work, PATH_SIZE);
}
