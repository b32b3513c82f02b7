// The context record, what the running system is and how its libraries are
// loaded: kept apart from the rest of the start so that the uninstaller,
// which needs only these, links none of the setup program's other parts.
#include "app/startup.h"
#include "app/context.h"
#include "app/memory.h"

SetupContext gSetup;

uint32_t ClassifySystem(bool ok, DWORD platform, DWORD major, DWORD minor) {
    if (!ok) return OS_WIN95;
    if (platform == VER_PLATFORM_WIN32_WINDOWS) {
        if (major > 4) return OS_WINME;
        if (major < 4 || minor == 0) return OS_WIN95;
        return minor < 90 ? OS_WIN98 : OS_WINME;
    }
    if (platform == VER_PLATFORM_WIN32_NT) {
        if (major < 5) return OS_WINNT4;
        if (major == 5) return minor == 0 ? OS_WIN2000 : OS_WINXP;
        return OS_VISTA;
    }
    return OS_WIN95;
}

HMODULE LoadSystemLibrary(const char* name) {
    // A setup.exe often runs from a downloads folder: a DLL planted beside it
    // must never be loaded in place of the system's.
    char path[MAX_PATH];
    UINT n = GetSystemDirectoryA(path, MAX_PATH);
    if (n == 0 || n + 1 + StrLen(name) >= MAX_PATH) return 0;
    AppendString(path, "\\", MAX_PATH);
    AppendString(path, name, MAX_PATH);
    return LoadLibraryExA(path, 0, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// Every library that is loaded by name from now on, by this program or by a
// system DLL on its behalf (the folder browser, the rich text control),
// comes from the system folder and never from the setup's own folder, where
// anybody's download lands. Systems without SetDefaultDllDirectories
// (Windows 7 and older without the update that brought it) at least lose
// the current folder, which also leaves the search for the libraries that
// LoadSystemLibrary's loads import.
void RestrictLibrarySearch() {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    typedef BOOL(WINAPI * SetDefaultDllDirectoriesFn)(DWORD);
    SetDefaultDllDirectoriesFn setDefaultDirectories =
        (SetDefaultDllDirectoriesFn)(void*)GetProcAddress(kernel, "SetDefaultDllDirectories");
    if (setDefaultDirectories) setDefaultDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    typedef BOOL(WINAPI * SetDllDirectoryFn)(LPCSTR);
    SetDllDirectoryFn setDllDirectory = (SetDllDirectoryFn)(void*)GetProcAddress(kernel, "SetDllDirectoryA");
    if (setDllDirectory) setDllDirectory("");
}

HMODULE LoadCommonControls(uint32_t osFlags) {
    // comctl32 is no KnownDLL either. From Windows XP on, the manifest binds
    // a load by name to version 6 in the system's assembly store before any
    // folder is searched (a full path would bypass the binding and give
    // version 5). Older systems have no store: there a name would be looked
    // up beside the setup first.
    HMODULE controls = osFlags >= OS_WINXP ? LoadLibraryA("comctl32.dll") : LoadSystemLibrary("comctl32.dll");
    typedef void(WINAPI * InitCommonControlsFn)();
    InitCommonControlsFn init =
        controls ? (InitCommonControlsFn)(void*)GetProcAddress(controls, "InitCommonControls") : 0;
    if (init) init();
    return controls;
}

void ClassifyThisSystem() {
    OSVERSIONINFOA version;
    ZeroBytes(&version, sizeof(version));
    version.dwOSVersionInfoSize = sizeof(version);
    bool ok = GetVersionExA(&version) != 0;
    gSetup.osFlags = ClassifySystem(ok, version.dwPlatformId, version.dwMajorVersion, version.dwMinorVersion);
    if (ok && version.dwPlatformId == VER_PLATFORM_WIN32_NT) {
        gSetup.isWindowsNT = true;
        gSetup.isWindowsNT4 = version.dwMajorVersion == 4;
        gSetup.isVistaOrLater = version.dwMajorVersion >= 6;
    }
}
