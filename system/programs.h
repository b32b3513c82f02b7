// Programs and documents of the file list, run at the four stages.
#pragma once

enum { RUN_ALL = 0, RUN_PROGRAMS = 1, RUN_DOCUMENTS = 2 };
enum { STAGE_AFTER_INSTALL = 1, STAGE_2 = 2, STAGE_3 = 3, STAGE_OPTIONAL = 4 };

void RunStagePrograms(int stage, int kind, bool immediate);
bool IsFrameworkPresent(unsigned number);
// Starts program (its path is quoted on the command line) with arguments
// (null or empty: none); with wait, returns once it has ended, handling
// window messages meanwhile. True when it started.
bool RunProgram(const char* program, const char* arguments, bool wait);
// Opens a document or web address with the shell; extension (with its dot)
// names the kind of document.
void OpenDocument(const char* target, const char* extension);
