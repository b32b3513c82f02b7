#include "app/context.h"
#include "install/prepare.h"
#include "package/messages.h"
#include "system/finish.h"
#include "wizard/navigation.h"
#include "wizard/progress.h"
#include "wizard/screen_engine.h"
#include "wizard/screens.h"
#include "wizard/tagged_text.h"

// Starts the installation; the screen loop then runs it step by step.
INT_PTR CALLBACK InstallingScreenProc(HWND screen, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        StartScreen(screen, wParam, lParam, MASK_CANCEL);
        AttachProgress(screen);
        SetButtonText(MASK_CANCEL, 5);
        FocusButton(ID_CANCEL);
        if (gSetup.previewMode) return FALSE;
        // The checks may ask questions: the screen is seen behind them.
        ShowWindow(screen, SW_SHOW);
        UpdateWindow(screen);
        // Failed checks: on to the next screen, which reports why.
        if (!PrepareInstallation()) {
            gSetup.wizardCommand = 1;
            return TRUE;
        }
        if (gSetup.downloadPhase) {
            SetItemText(gSetup.headerPanel, ID_HEADER_SUBTITLE, LookupMessage(SCREEN_INSTALLING, 4));
            SetItemText(screen, ID_TEXT_FIRST + 1, LookupMessage(SCREEN_INSTALLING, 5));
        }
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == ID_CANCEL && !gSetup.previewMode && !gSetup.plainCancel) {
        // Without a finish screen this screen stays when the installation is
        // over: then Cancel only ends the wizard, and the setup succeeded.
        if (!gSetup.installRunning) {
            gSetup.wizardCommand = 2;
        } else if (ConfirmMessage(13, 15)) {
            gSetup.wizardCommand = 2;
            AbortInstallation();
            gSetup.setupAborted = true;
        }
        return ConsumeCommand(screen);
    }
    if (message == WM_NCDESTROY) AttachProgress(0);
    return ScreenBaseProc(screen, message, wParam, lParam);
}
