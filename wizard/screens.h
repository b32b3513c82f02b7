// The screen procedures, one per screen type, and what every screen does
// when it starts.
#pragma once
#include <windows.h>
#include <stdint.h>

typedef INT_PTR(CALLBACK* ScreenProc)(HWND, UINT, WPARAM, LPARAM);

// Never null: a type without a screen of its own shows its texts and lets
// the user go on.
ScreenProc ScreenProcFor(int screenType);

INT_PTR CALLBACK TextScreenProc(HWND, UINT, WPARAM, LPARAM);  // welcome, information, language
INT_PTR CALLBACK DirectoryScreenProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK LicenseScreenProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK ConfirmationScreenProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK InstallingScreenProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK FinishScreenProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK VersionScreenProc(HWND, UINT, WPARAM, LPARAM);

enum { TEXT_SIZE = 1024 };

// Window captions, header title and subtitle, the screen's four texts, the
// button texts and the button mask (Back never on the first screen).
void ScreenStart(HWND screen, unsigned mask);
// WM_INITDIALOG of a screen: the common set-up, then ScreenStart.
void StartScreen(HWND screen, WPARAM wParam, LPARAM lParam, unsigned mask);
// Focus on a button of the button bar; returns FALSE, the answer to
// WM_INITDIALOG that keeps this focus.
INT_PTR FocusButton(int id);
HWND BarButton(int id);
// SetTaggedText of the parent's control with that id.
void SetItemText(HWND parent, int id, const char* text);

// The needed and available space in MB, on the directory screen.
void ShowDiskSpace(HWND screen);
// The shell's folder browser, starting at path (260 bytes); 1 when a folder
// was chosen, its path then in the buffer, else 0 and the buffer unchanged.
int BrowseForFolder(HWND owner, char* path);

// The installation was given up before its end.
enum { STATE_ABANDONED = 15 };
// Message (7, state) with errorDetail for its "%s".
void FormatErrorText(char* out, uint32_t size, int state);
