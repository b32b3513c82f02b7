/*
 * Handles WM_INITDIALOG itself and hands every other message to ScreenBaseProc.
 */
#include "app/context.h"
#include "package/messages.h"
#include "wizard/navigation.h"
#include "wizard/screen_engine.h"
#include "wizard/screens.h"
#include "wizard/tagged_text.h"

// Screens that show their texts and go on: welcome, information, language.
INT_PTR CALLBACK TextScreenProc(HWND screen, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_INITDIALOG) return ScreenBaseProc(screen, message, wParam, lParam);
    StartScreen(screen, wParam, lParam, MASK_BACK | MASK_NEXT | MASK_CANCEL);
    const char* next = LookupMessage(SCREEN_INFORMATION, 3);
    // This has to follow StartScreen, which sets the button texts itself; an empty message 3
    // leaves the usual text on Next.
    if (gSetup.currentScreenType == SCREEN_INFORMATION && *next) SetTaggedText(BarButton(ID_NEXT), next);
    return FocusButton(ID_NEXT);
}
