// The three fixed panels of the frame dialog: the header above the screen,
// the side panel beside it and the button bar below.
#pragma once
#include <windows.h>
#include <stdint.h>

INT_PTR CALLBACK HeaderPanelProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK SidePanelProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ButtonBarProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam);
// A screen starts: clicks on the bar that are queued now were meant for
// the screen before (a double click) and will do nothing.
void ForgetQueuedClicks();

// 1 for WM_CTLCOLOR messages of statics, buttons, dialogs and message
// boxes, 2 for edit fields, 0 for any other message.
int IsColourMessage(UINT message);
// A solid brush of the colour, or of the system colour when it is not set.
HBRUSH MakeBrush(uint32_t colour, int systemColour);
// Deletes the brush, if any, and clears the handle.
void DropBrush(HBRUSH* brush);
// Answers a WM_CTLCOLOR message: sets the colours that are set on the
// device context and returns the brush; 0 (default colouring) when
// neither colour is set.
INT_PTR ColourControl(WPARAM dc, uint32_t background, uint32_t text, HBRUSH brush);
