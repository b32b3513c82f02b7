#include "system/programs.h"
#include "app/context.h"
#include "app/memory.h"
#include "system/path_variables.h"
#include "wizard/pump.h"
#include <windows.h>
#include <shellapi.h>

// Running programs arrives with the system integration.
void RunStagePrograms(int, int, bool) {}
bool IsFrameworkPresent(unsigned) { return false; }

bool RunProgram(const char* program, const char* arguments, bool wait) {
    char command[WORK_PATH_SIZE];
    bool hasArguments = arguments && *arguments;
    // A command cut short would run with other arguments than asked.
    if (StrLen(program) + 3 + (hasArguments ? StrLen(arguments) + 1 : 0) >= sizeof(command)) return false;
    CopyString(command, "\"", sizeof(command));
    AppendString(command, program, sizeof(command));
    AppendString(command, "\"", sizeof(command));
    if (hasArguments) {
        AppendString(command, " ", sizeof(command));
        AppendString(command, arguments, sizeof(command));
    }
    // The program starts in its own folder.
    char folder[PATH_SIZE];
    EnterFolderOf(program, folder);
    STARTUPINFOA startup;
    ZeroBytes(&startup, sizeof(startup));
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process;
    bool started = CreateProcessA(0, command, 0, 0, TRUE, NORMAL_PRIORITY_CLASS, 0, 0, &startup, &process) != 0;
    if (folder[0]) SetCurrentDirectoryA(folder);
    if (!started) return false;
    if (wait) {
        if (gSetup.buttonBar) EnableWindow(gSetup.buttonBar, FALSE);
        DWORD code;
        while (GetExitCodeProcess(process.hProcess, &code) && code == STILL_ACTIVE) {
            PumpMessages(false);
            Sleep(200);
        }
        if (gSetup.buttonBar) EnableWindow(gSetup.buttonBar, TRUE);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

// The fallback to the program registered for the extension arrives with the
// system integration.
void OpenDocument(const char* target, const char*) {
    // A document opens in its own folder; web addresses and bare names in none.
    char folder[520];
    const char* slash = FindLastChar(target, '\\');
    const char* dir = 0;
    if (slash && !StartsWithNoCase(target, "http://") && !StartsWithNoCase(target, "https://")) {
        uint32_t n = (uint32_t)(slash - target);
        CopyString(folder, target, (n < sizeof(folder) ? n : sizeof(folder) - 1) + 1);
        dir = folder;
    }
    ShellExecuteA(0, "open", target, 0, dir, SW_SHOW);
}
