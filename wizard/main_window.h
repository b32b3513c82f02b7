// The main window and the frame dialog of the wizard.
#pragma once
#include <windows.h>

bool RegisterMainWindowClass();
// Creates the main window (windowed, or full screen with its background)
// and the frame dialog with its panels, and shows them.
bool CreateMainWindow();
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK FrameDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// After a switch to a set of another code page: the wizard font of that
// set, on every control shown.
void UpdateWizardFont();
