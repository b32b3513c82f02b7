#include "install/folders.h"
#include "app/context.h"
#include "app/memory.h"
#include <windows.h>

static bool IsFolder(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool CreateFolderPath(const char* path) {
    char p[PATH_SIZE];
    CopyString(p, path, PATH_SIZE);
    char* last = FindLastChar(p, '\\');
    if (!last) return false;
    // Most files go into a folder that exists already: one look instead of
    // one per component.
    *last = 0;
    if (IsFolder(p)) return false;
    last[0] = '\\';
    last[1] = 0;
    // The root is never created: the server and share of a UNC path, or the drive.
    uint32_t i = 0;
    if (p[0] == '\\' && p[1] == '\\') {
        for (int parts = 0; p[i] && parts < 4; i++)
            if (p[i] == '\\') parts++;
    } else if (p[0] && p[1] == ':') {
        i = p[2] == '\\' ? 3 : 2;
    } else if (p[0] == '\\') {
        i = 1;
    }
    for (; p[i]; i++) {
        if (p[i] != '\\') continue;
        p[i] = 0;
        bool ok = IsFolder(p) || CreateDirectoryA(p, 0) || IsFolder(p);
        p[i] = '\\';
        if (!ok) return true;
    }
    return false;
}

namespace {

char knownFolder[PATH_SIZE];  // the folder of the pass's last target
bool knownEmpty;              // it was not there, so it holds no target

// Looks at the folder of path unless it is the known one: whether it holds
// no target. False when path has no folder that fits.
bool KnowEmptyFolder(const char* path) {
    const char* slash = FindLastChar(path, '\\');
    uint32_t n = slash ? (uint32_t)(slash - path) : 0;
    if (n == 0 || n >= PATH_SIZE) return false;
    if (StrLen(knownFolder) != n || !StartsWithNoCase(path, knownFolder)) {
        CopyString(knownFolder, path, n + 1);
        DWORD error = GetFileAttributesA(knownFolder) != INVALID_FILE_ATTRIBUTES ? 0 : GetLastError();
        // Only a plain "not found" proves that nothing is inside.
        knownEmpty = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    return knownEmpty;
}

}  // namespace

DWORD LookAtTarget(const char* path) {
    return KnowEmptyFolder(path) ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(path);
}

void ForgetTargetFolder() { knownFolder[0] = 0; }
