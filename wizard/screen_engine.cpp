#include "wizard/screen_engine.h"
#include "app/context.h"
#include "app/memory.h"
#include "install/install.h"
#include "system/finish.h"
#include "wizard/controls.h"
#include "wizard/navigation.h"
#include "wizard/panels.h"
#include "wizard/pump.h"
#include "wizard/screens.h"
#include "wizard/tagged_text.h"
#include "wizard/wizard.h"

namespace {

// The current screen's look. A type without a layout gets an empty one:
// no panels, no controls, system colours.
ScreenLayoutView gLayout;

void LoadLayout(int type) {
    if (!ParseScreenLayout(gSetup.setupInfo, type, &gLayout)) {
        ZeroBytes(&gLayout, sizeof(gLayout));
        gLayout.background = gLayout.textColour = gLayout.fieldBackground = gLayout.sideBackground =
            gLayout.headerBackground = gLayout.headerTextColour = COLOUR_NOT_SET;
    }
    gSetup.layout = &gLayout;
}

void PlacePanel(HWND panel, int x, int y, int width, int height, bool shown) {
    if (!shown) {
        ShowWindow(panel, SW_HIDE);
        return;
    }
    SetWindowPos(panel, 0, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(panel, SW_SHOW);
    // The same size on the next screen would otherwise keep the old image.
    InvalidateRect(panel, 0, TRUE);
    UpdateWindow(panel);
}

// The header's controls are made for each screen; the screen start gives
// them their texts.
void ShowHeader() {
    const ScreenLayoutView& l = gLayout;
    HWND header = gSetup.headerPanel;
    DropBrush(&gSetup.headerBrush);
    if (!header) return;
    DestroyChildren(header);
    if (l.headerHeight) {
        gSetup.headerBrush = MakeBrush(l.headerBackground, COLOR_BTNFACE);
        CreateControls(header, l.headerControlCount, l.headerControls, l.headerBackground, COLOUR_NOT_SET);
    }
    int side = l.sideWidth;
    PlacePanel(header, side, 0, gSetup.setupInfo.wizardWidth - side, l.headerHeight, l.headerHeight != 0);
}

}  // namespace

INT_PTR ConsumeCommand(HWND dialog) {
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 1);
    return TRUE;
}

INT_PTR CALLBACK ScreenBaseProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    const ScreenLayoutView& l = gLayout;
    switch (message) {
    case WM_INITDIALOG: {
        const SetupInfoView& info = gSetup.setupInfo;
        gSetup.screenBrush = MakeBrush(l.background, COLOR_BTNFACE);
        gSetup.fieldBrush = MakeBrush(l.fieldBackground, COLOR_WINDOW);
        gSetup.screenDialog = dialog;
        CreateControls(dialog, l.screenControlCount, l.screenControls, l.background, l.fieldBackground);
        SetWindowPos(dialog, 0, l.sideWidth, l.headerHeight, info.wizardWidth - l.sideWidth,
                     info.wizardHeight - info.barHeight - l.headerHeight, SWP_NOZORDER | SWP_NOACTIVATE);
        return TRUE;
    }
    case WM_NCDESTROY:
        DropBrush(&gSetup.screenBrush);
        DropBrush(&gSetup.fieldBrush);
        gSetup.screenDialog = 0;
        return FALSE;
    }
    if (int kind = IsColourMessage(message))
        return kind == 1 ? ColourControl(wParam, l.background, l.textColour, gSetup.screenBrush)
                         : ColourControl(wParam, l.fieldBackground, l.textColour, gSetup.fieldBrush);
    return RichTextNotify(dialog, message, wParam, lParam);
}

int RunScreen(DLGPROC proc) {
    SetupContext& g = gSetup;
    const SetupInfoView& info = g.setupInfo;
    LoadLayout(g.currentScreenType);
    ShowHeader();
    int side = gLayout.sideWidth;
    DropBrush(&g.sideBrush);
    if (side) g.sideBrush = MakeBrush(gLayout.sideBackground, COLOR_BTNFACE);
    if (g.sidePanel) PlacePanel(g.sidePanel, 0, 0, side, info.wizardHeight - info.barHeight, side != 0);

    ForgetQueuedClicks();
    g.wizardCommand = 0;
    HWND dialog = CreateDialogParamA(g.instance, MAKEINTRESOURCEA(112), g.frameDialog, proc ? proc : ScreenBaseProc, 0);
    if (!dialog) return ID_CANCEL;
    // A screen whose set-up already decided (failed pre-install checks)
    // ends without waiting for input.
    bool first = true;
    while (!g.wizardCommand) {
        PumpMessages(!g.installRunning);
        if (g.wizardCommand || !g.installRunning) continue;
        if (first) RedrawWindow(dialog, 0, 0, RDW_UPDATENOW | RDW_ALLCHILDREN);
        first = false;
        // A cancel during the step has stopped it; finishing now would
        // record the installation as complete.
        if (!InstallStep() && g.wizardCommand != ID_CANCEL) FinishInstallation();
    }
    // Leaving the screen of a running installation is cancelling it. Only
    // Cancel may do so: anything else leaves an unfinished installation
    // that the finish screen and the exit code must not report as done.
    if (g.installRunning) {
        AbortInstallation();
        g.setupAborted = true;
        if (g.wizardCommand != ID_CANCEL && g.errorState == 0) g.errorState = STATE_ABANDONED;
    }
    DestroyWindow(dialog);
    return g.wizardCommand;
}

void RunWizard() {
    SetupContext& g = gSetup;
    for (;;) {
        int shown = g.previewScreen != 0xFFFF ? g.previewScreen : ScreenAt(g.sequenceIndex);
        if (shown == SCREEN_SEQUENCE_END) break;
        g.currentScreenType = shown;
        int command = RunScreen(ScreenProcFor(shown));
        // A preview shows its one screen, whatever the button.
        if (g.previewMode || command == ID_CANCEL) break;
        if (command == ID_BACK && g.sequenceIndex > 0) g.sequenceIndex--;
        if (command != ID_NEXT) continue;
        int next = ScreenAt(++g.sequenceIndex);
        if (next == SCREEN_SEQUENCE_END) break;
        if (next != SCREEN_FINISH) continue;
        uint32_t flags = g.language->flags2;
        if (shown != SCREEN_INSTALLING && (flags & LBF2_INSTALL_ON_FINISH) && g.errorState == 0) {
            // The end of the installation aims the wizard at the screen
            // before the finish screen; it goes on to the finish screen.
            int finish = g.sequenceIndex;
            RunInstallWithoutScreen();
            g.sequenceIndex = finish;
            if (g.setupAborted) break;
        }
        if ((flags & LBF2_END_AFTER_INSTALL) && g.errorState == 0) break;
    }
    g.currentScreenType = -1;
}
