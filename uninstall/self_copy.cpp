#include "uninstall/self_copy.h"
#include "app/memory.h"
#include "install/restart_moves.h"
#include "uninstall/uninstall.h"

namespace {

const uint32_t COMMAND_SIZE = 1024;
enum { COPY_NAME_TRIES = 100, ORIGINAL_END_MS = 60000, DELETE_TRIES = 20 };

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

uint32_t ParseHex(const char* s, bool* ok) {
    uint32_t value = 0;
    *ok = *s != 0;
    for (; *s; s++) {
        int digit = HexDigit(*s);
        if (digit < 0 || value > 0x0FFFFFFF) *ok = false;
        value = value * 16 + (uint32_t)(digit & 15);
    }
    return value;
}

// A new file in the temporary folder holding a copy of the program.
bool MakeCopy(char* copy, char* folder) {
    DWORD n = GetTempPathA(PATH_SIZE, folder);
    if (n == 0 || n + 24 >= PATH_SIZE) return false;
    DWORD number = GetTickCount();
    for (int i = 0; i < COPY_NAME_TRIES; i++) {
        wsprintfA(copy, "%s~uninst%lu.exe", folder, (unsigned long)(number + i));
        if (CopyFileA(gRun.program, copy, TRUE)) return true;
        if (GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    return false;
}

// "copy" /C <original's process> <pipe> <1: the copy goes at its exit> "program" [/S]
// False when it does not fit (it always does for paths of 260 characters).
bool CopyCommand(char* command, const char* copy, HANDLE self, HANDLE pipe, bool goesAtExit) {
    char handles[48];
    wsprintfA(handles, "\" /C %lX %lX %d \"", (unsigned long)(uintptr_t)self, (unsigned long)(uintptr_t)pipe,
              goesAtExit ? 1 : 0);
    if (StrLen(copy) + StrLen(handles) + StrLen(gRun.program) + 8 >= COMMAND_SIZE) return false;
    CopyString(command, "\"", COMMAND_SIZE);
    AppendString(command, copy, COMMAND_SIZE);
    AppendString(command, handles, COMMAND_SIZE);
    AppendString(command, gRun.program, COMMAND_SIZE);
    AppendString(command, gRun.silent ? "\" /S" : "\"", COMMAND_SIZE);
    return true;
}

}  // namespace

bool NextWord(char** line, char* word, uint32_t size) {
    char* p = *line;
    while (IsBlank(*p)) p++;
    if (!*p) return false;
    uint32_t n = 0;
    bool quoted = *p == '"';
    if (quoted) p++;
    for (; *p && (quoted ? *p != '"' : !IsBlank(*p)); p++)
        if (n + 1 < size) word[n++] = *p;
    if (quoted && *p) p++;
    word[n] = 0;
    *line = p;
    return true;
}

bool RunFromCopy(int* code) {
    char copy[PATH_SIZE], folder[PATH_SIZE];
    if (!MakeCopy(copy, folder)) return false;
    HANDLE process = GetCurrentProcess();
    SECURITY_ATTRIBUTES inherited = {sizeof(inherited), 0, TRUE};
    // The copy inherits this handle: when the copy ends, its last handle
    // closes and the file goes (Windows NT; Windows 9x has no such flag,
    // and there the copy leaves itself to the next restart).
    HANDLE deleter = CreateFileA(copy, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, &inherited, OPEN_EXISTING,
                                 FILE_FLAG_DELETE_ON_CLOSE, 0);
    HANDLE readEnd = 0, writeEnd = 0, childWrite = 0, self = 0;
    bool started = false;
    if (CreatePipe(&readEnd, &writeEnd, 0, 0) &&
        DuplicateHandle(process, writeEnd, process, &childWrite, 0, TRUE, DUPLICATE_SAME_ACCESS) &&
        DuplicateHandle(process, process, process, &self, SYNCHRONIZE, TRUE, 0)) {
        char command[COMMAND_SIZE];
        STARTUPINFOA startup;
        ZeroBytes(&startup, sizeof(startup));
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION child;
        // Started in the temporary folder: a process's current folder cannot be removed.
        if (CopyCommand(command, copy, self, childWrite, deleter != INVALID_HANDLE_VALUE) &&
            CreateProcessA(copy, command, 0, 0, TRUE, 0, 0, folder, &startup, &child)) {
            started = true;
            CloseHandle(child.hThread);
            CloseHandle(child.hProcess);
        }
    }
    // Only the copy holds these now.
    if (self) CloseHandle(self);
    if (childWrite) CloseHandle(childWrite);
    if (writeEnd) CloseHandle(writeEnd);
    if (deleter != INVALID_HANDLE_VALUE) CloseHandle(deleter);
    else if (!started) DeleteFileA(copy);
    if (started) {
        uint8_t result;
        DWORD got = 0;
        // Ends without a byte when the copy ended without reporting.
        *code = ReadFile(readEnd, &result, 1, &got, 0) && got == 1 ? (int)result : (int)EXIT_NOT_REMOVED;
    }
    if (readEnd) CloseHandle(readEnd);
    return started;
}

bool TakeCopyArguments(char** line) {
    char word[PATH_SIZE];
    uint32_t values[3];
    for (int i = 0; i < 3; i++) {
        bool ok;
        if (!NextWord(line, word, sizeof(word))) return false;
        values[i] = ParseHex(word, &ok);
        if (!ok) return false;
    }
    if (!NextWord(line, gRun.program, PATH_SIZE) || !gRun.program[0]) return false;
    gRun.isCopy = true;
    gRun.original = (HANDLE)(uintptr_t)values[0];
    gRun.report = (HANDLE)(uintptr_t)values[1];
    gRun.copyGoesAtExit = values[2] != 0;
    return true;
}

void ReportToOriginal(int code) {
    if (!gRun.report) return;
    uint8_t result = (uint8_t)code;
    DWORD put;
    WriteFile(gRun.report, &result, 1, &put, 0);
    CloseHandle(gRun.report);
    gRun.report = 0;
}

void RemoveOriginal() {
    if (gRun.original) {
        WaitForSingleObject(gRun.original, ORIGINAL_END_MS);
        CloseHandle(gRun.original);
        gRun.original = 0;
    }
    // The system may hold the file a moment after the process has ended.
    for (int i = 0; i < DELETE_TRIES && !DeleteFileA(gRun.program) && GetLastError() != ERROR_FILE_NOT_FOUND; i++)
        Sleep(100);
    DeleteOrSchedule(gRun.program);
    if (gRun.logBeside) DeleteOrSchedule(gRun.beside);
}

void RemoveCopy() {
    char self[PATH_SIZE];
    if (!gRun.isCopy || gRun.copyGoesAtExit) return;
    DWORD n = GetModuleFileNameA(0, self, PATH_SIZE);
    if (n && n < PATH_SIZE) ScheduleAtRestart(0, self);
}
