// Windows made from a package's control records.
#pragma once
#include <windows.h>
#include <stdint.h>

// Creates count controls from the records (already checked to lie in their
// block) as children of parent. Rich text without the field flag gets the
// panel colour as its background, field rich text the field colour.
void CreateControls(HWND parent, uint32_t count, const uint8_t* records, uint32_t panelColour, uint32_t fieldColour);
void DestroyChildren(HWND window);
void SetFontOnChildren(HWND dialog, HFONT font);
// In front of every rich text control: keeps read-only text from taking
// the focus and paints disabled text in its normal colours.
LRESULT CALLBACK RichTextSubclassProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam);
