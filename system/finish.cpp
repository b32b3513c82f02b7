#include "system/finish.h"
#include "app/context.h"
#include "app/extension.h"
#include "app/memory.h"
#include "install/downloads.h"
#include "install/install.h"
#include "package/file_io.h"
#include "system/entries.h"
#include "system/path_variables.h"
#include "system/programs.h"
#include "system/shortcuts.h"
#include "system/target_path.h"
#include "system/uninstall_entry.h"
#include "system/uninstall_log.h"
#include "wizard/navigation.h"

namespace {

enum { STATE_NO_MEMORY = 12, STATE_WRITE_ERROR = 19 };

void CloseVolume() {
    if (gSetup.volumeHandle == INVALID_HANDLE_VALUE) return;
    CloseFileHandle(gSetup.volumeHandle);
    gSetup.volumeHandle = INVALID_HANDLE_VALUE;
}

// Whether the uninstaller must know the entry: folders that were made and
// files this installation placed, found in place or left for the restart.
bool IsRecorded(const FileEntryView& e) {
    if (e.flags & EF_NO_UNINSTALL) return false;
    if (e.flags & EF_FOLDER) return (e.flags & gSetup.osFlags) && !(e.flags & EF_SOURCE_MEDIA);
    uint16_t status = e.kind;  // the kind field holds installStatus once the step ran
    return status == STATUS_REPLACED || status == STATUS_NEW || status == STATUS_DEFERRED ||
           status == STATUS_SKIPPED;
}

uint8_t RecordFlags(const FileEntryView& e) {
    if (e.flags & EF_FOLDER) return 0;
    uint8_t flags = 0;
    if ((e.flags & EF_SHARED_DLL) && e.targetFolder != TARGET_INSTALL_DIR) flags |= ULF_SHARED;
    if (e.targetFolder == TARGET_FONTS) flags |= ULF_FONT;
    if ((e.flags & EF_REGISTER) && !(e.flags2 & (EF2_REGISTRY_SCRIPT | EF2_TYPE_LIBRARY))) flags |= ULF_SELF_REGISTERED;
    if ((e.flags2 & EF2_IN_USE_POLICY) == IN_USE_FORBIDDEN) flags |= ULF_MUST_NOT_BE_IN_USE;
    return flags;
}

void WriteUninstallLog() {
    const char* path = gSetup.uninstallerPath;
    UninstallLog log = {};
    AddTrailingBackslash(gSetup.installDir);
    uint32_t block = BeginLogBlock(&log, ULOG_FILES);
    uint32_t count = 0;
    uint32_t offset = FL_FIRST_ENTRY;
    for (uint32_t i = 0; i < gSetup.currentFileCount; i++) {
        FileEntryView e;
        offset = ParseFileEntry(gSetup.currentFileList, offset, &e);
        if (!IsRecorded(e)) continue;
        ResolveTargetPath(e.record, 0);
        if (!gSetup.workPath[0]) continue;
        WriteFileRecord(&log, RecordFlags(e));
        count++;
    }
    EndLogBlock(&log, block, count);
    CreateEntryShortcuts(&log);
    int set = gSetup.currentLanguage;
    if (gSetup.uninstallKeys[set]) WriteLogBytes(&log, gSetup.uninstallKeys[set], gSetup.uninstallKeysSize[set]);
    WriteLogEnd(&log);

    // Without its log the uninstaller could remove nothing: a log that
    // cannot be written fails the installation, no entry points at it and
    // the shortcuts it would have listed go again. A signed uninstaller
    // keeps its signature with the log in the file beside it.
    uint16_t flags = gSetup.language->flags;
    char beside[PATH_SIZE];
    const char* target = path;
    int state = log.failed ? STATE_NO_MEMORY : 0;
    if (!state && (flags & LBF_LOG_BESIDE_UNINSTALLER)) {
        target = beside;
        state = BesideLogPath(path, beside) ? WriteLogBeside(beside, &log, (flags & LBF_KEEP_UNINSTALLER) != 0)
                                            : STATE_WRITE_ERROR;
    } else if (!state) {
        state = AppendLogToUninstaller(path, &log);
    }
    if (state) RemoveLoggedShortcuts(&log);
    FreeLog(&log);
    if (state) {
        gSetup.errorState = state;
        CopyString(gSetup.errorDetail, target, PATH_SIZE);
        return;
    }
    WriteUninstallEntry();
}

}  // namespace

void FinishInstallation() {
    // A run that was cancelled comes here with installRunning already
    // cleared: it has been reported to the extension and registers nothing.
    bool running = gSetup.installRunning;
    if (running && gSetup.errorState == 0) CommitKeptFiles();
    else DiscardKeptFiles();
    CloseVolume();
    if (running) CallExtension(EXT_INSTALL_DONE, (uint32_t)gSetup.errorState, 0);
    CloseInternet();
    if (running && gSetup.errorState == 0) {
        if (!gSetup.previewMode) {
            if (gSetup.uninstallerPath[0]) WriteUninstallLog();
            else CreateEntryShortcuts(0);
        }
        if (gSetup.errorState == 0) {
            if (!gSetup.previewMode) {
                StoreInstallFolder();
                ApplyIniEntries();
                ApplyRegistryEntries();
                ApplyFileEdits();
                AddTrailingBackslash(gSetup.installDir);
            }
            RunStagePrograms(STAGE_AFTER_INSTALL, RUN_ALL, true);
        }
    }
    if (gSetup.previewScreen == 0xFFFF) GoToScreen(SCREEN_FINISH);
    gSetup.installRunning = false;
}

void AbortInstallation() {
    CloseVolume();
    if (gSetup.installRunning) CallExtension(EXT_INSTALL_DONE, (uint32_t)-1, 0);
    CloseInternet();
    DiscardKeptFiles();
    gSetup.installRunning = false;
}
