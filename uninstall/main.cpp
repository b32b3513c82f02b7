// The uninstaller's run:
//   uninst.exe          as Add or Remove Programs starts it: asks, removes,
//                       and continues from a temporary copy so that its own
//                       file and folder go as well
//   uninst.exe /S       the same without a window
//   uninst.exe /X [/S]  for a setup removing an earlier version: works in
//                       this process and leaves its own file to the caller
// The exit code is one of EXIT_* (uninstall.h).
#include <windows.h>
#include <ole2.h>
#include "app/memory.h"
#include "app/startup.h"
#include "uninstall/self_copy.h"
#include "uninstall/uninstall.h"
#include "uninstall/window.h"

UninstallRun gRun;

namespace {

// /S, /X and the copy's /C; other words are not ours and are passed over.
bool ReadCommandLine(char* line) {
    char word[PATH_SIZE];
    while (NextWord(&line, word, sizeof(word))) {
        if (StrEqualNoCase(word, "/S")) gRun.silent = true;
        else if (StrEqualNoCase(word, "/X")) gRun.keepProgram = true;
        else if (StrEqualNoCase(word, "/C") && !TakeCopyArguments(&line)) return false;
    }
    return true;
}

int Uninstall(char* line) {
    if (!ReadCommandLine(line)) return EXIT_NO_LOG;
    if (!gRun.isCopy) {
        DWORD n = GetModuleFileNameA(0, gRun.program, PATH_SIZE);
        if (n == 0 || n >= PATH_SIZE) return EXIT_NO_LOG;
    }
    if (!LoadLog()) {
        if (!gRun.silent) ShowNoLog();
        return EXIT_NO_LOG;
    }
    int code;
    if (!gRun.isCopy && !gRun.keepProgram && RunFromCopy(&code)) return code;
    // Without a copy this process is the program: it goes at the restart.
    if (!gRun.silent && !ConfirmRemoval()) return EXIT_CANCELLED;
    char system[PATH_SIZE];
    if (GetSystemDirectoryA(system, PATH_SIZE)) SetCurrentDirectoryA(system);  // out of the folders that go
    CoInitialize(0);  // for the components' unregistration and the shell's folders
    if (!gRun.silent) OpenProgressWindow();
    UndoInstallations();
    if (gRun.isCopy) {
        ReportToOriginal(ExitCode());
        RemoveOriginal();
    } else {
        if (gRun.logBeside) DeleteOrSchedule(gRun.beside);
        if (!gRun.keepProgram) DeleteOrSchedule(gRun.program);
    }
    RemoveFolders();
    CloseProgressWindow();
    if (!gRun.silent) ShowSummary();
    return ExitCode();
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR line, int) {
    RestrictLibrarySearch();
    ClassifyThisSystem();
    int code = Uninstall(line);
    ReportToOriginal(code);  // a copy that ended early still answers its original
    RemoveCopy();
    return code;
}
