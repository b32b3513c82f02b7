#include "system/programs.h"
#include "app/context.h"
#include "app/memory.h"
#include "package/file_io.h"
#include "package/messages.h"
#include "system/path_variables.h"
#include "system/target_path.h"
#include "wizard/pump.h"
#include <shellapi.h>

namespace {

enum { WAIT_POLL_MS = 200, DELETE_RETRY_MS = 2000, QUESTION_SIZE = 1024 };
enum { ASK_RUN = 33, ASK_VIEW = 34 };

struct FrameworkKey {
    const char* key;
    const char* value;
};
const FrameworkKey kFrameworks[] = {
    {"Software\\Microsoft\\.NETFramework\\policy\\v1.0", "Install"},
    {"Software\\Microsoft\\NET Framework Setup\\NDP\\v1.1.4322", "Install"},
    {"Software\\Microsoft\\NET Framework Setup\\NDP\\v2.0.50727", "Install"},
    {"Software\\Microsoft\\NET Framework Setup\\NDP\\v3.0\\Setup", "InstallSuccess"},
};

// A program that has just ended may still hold its file for a moment.
void DeleteWithRetry(const char* path) {
    if (DeleteFileA(path)) return;
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return;
    Sleep(DELETE_RETRY_MS);
    DeleteFileA(path);
}

bool RemovesItself(uint32_t flags) { return (flags & (EF_WAIT | EF_DELETE_AFTER_RUN)) == (EF_WAIT | EF_DELETE_AFTER_RUN); }

// Whether the entry runs in this run: entries of the first two stages may
// be held back for the run after a restart; the later stages wait for the
// restart whenever one is pending, except documents the user asked to see.
bool IsDue(uint32_t flags, int stage, bool immediate) {
    bool held = (flags & EF_AFTER_RESTART) != 0;
    bool pending = gSetup.restartState != RESTART_NONE;
    if (stage <= STAGE_FINISH_SCREEN) return immediate ? !(pending && held) : held;
    if (stage == STAGE_OPTIONAL && (flags & EF_DOCUMENT)) return true;
    return !(immediate && pending);
}

// An empty question, like a silent installation, asks nothing.
bool Confirmed(const FileEntryView& e) {
    if (!(e.flags & EF_ASK_FIRST) || gSetup.silentMode) return true;
    const char* question = LookupMessage(MSG_GROUP_GENERAL, (e.flags & EF_DOCUMENT) ? ASK_VIEW : ASK_RUN);
    if (!*question) return true;
    const char* name = FindLastChar(e.strings[0], '\\');
    char text[QUESTION_SIZE];
    FormatText(text, sizeof(text), question, name ? name + 1 : e.strings[0]);
    return ShowMessage(text, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void OpenEntryDocument() {
    const char* path = gSetup.workPath;
    if (!FileExists(path)) return;
    // The extension belongs to the file's name, not to a folder above it.
    const char* dot = FindLastChar(path, '.');
    const char* slash = FindLastChar(path, '\\');
    if (!dot || (slash && dot < slash)) dot = ".";
    DWORD n = GetShortPathNameA(path, gSetup.tempPath, PATH_SIZE);
    if (n == 0 || n >= PATH_SIZE) CopyString(gSetup.tempPath, path, PATH_SIZE);
    OpenDocument(gSetup.tempPath, dot);
}

void RunEntryProgram(const FileEntryView& e) {
    // The program's own path: workPath is shared, and the wait below lets
    // window messages run.
    char program[WORK_PATH_SIZE], line[WORK_PATH_SIZE];
    CopyString(program, gSetup.workPath, sizeof(program));
    char* dir = gSetup.installDir;
    uint32_t n = StrLen(dir);
    bool slash = n > 3 && dir[n - 1] == '\\';
    if (slash) dir[n - 1] = 0;
    SetCurrentDirectoryA(dir);
    if (slash) dir[n - 1] = '\\';

    // A package is installed by msiexec: /i, the quoted path, the arguments.
    n = StrLen(program);
    bool package = n >= 4 && StrEqualNoCase(program + n - 4, ".msi");
    uint32_t at = 0;
    if (package) {
        CopyString(line, "/i \"", sizeof(line));
        AppendString(line, program, sizeof(line));
        AppendString(line, "\" ", sizeof(line));
        at = StrLen(line);
    }
    uint32_t length = ExpandPathVariables(line + at, e.strings[8], sizeof(line) - at);
    // Arguments that do not fit the command line would run cut short.
    if (at + length >= sizeof(line)) return;
    if (package && !length) line[at - 1] = 0;
    RunProgram(package ? "msiexec" : program, line, (e.flags & EF_WAIT) != 0);
    if (RemovesItself(e.flags)) DeleteWithRetry(program);
}

// Where `text` starts in s, or null.
char* FindText(char* s, const char* text) {
    uint32_t n = StrLen(text);
    for (; *s; s++) {
        uint32_t i = 0;
        while (i < n && s[i] == text[i]) i++;
        if (i == n) return s;
    }
    return 0;
}

// The default value of a key under HKEY_CLASSES_ROOT, at most 259 characters.
bool ReadClassText(const char* key, char* text) {
    LONG size = PATH_SIZE;
    text[PATH_SIZE] = 0;
    return RegQueryValueA(HKEY_CLASSES_ROOT, key, text, &size) == ERROR_SUCCESS;
}

}  // namespace

void RunStagePrograms(int stage, int kind, bool immediate) {
    if (gSetup.previewMode) return;
    ByteView list = gSetup.currentFileList;
    uint32_t offset = FL_FIRST_ENTRY;
    for (uint32_t i = 0; i < gSetup.currentFileCount; i++) {
        FileEntryView e;
        offset = ParseFileEntry(list, offset, &e);
        if ((e.flags & EF_RUN_STAGE) != (uint32_t)stage * EF_RUN_STAGE_UNIT) continue;
        bool document = (e.flags & EF_DOCUMENT) != 0;
        if (kind == (document ? RUN_PROGRAMS : RUN_DOCUMENTS)) continue;
        // Needed only while a framework is missing: a present one makes the
        // entry, and a file that was to go after it ran, unnecessary.
        uint32_t framework = (e.flags2 & EF2_FRAMEWORK_CONDITION) >> EF2_FRAMEWORK_SHIFT;
        if (framework && IsFrameworkPresent(framework - 1)) {
            if (RemovesItself(e.flags)) {
                ResolveTargetPath(e.record, 0);
                DeleteWithRetry(gSetup.workPath);
            }
            continue;
        }
        if (!IsDue(e.flags, stage, immediate) || !Confirmed(e)) continue;
        ResolveTargetPath(e.record, 0);
        if (document) OpenEntryDocument();
        else RunEntryProgram(e);
    }
}

bool RunProgram(const char* program, const char* arguments, bool wait, DWORD* exitCode) {
    // The program in quotes, then the arguments; a line that does not fit
    // is not started cut short.
    char line[WORK_PATH_SIZE];
    uint32_t n = StrLen(program), a = arguments ? StrLen(arguments) : 0;
    if (n + 2 + (a ? a + 1 : 0) >= sizeof(line)) return false;
    line[0] = '"';
    CopyString(line + 1, program, sizeof(line) - 1);
    AppendString(line, "\"", sizeof(line));
    if (a) {
        AppendString(line, " ", sizeof(line));
        AppendString(line, arguments, sizeof(line));
    }

    // The program starts in its own folder; ours stays as it was.
    char current[PATH_SIZE];
    EnterFolderOf(program, current);
    STARTUPINFOA startup;
    ZeroBytes(&startup, sizeof(startup));
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process;
    BOOL started = CreateProcessA(0, line, 0, 0, TRUE, NORMAL_PRIORITY_CLASS, 0, 0, &startup, &process);
    if (current[0]) SetCurrentDirectoryA(current);
    if (!started) return false;
    CloseHandle(process.hThread);

    if (wait) {
        // The wizard keeps answering, but cannot move on meanwhile. The
        // process handle, not its exit code, tells when it has ended: a
        // program may end with the code that means "still running".
        EnableWindow(gSetup.buttonBar, FALSE);
        DWORD woke;
        while ((woke = MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, WAIT_POLL_MS, QS_ALLINPUT)) ==
                   WAIT_TIMEOUT ||
               woke == WAIT_OBJECT_0 + 1)
            PumpMessages(false);
        EnableWindow(gSetup.buttonBar, TRUE);
        if (exitCode) GetExitCodeProcess(process.hProcess, exitCode);
    }
    CloseHandle(process.hProcess);
    return true;
}

bool IsFrameworkPresent(unsigned number) {
    if (number >= sizeof(kFrameworks) / sizeof(kFrameworks[0])) return false;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kFrameworks[number].key, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    uint8_t value[4];
    DWORD size = sizeof(value);
    bool present = RegQueryValueExA(key, kFrameworks[number].value, 0, 0, value, &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return present;
}

void OpenDocument(const char* target, const char* extension) {
    // A document opens in its own folder; web addresses and bare names in none.
    char folder[WORK_PATH_SIZE];
    const char* slash = FindLastChar(target, '\\');
    const char* dir = 0;
    if (slash && !StartsWithNoCase(target, "http://") && !StartsWithNoCase(target, "https://")) {
        uint32_t n = (uint32_t)(slash - target);
        CopyString(folder, target, (n < sizeof(folder) ? n : sizeof(folder) - 1) + 1);
        dir = folder;
    }
    if ((INT_PTR)ShellExecuteA(0, "open", target, 0, dir, SW_SHOW) > 32) return;
    OpenWithRegisteredCommand(target, extension);
}

void OpenWithRegisteredCommand(const char* target, const char* extension) {
    // The target goes into the command line in quotes, which it must not
    // hold itself.
    if (FindLastChar(target, '"')) return;
    char key[PATH_SIZE + 24], command[PATH_SIZE + 1 + WORK_PATH_SIZE];
    if (!ReadClassText(extension, key)) return;
    AppendString(key, "\\shell\\open\\command", sizeof(key));
    if (!ReadClassText(key, command)) return;
    // The command names the document as "%1", quoted or not; the target
    // takes its place, and what followed it is dropped.
    char* at = FindText(command, "\"%1\"");
    if (!at) at = FindText(command, "%1");
    if (at) *at = 0;
    if (StrLen(command) + StrLen(target) + 3 >= sizeof(command)) return;
    AppendString(command, " \"", sizeof(command));
    AppendString(command, target, sizeof(command));
    AppendString(command, "\"", sizeof(command));
    WinExec(command, SW_SHOW);
}
