// Showing one screen after the other: panels arranged per layout, the
// screen dialog, its modal loop and the installation steps run inside it.
#pragma once
#include <windows.h>

// Runs the screen of currentScreenType with the procedure until a command
// ends it; returns ID_NEXT, ID_BACK or ID_CANCEL.
int RunScreen(DLGPROC proc);
// What every screen procedure shares; each passes it the messages it does
// not handle completely, and calls it first for WM_INITDIALOG.
INT_PTR CALLBACK ScreenBaseProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Tells the button bar that the screen has handled a button command.
INT_PTR ConsumeCommand(HWND dialog);
