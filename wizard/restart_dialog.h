// The question after the wizard whether Windows restarts now.
#pragma once
#include <windows.h>

// Ends the dialog with 1 (restart) or 2 (not now).
INT_PTR CALLBACK RestartDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
