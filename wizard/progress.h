// The installing screen's progress bar and current-file text.
#pragma once
#include <windows.h>

// The screen whose controls show the progress; none detaches the display.
void AttachProgress(HWND screen);
void SetProgressPercent(unsigned percent);
void SetProgressFile(const char* path);
