// One line per fact, "what: detail", in the system's code page; a run adds
// its lines behind those of earlier runs, so a log named twice keeps both.
// Only paths, outcomes and error texts go in: nothing the user typed into
// the wizard and nothing of the registry or INI entries.
#include "app/run_log.h"
#include "app/context.h"
#include "app/memory.h"
#include "package/messages.h"
#include "system/path_variables.h"
#include "system/target_path.h"

namespace {

enum { LINE_SIZE = WORK_PATH_SIZE + 1024 };

// A line of what and detail; line breaks of a message text become blanks.
void Line(HANDLE log, const char* what, const char* detail) {
    char line[LINE_SIZE];
    CopyString(line, what, LINE_SIZE - 2);
    AppendString(line, detail, LINE_SIZE - 2);
    for (char* p = line; *p; p++)
        if (*p == '\r' || *p == '\n') *p = ' ';
    AppendString(line, "\r\n", LINE_SIZE);
    DWORD written;
    WriteFile(log, line, StrLen(line), &written, 0);
}

const char* Outcome(uint16_t status) {
    switch (status) {
    case STATUS_NEW:
    case STATUS_REPLACED: return "placed: ";
    case STATUS_SKIPPED: return "skipped: ";
    case STATUS_DEFERRED: return "deferred to the restart: ";
    case STATUS_CANNOT_PLACE:
    case STATUS_KEPT: return "not placed: ";
    default: return 0;
    }
}

// Each file of the installation with its outcome. The entries' kind fields
// hold the outcomes only in the list the installation took over.
void FileLines(HANDLE log) {
    ByteView list = gSetup.currentFileList;
    if (gSetup.preparedList != list.data) return;
    uint32_t offset = FL_FIRST_ENTRY;
    for (uint32_t i = 0; i < gSetup.currentFileCount; i++) {
        FileEntryView e;
        offset = ParseFileEntry(list, offset, &e);
        const char* what = Outcome(e.kind);
        if (!what || (e.flags & EF_FOLDER)) continue;
        ResolveTargetPath(e.record, 0);
        if (gSetup.workPath[0]) Line(log, what, gSetup.workPath);
    }
}

// The error's message, or for a Windows error the path it concerns and
// the error's number.
void ErrorLine(HANDLE log) {
    char text[LINE_SIZE], what[64];
    int state = gSetup.errorState;
    bool system = state == ERROR_STATE_SYSTEM;
    wsprintfA(what, system ? "error %d (Windows error %lu): " : "error %d: ", state,
              (unsigned long)gSetup.systemErrorCode);
    FormatText(text, LINE_SIZE, system ? "%s" : LookupMessage(MSG_GROUP_GENERAL, state), gSetup.errorDetail);
    Line(log, what, text);
}

}  // namespace

void WriteRunLog(int exitCode) {
    if (!gSetup.logPath[0]) return;
    HANDLE log = CreateFileA(gSetup.logPath, GENERIC_WRITE, FILE_SHARE_READ, 0, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
    if (log == INVALID_HANDLE_VALUE) return;
    SetFilePointer(log, 0, 0, FILE_END);
    char text[64];
    SYSTEMTIME t;
    GetLocalTime(&t);
    wsprintfA(text, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    Line(log, "setup: ", gSetup.sourcePath);
    Line(log, "ended: ", text);
    if (gSetup.unknownOption[0]) Line(log, "command line not understood: ", gSetup.unknownOption);
    if (gSetup.preparedList) {
        // The run is over: the folder may lose its backslash for the log.
        RemoveTrailingBackslash(gSetup.installDir);
        Line(log, "folder: ", gSetup.installDir);
        FileLines(log);
    }
    if (gSetup.errorState != 0) ErrorLine(log);
    else if (gSetup.setupAborted) Line(log, "cancelled", "");
    wsprintfA(text, "%d", exitCode);
    Line(log, "exit code: ", text);
    CloseHandle(log);
}
