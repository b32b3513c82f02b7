// The version library, loaded from the system folder when a file's version
// is first needed. It is no KnownDLL: imported by name, a version.dll lying
// beside the setup (in a downloads folder, say) would be loaded in its place
// before the program's first line runs.
#pragma once
#include <windows.h>

struct VersionLibrary {
    DWORD(WINAPI* getFileVersionInfoSize)(LPCSTR, LPDWORD);
    BOOL(WINAPI* getFileVersionInfo)(LPCSTR, DWORD, DWORD, LPVOID);
    BOOL(WINAPI* verQueryValue)(LPCVOID, LPCSTR, LPVOID*, PUINT);
    DWORD(WINAPI* verFindFile)(DWORD, LPSTR, LPSTR, LPSTR, LPSTR, PUINT, LPSTR, PUINT);
};

// Its entries, or null when the library or one of its entries is missing.
const VersionLibrary* LoadVersionLibrary();
void UnloadVersionLibrary();
