#include "app/extension.h"
#include "app/context.h"
#include "app/memory.h"
#include "app/relaunch.h"
#include "install/restart_moves.h"
#include "package/file_io.h"

static_assert(offsetof(SetupContext, instance) == offsetof(ExtensionContext, instance) &&
                  offsetof(SetupContext, extensionData) == offsetof(ExtensionContext, extensionData) &&
                  offsetof(SetupContext, installDir) == offsetof(ExtensionContext, installDir) &&
                  offsetof(SetupContext, errorState) == offsetof(ExtensionContext, errorState) &&
                  offsetof(SetupContext, sourcePath) == offsetof(ExtensionContext, sourcePath),
              "the DLL sees the context as include/setupkit/extension.h lays it out");

namespace {

// True when the open file holds exactly the n bytes of image.
bool HoldsImage(HANDLE file, const uint8_t* image, uint32_t n) {
    if (GetFileLength(file) != n) return false;
    uint8_t chunk[1024];
    for (uint32_t at = 0; at < n;) {
        uint32_t part = n - at < sizeof(chunk) ? n - at : (uint32_t)sizeof(chunk);
        if (ReadExact(file, chunk, part) != 0) return false;
        for (uint32_t i = 0; i < part; i++)
            if (chunk[i] != image[at + i]) return false;
        at += part;
    }
    return true;
}

// Writes the image to a new temporary file and loads it by its full path.
// Between writing and loading, the file is opened again denying writes,
// deletion and renaming, and read back: what is loaded is what the package
// carried, even in a temporary folder that others may write to.
HMODULE WriteAndLoad(char* path) {
    HANDLE file = CreateUniqueTempFile(path, "tmp%d.tmp");
    if (file == INVALID_HANDLE_VALUE) return 0;
    bool written = WriteExact(file, gSetup.extensionImage, gSetup.extensionImageSize) == 0;
    CloseFileHandle(file);
    if (!written) return 0;
    HANDLE lock = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    if (lock == INVALID_HANDLE_VALUE) return 0;
    HMODULE module = 0;
    if (HoldsImage(lock, gSetup.extensionImage, gSetup.extensionImageSize)) module = LoadLibraryA(path);
    CloseFileHandle(lock);
    return (uintptr_t)module >= 32 ? module : 0;
}

}  // namespace

void LoadExtensionDll() {
    if (!gSetup.extensionImage) return;
    gSetup.extensionPath = (char*)AllocZeroed(PATH_SIZE);
    if (!gSetup.extensionPath) return;
    gSetup.extensionModule = WriteAndLoad(gSetup.extensionPath);
    FreeAndClear(&gSetup.extensionImage);
    gSetup.extensionImageSize = 0;
    if (gSetup.extensionModule) CallExtension(EXT_LOADED, 0, 1);
}

int32_t CallExtension(int ordinal, uint32_t argument, int32_t fallback) {
    if (!gSetup.extensionModule) return fallback;
    ExtensionHook hook = (ExtensionHook)(void*)GetProcAddress(gSetup.extensionModule, MAKEINTRESOURCEA(ordinal));
    return hook ? hook((ExtensionContext*)&gSetup, argument) : fallback;
}

void UnloadExtension() {
    if (gSetup.extensionModule) {
        CallExtension(EXT_UNLOADING, 0, 1);
        FreeLibrary(gSetup.extensionModule);
        gSetup.extensionModule = 0;
    }
    char* path = gSetup.extensionPath;
    // A DLL that keeps itself loaded keeps its file until the next start
    // of Windows.
    if (path && path[0] && !DeleteFileA(path) && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES)
        ScheduleAtRestart(0, path);
    FreeAndClear(&gSetup.extensionPath);
}
