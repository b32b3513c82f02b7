/*
 * Shows the licence choice and ties its two radio buttons to the Next button; other messages go to
 * ScreenBaseProc.
 */
#include "app/context.h"
#include "wizard/navigation.h"
#include "wizard/screen_engine.h"
#include "wizard/screens.h"

enum { ID_AGREE = 1002, ID_REFUSE = 1003 };

// Next is usable only while the agreement is chosen; the mask stays as set.
INT_PTR CALLBACK LicenseScreenProc(HWND screen, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        StartScreen(screen, wParam, lParam, MASK_BACK | MASK_CANCEL);
        // Refusal is preselected at every start, also after Back, to match the Next button that
        // the mask leaves out.
        CheckRadioButton(screen, ID_AGREE, ID_REFUSE, ID_REFUSE);
        return FocusButton(ID_CANCEL);
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == ID_AGREE || LOWORD(wParam) == ID_REFUSE)) {
        EnableWindow(BarButton(ID_NEXT), LOWORD(wParam) == ID_AGREE);
        return FALSE;
    }
    return ScreenBaseProc(screen, message, wParam, lParam);
}
