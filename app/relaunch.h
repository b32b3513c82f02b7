// Continuing from a temporary copy of the setup program.
#pragma once
#include <windows.h>

bool LaunchTempCopy(int showCommand, bool afterRestart);

// A new empty file in the temporary folder named by pattern ("%d" is 1 to
// 998), opened for writing and shared with no one, its path in buffer (260
// bytes); INVALID_HANDLE_VALUE when no number is free.
HANDLE CreateUniqueTempFile(char* buffer, const char* pattern);
