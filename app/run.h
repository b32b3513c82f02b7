// The run sequence of one setup process and its exit code.
#pragma once
#include <windows.h>

int RunSetup(HINSTANCE instance, const char* commandLine, int showCommand);
// True when the current file list holds programs that must run after the
// next restart of Windows.
bool HasProgramsForAfterRestart();
// The process exit code for a run result (0, -1 or EXIT_NOT_UNDERSTOOD)
// and the run's state.
int ExitCodeFor(int result);
// Exit code of a run whose extension DLL stopped the installation: the
// index of the general text "did not complete the installation".
enum { EXIT_VETOED = 15 };
