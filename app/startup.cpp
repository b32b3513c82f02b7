#include "app/startup.h"
#include "app/context.h"
#include "app/memory.h"
#include "app/version_library.h"
#include "format/checksum.h"
#include "install/downloads.h"
#include "wizard/tagged_text.h"
#include <ole2.h>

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
