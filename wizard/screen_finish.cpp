#include "app/context.h"
#include "app/memory.h"
#include "package/messages.h"
#include "system/programs.h"
#include "wizard/navigation.h"
#include "wizard/screen_engine.h"
#include "wizard/screens.h"
#include "wizard/tagged_text.h"

enum {
    ID_MAIN = ID_TEXT_FIRST,
    ID_SECOND = ID_TEXT_FIRST + 1,
    ID_THIRD = ID_TEXT_FIRST + 2,
    ID_FOURTH = ID_TEXT_FIRST + 3,
    ID_VIEW = 1014,
    ID_RUN = 1015,
    STATE_NOT_PLACED = 22,
    STATE_INVALID_DATA = 31,
    SYSTEM_REASON_SIZE = 500,
};

static const char* FinishText(int index) { return LookupMessage(SCREEN_FINISH, index); }

static void ShowItem(HWND parent, int id, int show) { ShowWindow(GetDlgItem(parent, id), show); }

static RECT ItemRect(HWND screen, int id) {
    RECT r = {};
    GetWindowRect(GetDlgItem(screen, id), &r);
    MapWindowPoints(0, screen, (POINT*)&r, 2);
    return r;
}

// Only the report remains, in the main text grown over the two below it.
static void ShowErrorReport(HWND screen) {
    ShowItem(screen, ID_SECOND, SW_HIDE);
    ShowItem(screen, ID_THIRD, SW_HIDE);
    RECT main = ItemRect(screen, ID_MAIN), below = ItemRect(screen, ID_THIRD);
    if (GetDlgItem(screen, ID_THIRD))
        SetWindowPos(GetDlgItem(screen, ID_MAIN), 0, 0, 0, main.right - main.left, below.bottom - main.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    // The reason: the path it concerns, then what went wrong.
    char reason[TEXT_SIZE], text[TEXT_SIZE];
    int state = gSetup.errorState;
    uint32_t code = state == ERROR_STATE_SYSTEM ? gSetup.systemErrorCode : gSetup.decompressError;
    reason[0] = 0;
    if (state == STATE_INVALID_DATA || state == ERROR_STATE_SYSTEM) {
        CopyString(reason, gSetup.errorDetail, TEXT_SIZE);
        if (reason[0]) AppendString(reason, ": ", TEXT_SIZE);
    }
    uint32_t n = StrLen(reason);
    if (state == ERROR_STATE_SYSTEM) {
        // A code Windows has no text for is shown as its number.
        if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, 0, code, 0, reason + n,
                            SYSTEM_REASON_SIZE - n, 0))
            wsprintfA(reason + n, "%lu", (unsigned long)code);
        for (n = StrLen(reason); n && (uint8_t)reason[n - 1] <= ' ';) reason[--n] = 0;  // its line break
    } else {
        FormatErrorText(reason + n, TEXT_SIZE - n, state);
        if (state == STATE_INVALID_DATA && code) {
            wsprintfA(text, " (error %4.4X)", (unsigned)code);
            AppendString(reason, text, TEXT_SIZE);
        }
    }
    if (state == STATE_ABANDONED || state == 0)
        CopyString(text, LookupMessage(MSG_GROUP_GENERAL, STATE_ABANDONED), TEXT_SIZE);
    else FormatText(text, TEXT_SIZE, FinishText(5), reason);
    SetItemText(screen, ID_MAIN, text);
    gSetup.setupAborted = true;
}

// Shows the button or check box with its text; an empty text offers nothing.
static bool Offer(HWND screen, int id, int index) {
    const char* text = FinishText(index);
    if (!*text) return false;
    SetItemText(screen, id, text);
    ShowItem(screen, id, SW_SHOW);
    return true;
}

static void ShowOffers(HWND screen) {
    uint16_t flags = gSetup.language->flags;
    bool view = (flags & LBF_VIEW_BUTTON) && Offer(screen, ID_VIEW, 6);
    // Without the button and the first text, the rest moves up.
    if (gSetup.restartState == RESTART_NONE && (flags & LBF_RUN_CHECKBOX) && Offer(screen, ID_RUN, 7) && !view &&
        !*FinishText(3)) {
        if (GetDlgItem(screen, ID_VIEW))
            SetWindowPos(GetDlgItem(screen, ID_RUN), 0, ItemRect(screen, ID_RUN).left, ItemRect(screen, ID_VIEW).top,
                         0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        SetItemText(screen, ID_SECOND, FinishText(4));
        SetItemText(screen, ID_THIRD, "");
    }
    const char* inUse = FinishText(10);
    if (gSetup.filesInUse && *inUse) SetItemText(screen, ID_SECOND, inUse);
    RunStagePrograms(STAGE_FINISH_SCREEN, RUN_ALL, true);
}

static void StartFinish(HWND screen, WPARAM wParam, LPARAM lParam) {
    // A file that could not be put in place fails the run. That is known
    // before the restart is decided, so a failed run never asks for one.
    if (gSetup.errorState == 0) {
        uint32_t offset = FL_FIRST_ENTRY;
        for (uint32_t i = 0; i < gSetup.currentFileCount; i++) {
            FileEntryView e;
            offset = ParseFileEntry(gSetup.currentFileList, offset, &e);
            if (e.kind == STATUS_CANNOT_PLACE) gSetup.errorState = STATE_NOT_PLACED;
        }
    }
    // An installation the extension DLL stopped has no failure text, but
    // did not happen either.
    bool failed = gSetup.errorState != 0 || gSetup.installVetoed;
    if (*FinishText(9)) gSetup.restartState = RESTART_NEEDED;
    if (failed) gSetup.restartState = RESTART_NONE;
    StartScreen(screen, wParam, lParam, MASK_CANCEL | MASK_PLAIN_CANCEL);

    // Cancel alone ends the wizard, and is the default button; it reads
    // "Finish" where the package has that text.
    if (*LookupMessage(MSG_GROUP_BUTTONS, BUTTON_FINISH)) SetButtonText(MASK_CANCEL, BUTTON_FINISH);
    ShowItem(gSetup.buttonBar, ID_BACK, SW_HIDE);
    ShowItem(gSetup.buttonBar, ID_NEXT, SW_HIDE);
    SendMessageA(gSetup.buttonBar, DM_SETDEFID, ID_CANCEL, 0);

    SetItemText(screen, ID_FOURTH, "");
    ShowItem(screen, ID_VIEW, SW_HIDE);
    CheckDlgButton(screen, ID_RUN, gSetup.runFinalPrograms);  // BST_CHECKED is 1
    ShowItem(screen, ID_RUN, SW_HIDE);
    if (!failed) ShowOffers(screen);
    else ShowErrorReport(screen);
}

INT_PTR CALLBACK FinishScreenProc(HWND screen, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        StartFinish(screen, wParam, lParam);
        return FocusButton(ID_CANCEL);
    }
    if (message == WM_COMMAND) {
        switch (LOWORD(wParam)) {
        case ID_NEXT:
        case ID_CANCEL: gSetup.wizardCommand = ID_CANCEL; return ConsumeCommand(screen);
        case ID_VIEW: RunStagePrograms(STAGE_OPTIONAL, RUN_DOCUMENTS, true); return ConsumeCommand(screen);
        case ID_RUN:
            gSetup.runFinalPrograms = IsDlgButtonChecked(screen, ID_RUN) == BST_CHECKED;
            return ConsumeCommand(screen);
        }
    }
    return ScreenBaseProc(screen, message, wParam, lParam);
}
