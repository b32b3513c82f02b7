// Programs and documents of the file list, run at the four stages, and the
// two ways of starting something: a program, or a document with the program
// the system has for it.
#pragma once
#include <windows.h>

enum { RUN_ALL = 0, RUN_PROGRAMS = 1, RUN_DOCUMENTS = 2 };
enum { STAGE_AFTER_INSTALL = 1, STAGE_FINISH_SCREEN = 2, STAGE_AFTER_WIZARD = 3, STAGE_OPTIONAL = 4 };

// Runs the entries of the current file list marked for `stage` that `kind`
// selects; immediate is false in the run after a restart.
void RunStagePrograms(int stage, int kind, bool immediate);
// .NET Framework number 0 (1.0) to 3 (3.0); any other number is absent.
bool IsFrameworkPresent(unsigned number);
// Starts program (its path is quoted on the command line) with arguments
// (null or empty: none); with wait, returns once it has ended, handling
// window messages meanwhile, and gives its exit code to exitCode when one
// is asked for. True when it started.
bool RunProgram(const char* program, const char* arguments, bool wait, DWORD* exitCode = 0);
// Opens a document or web address with the shell; extension (with its dot)
// names the kind of document for the fallback below.
void OpenDocument(const char* target, const char* extension);
// Starts the open command registered for extension with target: what
// OpenDocument does when the shell cannot open the target.
void OpenWithRegisteredCommand(const char* target, const char* extension);
