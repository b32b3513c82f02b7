/*
 * Asks in a modal dialog, owned by the wizard's frame, whether to restart: the procedure fills the
 * template with the package's texts and ends with the ID of the button pressed, which the caller
 * receives.
 */
#include "wizard/restart_dialog.h"
#include "app/context.h"
#include "package/messages.h"
#include "wizard/controls.h"
#include "wizard/screens.h"
#include "wizard/tagged_text.h"
#include "wizard/wizard.h"

enum { RESTART_TEMPLATE = 131, ID_QUESTION = 1000 };

INT_PTR CALLBACK RestartDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // Without the wizard (a silent run) the template's font stays.
        if (gSetup.dialogFont) SetFontOnChildren(dialog, gSetup.dialogFont);
        SetWindowTextA(dialog, LookupMessage(MSG_GROUP_GENERAL, 0));
        SetItemText(dialog, ID_NEXT, LookupMessage(MSG_GROUP_BUTTONS, 6));
        const char* later = LookupMessage(MSG_GROUP_BUTTONS, BUTTON_LATER);
        // A package without a text for later gets button text 2 instead.
        SetItemText(dialog, ID_CANCEL, *later ? later : LookupMessage(MSG_GROUP_BUTTONS, 2));
        SetItemText(dialog, ID_QUESTION, LookupMessage(SCREEN_FINISH, 8));
        return TRUE;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == ID_NEXT || LOWORD(wParam) == ID_CANCEL)) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return RichTextNotify(dialog, message, wParam, lParam);
}

// DialogBoxParamA gives -1 when the dialog cannot be created, so callers have to compare with
// ID_NEXT; a nonzero test would also take 2, not now, for a restart.
int ShowRestartDialog() {
    return (int)DialogBoxParamA(gSetup.instance, MAKEINTRESOURCEA(RESTART_TEMPLATE), gSetup.frameDialog,
                                RestartDialogProc, 0);
}
