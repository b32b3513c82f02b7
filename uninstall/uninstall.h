// setupkit's uninstaller: reads the uninstall log that the installations
// left behind its program (or in the ".dat" file beside it) and undoes them.
// It links the runtime's helpers (memory, files, restart moves, registry
// trees, registration) and shares their context record for the system's
// kind; everything of its own lives in UninstallRun.
#pragma once
#include <windows.h>
#include <stdint.h>
#include "app/context.h"
#include "format/uninstall_log.h"

// Exit codes.
enum {
    EXIT_DONE = 0,
    EXIT_CANCELLED = 1,      // the user said no
    EXIT_NO_LOG = 2,         // the log is damaged or missing: nothing was removed
    EXIT_RESTART = 3,        // done; some files go at the next restart
    EXIT_NOT_REMOVED = 4,    // done, but something could be neither removed nor scheduled
};

// Paths, NUL-separated one after the other, for the summary and for
// knowing what was scheduled for the restart.
struct PathList {
    char* data;
    uint32_t size, capacity, count;
};
void AddPath(PathList* list, const char* path);
bool HasPath(const PathList* list, const char* path);  // without regard to case
// The next path after `at` (null: the first); null at the end.
const char* NextPath(const PathList* list, const char* at);

// Where a record of the log lies: its position in the log and its block's id.
struct LogRecordAt {
    uint32_t at;
    uint16_t id;
};

struct UninstallRun {
    // The uninstaller the log belongs to (also when its temporary copy
    // runs) and its folder without the final backslash: what "." stands
    // for in the log.
    char program[PATH_SIZE];
    char folder[PATH_SIZE];
    char beside[PATH_SIZE];    // the ".dat" file beside the program
    bool logBeside;            // the log came from there
    ByteView log;              // checked
    LogRecordAt* records;      // every file, shortcut and key record, in log order
    uint32_t recordCount;
    const char* texts[UT_COUNT];
    bool silent;
    // The program stays for whoever started it (/X), or goes when this
    // process, its copy, has seen the original end.
    bool keepProgram;
    bool isCopy;               // this is the temporary copy the original started
    HANDLE original;           // the copy's handle of the original's process
    HANDLE report;             // ... and of the pipe its exit code goes back through
    bool copyGoesAtExit;       // the copy's file is deleted when its last handle closes
    HWND progress;
    uint32_t done;             // records undone of recordCount
    bool restart;              // something goes at the next restart
    PathList scheduled;        // files and folders that go at the restart
    PathList folders;          // folders to remove once empty
    PathList kept;             // folders that hold other files
    PathList notRemoved;       // what could neither be removed nor scheduled
};

extern UninstallRun gRun;

// Reads and checks the log of gRun.program; false when it is damaged or
// missing. Sets the texts, from the log or the English ones.
bool LoadLog();
// Deletes what the log lists except the program and its ".dat" file, in
// reverse order of the installations; registry keys last, so that a run
// that is stopped half-way can be started again from the Uninstall entry.
void UndoInstallations();
// Removes the folders gathered on the way, deepest first, once empty; a
// folder that holds only what goes at the restart goes then as well.
void RemoveFolders();
// Deletes a file now, or at the next restart when it is in use.
void DeleteOrSchedule(const char* path);
int ExitCode();
