/*
 * Binds four version functions at run time and keeps the library loaded until
 * UnloadVersionLibrary.
 */
#include "app/version_library.h"
#include "app/memory.h"
#include "app/startup.h"

static HMODULE gVersionModule;
static VersionLibrary gVersion;  // complete, or all null

const VersionLibrary* LoadVersionLibrary() {
    // The last field stands for the whole record, which is filled in one copy after every lookup
    // has succeeded.
    if (gVersion.verFindFile) return &gVersion;
    if (!gVersionModule) gVersionModule = LoadSystemLibrary("version.dll");
    if (!gVersionModule) return 0;
    // In the order of the record's fields.
    static const char kNames[] = "GetFileVersionInfoSizeA\0GetFileVersionInfoA\0VerQueryValueA\0VerFindFileA\0";
    FARPROC entries[sizeof(VersionLibrary) / sizeof(FARPROC)];
    const char* name = kNames;
    for (FARPROC& entry : entries) {
        entry = GetProcAddress(gVersionModule, name);
        if (!entry) return 0;
        name += StrLen(name) + 1;
    }
    CopyBytes(&gVersion, entries, sizeof(gVersion));
    return &gVersion;
}

void UnloadVersionLibrary() {
    // Without this, a later load would return pointers into the freed library.
    ZeroBytes(&gVersion, sizeof(gVersion));
    if (gVersionModule) FreeLibrary(gVersionModule);
    gVersionModule = 0;
}
