#include "app/startup.h"
#include "app/context.h"
#include "app/memory.h"
#include "app/version_library.h"
#include "format/checksum.h"
#include "install/downloads.h"
#include "wizard/tagged_text.h"
#include <ole2.h>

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

HANDLE OpenInstanceLock(uint32_t instanceKey, uint32_t osFlags, bool* held) {
    // The session's own namespace; Windows 9x and NT 4 know no "Local\".
    char name[40];
    wsprintfA(name, osFlags >= OS_WIN2000 ? "Local\\RozeRoSetup.%08X" : "RozeRoSetup.%08X", instanceKey);
    HANDLE lock = CreateMutexA(0, FALSE, name);
    *held = lock && GetLastError() == ERROR_ALREADY_EXISTS;
    return lock;
}

bool AllocateWorkBuffers() {
    char** paths[] = {&gSetup.packageFilePath, &gSetup.installDir, &gSetup.tempPath, &gSetup.errorDetail,
                      &gSetup.uninstallerPath, &gSetup.uninstallerDir};
    for (char** slot : paths) {
        if (!*slot) *slot = (char*)AllocZeroed(PATH_SIZE);
        if (!*slot) return false;
    }
    if (!gSetup.workPath) gSetup.workPath = (char*)AllocZeroed(WORK_PATH_SIZE);
    return gSetup.workPath != 0;
}

void FreeWorkBuffers() {
    FreeAndClear(&gSetup.sourcePath);
    FreeAndClear(&gSetup.packageFilePath);
    FreeAndClear(&gSetup.installDir);
    FreeAndClear(&gSetup.workPath);
    FreeAndClear(&gSetup.tempPath);
    FreeAndClear(&gSetup.errorDetail);
    FreeAndClear(&gSetup.uninstallerPath);
    FreeAndClear(&gSetup.uninstallerDir);
}

static void CloseInstanceLock() {
    if (gSetup.instanceLock) CloseHandle(gSetup.instanceLock);
    gSetup.instanceLock = 0;
}

// Another setup from the same path is running: bring it forward instead.
static bool BringOtherInstanceForward() {
    HWND window = FindWindowA("RozeRoClass", 0);
    if (!window || (uint32_t)SendMessageA(window, MSG_INSTANCE_QUERY, 1, 2) != gSetup.instanceKey) return false;
    HWND popup = GetLastActivePopup(window);
    BringWindowToTop(window);
    if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
    if (popup != window) BringWindowToTop(popup);
    return true;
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

bool Initialize(HINSTANCE instance) {
    RestrictLibrarySearch();
    ClassifyThisSystem();  // first: the name of the instance lock depends on it
    // Without memory for the path the run fails later with -1 (the buffers
    // are checked by the run sequence); only a running twin ends it here.
    gSetup.sourcePath = (char*)AllocZeroed(PATH_SIZE);
    if (gSetup.sourcePath) {
        GetModuleFileNameA(0, gSetup.sourcePath, PATH_SIZE);
        gSetup.instanceKey = RollingChecksum(0, (const uint8_t*)gSetup.sourcePath, StrLen(gSetup.sourcePath));
        // The lock is taken before the package is read: a twin started at
        // the same moment has no window yet for the query to find. A twin
        // without a window is still loading and shows itself, or runs
        // without any: this one ends at once rather than wait for it.
        bool twinRunning;
        gSetup.instanceLock = OpenInstanceLock(gSetup.instanceKey, gSetup.osFlags, &twinRunning);
        if (BringOtherInstanceForward() || twinRunning) {
            CloseInstanceLock();
            FreeAndClear(&gSetup.sourcePath);
            return false;
        }
    }
    gSetup.currentLanguage = -1;
    gSetup.instance = instance;
    gSetup.volumeHandle = INVALID_HANDLE_VALUE;
    gSetup.volumeBytesLeft = 0xFFFFFFFF;
    gSetup.runFinalPrograms = true;

    OleInitialize(0);
    gSetup.themeModule = LoadSystemLibrary("uxtheme.dll");
    if (gSetup.themeModule) gSetup.setThemeAppProperties = GetProcAddress(gSetup.themeModule, "SetThemeAppProperties");
    LoadCommonControls(gSetup.osFlags);  // stays loaded while the process lives
    gSetup.richEditModule = LoadSystemLibrary("RICHED20.DLL");
    if (gSetup.richEditModule) gSetup.richEdit2Available = true;
    else gSetup.richEditModule = LoadSystemLibrary("RICHED32.DLL");
    AllocateWorkBuffers();
    return true;
}

void Cleanup() {
    CleanupDownloads();
    FreeWorkBuffers();
    if (gSetup.richEditModule) FreeLibrary(gSetup.richEditModule);
    gSetup.richEditModule = 0;
    ClearLinks();
    if (gSetup.themeModule) FreeLibrary(gSetup.themeModule);
    gSetup.themeModule = 0;
    gSetup.setThemeAppProperties = 0;
    UnloadVersionLibrary();
    OleUninitialize();
    CloseInstanceLock();
}
