/*
 * Drives one setup process from start to exit code. RunSetup prepares the context, lets RunModes
 * do the work, then derives the exit code, writes the log, releases everything and restarts
 * Windows if that was decided. RunModes picks the path: help, the programs held back for after a
 * restart, an early end, a relaunch from a temporary copy, or a silent or windowed installation.
 * All steps share gSetup; its workPath is a scratch buffer that several of them overwrite, so its
 * content must be used right after it is set.
 */
#include "app/run.h"
#include "app/command_line.h"
#include "app/context.h"
#include "app/extension.h"
#include "app/memory.h"
#include "app/relaunch.h"
#include "app/run_log.h"
#include "app/startup.h"
#include "install/install.h"
#include "install/restart_moves.h"
#include "package/loader.h"
#include "package/messages.h"
#include "system/programs.h"
#include "system/target_path.h"
#include "wizard/main_window.h"
#include "wizard/wizard.h"

bool HasProgramsForAfterRestart() {
    ByteView list = gSetup.currentFileList;
    uint32_t offset = FL_FIRST_ENTRY;
    for (uint32_t i = 0; i < gSetup.currentFileCount; i++) {
        FileEntryView e;
        // Each call returns the offset of the next entry, so the list can only be walked from its
        // start.
        offset = ParseFileEntry(list, offset, &e);
        uint32_t stage = (e.flags & EF_RUN_STAGE) / EF_RUN_STAGE_UNIT;
        if (stage >= 3) return true;
        if (stage >= 1 && (e.flags & EF_AFTER_RESTART)) {
            // The condition is stored plus one: 0 means none, 3 asks for IsFrameworkPresent(2). A
            // program whose framework is already there does not count.
            uint32_t framework = (e.flags2 & EF2_FRAMEWORK_CONDITION) >> EF2_FRAMEWORK_SHIFT;
            if (framework == 0 || !IsFrameworkPresent(framework - 1)) return true;
        }
    }
    return false;
}

int ExitCodeFor(int result) {
    // A negative result wins over errorState: -1 stays -1, while result 0 with errorState 5 gives
    // 5. A pending restart then replaces either with -2.
    int code = result < 0 ? result : gSetup.errorState;
    // A vetoed installation has no failure text, yet installed nothing.
    if (code == 0 && gSetup.installVetoed) code = EXIT_VETOED;
    return gSetup.restartState != RESTART_NONE ? -2 : code;
}

static void RestartWindows() {
    // Windows NT lets a process restart the system only with the shutdown privilege enabled in its
    // token; Windows 9x has no tokens.
    if (gSetup.isWindowsNT) {
        HANDLE token;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
        TOKEN_PRIVILEGES privileges;
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        LookupPrivilegeValueA(0, "SeShutdownPrivilege", &privileges.Privileges[0].Luid);
        AdjustTokenPrivileges(token, FALSE, &privileges, 0, 0, 0);
        CloseHandle(token);
    }
    ExitWindowsEx(EWX_REBOOT, 0);
}

// Installs a screen saver that the installation placed.
static void InstallScreenSaver() {
    ResolveTargetPath(gSetup.screenSaverFile, 0);
    // The prefix of 38 characters, the closing quote and the terminator fit into the extra 64
    // bytes, however long the path in workPath is.
    char command[WORK_PATH_SIZE + 64];
    CopyString(command, "rundll32 desk.cpl,InstallScreenSaver \"", sizeof(command));
    AppendString(command, gSetup.workPath, sizeof(command));
    AppendString(command, "\"", sizeof(command));
    WinExec(command, SW_SHOWNORMAL);
}

// /? and a command line that was not understood: the list of options,
// unless the run is to be quiet. Whether the package installs silently is
// known only once it is loaded. Nothing is installed.
static int RunHelp(bool* loaded) {
    bool asked = gSetup.commandLineHelp == HELP_ASKED;
    // Loading may turn silentMode on, hence the second test below. A failed load still shows the
    // help.
    if (!asked && !gSetup.silentMode) *loaded = LoadPackage();
    if (!gSetup.silentMode) ShowCommandLineHelp();
    return asked ? 0 : EXIT_NOT_UNDERSTOOD;
}

// /T names the folder of every language set, in place of the one each
// set proposes.
static void UseTargetFolder() {
    for (int s = 0; s < gSetup.languageCount; s++) CopyString(gSetup.setInstallDir[s], gSetup.targetFolder, PATH_SIZE);
    CopyString(gSetup.installDir, gSetup.targetFolder, PATH_SIZE);
}

// Steps 3 to 16 of a run; returns 0, -1 or EXIT_NOT_UNDERSTOOD.
static int RunModes(const char* commandLine, int showCommand, bool* loaded) {
    gSetup.screenWidth = GetSystemMetrics(SM_CXSCREEN);
    gSetup.screenHeight = GetSystemMetrics(SM_CYSCREEN);
    ParseCommandLine(commandLine);
    // Must precede the help branch, which looks at silentMode alone.
    if (gSetup.quietInstall) gSetup.silentMode = 1;
    if (gSetup.commandLineHelp != HELP_NONE) return RunHelp(loaded);
    if (gSetup.deleteSelfAtRestart) {
        GetModuleFileNameA(0, gSetup.workPath, PATH_SIZE);
        ScheduleAtRestart(0, gSetup.workPath);
    }
    if (gSetup.postRestartLanguage != 0 || gSetup.skipIfInstalled) {
        if (!LoadPackage()) return -1;
        *loaded = true;
        if (gSetup.postRestartLanguage != 0) {
            // The language is stored plus one, as 0 means no run after a restart: 3 selects set 2.
            SwitchLanguage(gSetup.postRestartLanguage - 1);
            for (int stage = STAGE_AFTER_INSTALL; stage <= STAGE_AFTER_WIZARD; stage++) RunStagePrograms(stage, RUN_ALL, false);
            if (gSetup.runFinalPrograms) RunStagePrograms(STAGE_OPTIONAL, RUN_PROGRAMS, false);
            return 0;
        }
    }
    if (!RegisterMainWindowClass()) return -1;
    const SetupInfoView& info = gSetup.setupInfo;
    // The package was loaded above in this case, so info is filled. An existing key ends the run
    // with 0 and nothing installed.
    if (gSetup.skipIfInstalled && info.checkRoot != 0 && info.checkKey) {
        HKEY key;
        if (RegOpenKeyExA((HKEY)(uintptr_t)info.checkRoot, info.checkKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
            RegCloseKey(key);
            return 0;
        }
    }
    // A temporary copy carries /DEL and so never copies itself again.
    if (!gSetup.deleteSelfAtRestart && !gSetup.noTempRelaunch) {
        GetModuleFileNameA(0, gSetup.workPath, PATH_SIZE);
        if (gSetup.workPath[0] && gSetup.workPath[1] == ':' && gSetup.workPath[0] != '\\') {
            // Cuts "D:\setup.exe" to "D:\", the root form that GetDriveTypeA expects. Network
            // paths were excluded by the test for a drive letter.
            gSetup.workPath[3] = 0;
            UINT type = GetDriveTypeA(gSetup.workPath);
            // Once the copy runs, this process is done. If it could not be started, the
            // installation goes on from the medium itself.
            if ((type == DRIVE_REMOVABLE || type == DRIVE_CDROM) && LaunchTempCopy(showCommand, false)) return 0;
        }
    }
    if (!*loaded) {
        if (!LoadPackage()) return -1;
        *loaded = true;
    }
    if (gSetup.targetFolder[0]) UseTargetFolder();
    if (gSetup.silentMode) {
        LoadExtensionDll();
        RunInstallWithoutScreen();
    } else {
        if (!(gSetup.setupInfo.flags2 & SIF2_VISUAL_STYLES) && gSetup.setThemeAppProperties)
            ((void(WINAPI*)(DWORD))(void*)gSetup.setThemeAppProperties)(1);  // STAP_ALLOW_NONCLIENT
        if (!CreateMainWindow()) return -1;
        LoadExtensionDll();
        RunWizard();
    }
    if (!gSetup.previewMode && gSetup.errorState == 0 && gSetup.screenSaverFile) InstallScreenSaver();
    if (gSetup.mainWindow) ShowWindow(gSetup.mainWindow, SW_HIDE);
    if (gSetup.restartState != RESTART_NONE && gSetup.errorState == 0) {
        // Tested only while a restart is pending; without one, the programs of the last stages run
        // further down in this process.
        if (!gSetup.previewMode && !gSetup.setupAborted && HasProgramsForAfterRestart())
            LaunchTempCopy(showCommand, true);
        // /Q asks nothing, not even what the package asks of a silent run.
        bool ask = !gSetup.silentMode || ((gSetup.setupInfo.flags & SIF_SILENT_RESTART_PROMPT) && !gSetup.quietInstall);
        // The order matters: the dialog appears only when asking is allowed and its text is not
        // empty. A preview shows it too but ignores the answer.
        if (ask && !gSetup.keepWindowsRunning && *LookupMessage(6, 8) && ShowRestartDialog() == 1 &&
            !gSetup.previewMode)
            gSetup.restartState = RESTART_NOW;
    }
    if (gSetup.mainWindow) {
        DestroyWindow(gSetup.mainWindow);
        // With an immediate restart nothing waits for the message loop, which otherwise runs until
        // WM_QUIT or an error.
        if (gSetup.restartState != RESTART_NOW) {
            MSG msg;
            while (GetMessageA(&msg, 0, 0, 0) > 0) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
        gSetup.mainWindow = 0;
        gSetup.frameDialog = 0;
    }
    if (!gSetup.previewMode && gSetup.restartState == RESTART_NONE && !gSetup.setupAborted && gSetup.errorState == 0) {
        RunStagePrograms(STAGE_AFTER_WIZARD, RUN_ALL, true);
        if (gSetup.runFinalPrograms) RunStagePrograms(STAGE_OPTIONAL, RUN_PROGRAMS, true);
    }
    return 0;
}

int RunSetup(HINSTANCE instance, const char* commandLine, int showCommand) {
    // On false, Initialize has already released its lock and path, so Cleanup is not called.
    if (!Initialize(instance)) return 0;
    bool loaded = false;
    int result = -1;
    // Without the buffers, result stays -1 and both the run and the log are skipped.
    bool ready = gSetup.sourcePath && AllocateWorkBuffers();
    if (ready) result = RunModes(commandLine, showCommand, &loaded);
    int code = ExitCodeFor(result);
    if (ready) WriteRunLog(code);
    if (loaded) UnloadPackage();
    // Everything is released before Windows restarts; the restart fields of gSetup are still read
    // afterwards.
    Cleanup();
    // /K holds also against an extension DLL that asked for the restart.
    if (gSetup.restartState == RESTART_NOW && !gSetup.keepWindowsRunning) RestartWindows();
    return code;
}
