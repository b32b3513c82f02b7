/*
 * Maps screen types to their procedures and fills the wizard's windows when a screen starts.
 * StartScreen first passes WM_INITDIALOG to ScreenBaseProc, then ScreenStart writes captions,
 * header, texts and buttons for gSetup.currentScreenType. ScreenStart can also run alone, to renew
 * a screen that is already up.
 */
#include "wizard/screens.h"
#include "app/context.h"
#include "app/memory.h"
#include "package/messages.h"
#include "wizard/navigation.h"
#include "wizard/screen_engine.h"
#include "wizard/tagged_text.h"

ScreenProc ScreenProcFor(int type) {
    switch (type) {
    case SCREEN_LICENSE: return LicenseScreenProc;
    case SCREEN_DIRECTORY: return DirectoryScreenProc;
    case SCREEN_CONFIRMATION: return ConfirmationScreenProc;
    case SCREEN_INSTALLING: return InstallingScreenProc;
    case SCREEN_FINISH: return FinishScreenProc;
    case SCREEN_VERSION: return VersionScreenProc;
    default: return TextScreenProc;
    }
}

HWND BarButton(int id) { return GetDlgItem(gSetup.buttonBar, id); }

void SetItemText(HWND parent, int id, const char* text) { SetTaggedText(GetDlgItem(parent, id), text); }

INT_PTR FocusButton(int id) {
    SetFocus(BarButton(id));
    return FALSE;
}

__attribute__((noinline)) static void Join(char* out, const char* a, const char* b, const char* c) {
    CopyString(out, a, TEXT_SIZE);
    AppendString(out, b, TEXT_SIZE);
    AppendString(out, c, TEXT_SIZE);
}

void ScreenStart(HWND screen, unsigned mask) {
    gSetup.activeScreen = screen;
    // Has to come before the SetItemText calls below, which store the new links.
    ClearLinks();
    int type = gSetup.currentScreenType;
    const char* program = LookupMessage(MSG_GROUP_GENERAL, 0);
    const char* title = LookupMessage(type, 0);
    bool inCaption = *title && (gSetup.language->flags2 & LBF2_TITLE_IN_CAPTION);
    bool fullScreen = gSetup.setupInfo.flags & SIF_FULLSCREEN;
    // Full screen: the frame has the caption and shows one of the two; in
    // a window, the main window shows the title behind the program.
    char text[TEXT_SIZE];
    if (fullScreen) SetWindowTextA(gSetup.frameDialog, inCaption ? title : program);
    // From here on this concerns the main window only: program "A" and title "B" give "A - B" in a
    // window, but "A" in full screen, where the frame already shows "B".
    inCaption = inCaption && !fullScreen;
    Join(text, program, inCaption ? " - " : "", inCaption ? title : "");
    SetWindowTextA(gSetup.mainWindow, text);

    // The header title is bold unless it brings its own tags.
    bool plain = *title != '<';
    // An empty title counts as plain and gives "<b></b>", which SetTaggedText reduces to an empty
    // text.
    Join(text, plain ? "<b>" : "", title, plain ? "</b>" : "");
    SetItemText(gSetup.headerPanel, ID_HEADER_TITLE, text);
    SetItemText(gSetup.headerPanel, ID_HEADER_SUBTITLE, LookupMessage(type, 1));

    // Messages 2 to 5 go to the four controls from ID_TEXT_FIRST on; a screen may lack some of
    // them, as SetTaggedText ignores a null control.
    for (int i = 0; i < 4; i++) SetItemText(screen, ID_TEXT_FIRST + i, LookupMessage(type, 2 + i));
    SetButtonText(MASK_BACK, 0);
    SetButtonText(MASK_NEXT, 1);
    SetButtonText(MASK_CANCEL, 2);
    if (gSetup.previewMode) mask |= MASK_PLAIN_CANCEL;
    if (gSetup.sequenceIndex == 0) mask &= ~MASK_BACK;
    SetButtonMask(mask);
}

void StartScreen(HWND screen, WPARAM wParam, LPARAM lParam, unsigned mask) {
    ScreenBaseProc(screen, WM_INITDIALOG, wParam, lParam);
    ScreenStart(screen, mask);
}

void FormatErrorText(char* out, uint32_t size, int state) {
    FormatText(out, size, LookupMessage(MSG_GROUP_GENERAL, state), gSetup.errorDetail);
}
