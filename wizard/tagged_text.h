// Texts with a few HTML-like tags (<b>, <i>, <u>, <s>, <link=...>,
// <fontsize=...>, five colours): formatted in rich text controls, shown
// plain in all others. Links are kept per control until the next screen.
#pragma once
#include <windows.h>
#include <stdint.h>

// Sets the control's text and formatting; does nothing without a control.
void SetTaggedText(HWND control, const char* text);
// Link clicks and the selection of read-only rich text; always FALSE, so
// the caller's default handling goes on.
INT_PTR RichTextNotify(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Link lists: entries of (u32 start, NUL-terminated target, padded to 4
// bytes), ended by a start of 0xFFFFFFFF. StoreLinks takes the list over
// (false when the table is full: the caller still owns it).
bool StoreLinks(HWND control, uint8_t* list);
const char* FindLink(HWND control, int32_t start);
void ClearLinks();

// Opens a clicked link's target; tests put their own in.
extern void (*gOpenLink)(const char* target, const char* extension);
