// Continuing from a temporary copy of the setup program.
#pragma once
#include <windows.h>

// Copies the setup file, up to the files' data, to a new "_inst%d.exe" in
// the temporary folder. For a relaunch the copy is started at once with
// /S and the setup file's path, to read the files from there; after the
// restart it waits under RunOnce to run the held-back programs (/B). Either
// way it carries /DEL and deletes itself at the next restart. False, and no
// copy left, when it could not be made, started or stored.
bool LaunchTempCopy(int showCommand, bool afterRestart);

// A new empty file in the temporary folder named by pattern ("%d" is 1 to
// 998), opened for writing and shared with no one, its path in buffer (260
// bytes); INVALID_HANDLE_VALUE when no number is free.
HANDLE CreateUniqueTempFile(char* buffer, const char* pattern);
