/*
 * Shows the uninstaller's message boxes and its progress dialog. The work runs without a message
 * loop of its own, so the dialog paints and answers only when a progress call pumps the queue.
 * gRun.progress ties the functions together: while it is null, progress calls do nothing and boxes
 * have no owner. gRun.texts must be set before any box but the one for a missing log.
 */
#include "uninstall/window.h"
#include <windows.h>
#include <commctrl.h>
#include "app/memory.h"
#include "app/startup.h"
#include "uninstall/uninstall.h"
#include "uninstall/window_ids.h"

namespace {

enum { LIST_SHOWN = 12, SUMMARY_SIZE = 4096 };

// Texts of the boxes. Not on the stack: a frame of more than a page needs
// libgcc's stack probe, which the whole-program link cannot add that late.
char gText[SUMMARY_SIZE], gPart[SUMMARY_SIZE], gLines[SUMMARY_SIZE / 2];

// FALSE leaves every message to the default dialog handling, which does not destroy the window on
// a close request; ShowSummary does that.
INT_PTR CALLBACK ProgressProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

void Pump() {
    MSG message;
    while (PeekMessageA(&message, 0, 0, 0, PM_REMOVE)) {
        // A message taken here has already been dispatched; passing it on would handle it twice.
        if (gRun.progress && IsDialogMessageA(gRun.progress, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

int Box(const char* text, UINT style) {
    return MessageBoxA(gRun.progress, text, gRun.texts[UT_CAPTION], style | MB_SETFOREGROUND);
}

// "\n\n" and the text with the paths of the list, one per line (the first
// few of a long list).
void AppendList(char* summary, const char* pattern, const PathList* list) {
    if (!list->count) return;
    char* lines = gLines;
    lines[0] = 0;
    uint32_t shown = 0;
    for (const char* p = NextPath(list, 0); p && shown < LIST_SHOWN; p = NextPath(list, p), shown++) {
        if (shown) AppendString(lines, "\n", sizeof(gLines));
        AppendString(lines, p, sizeof(gLines));
    }
    // Of 15 paths 12 are shown and the dots follow; a list of exactly 12 gets none.
    if (list->count > shown) AppendString(lines, "\n...", sizeof(gLines));
    FormatText(gPart, sizeof(gPart), pattern, lines);
    AppendString(summary, "\n\n", SUMMARY_SIZE);
    AppendString(summary, gPart, SUMMARY_SIZE);
}

}  // namespace

bool ConfirmRemoval() { return Box(gRun.texts[UT_CONFIRM], MB_YESNO | MB_ICONQUESTION) == IDYES; }

void OpenProgressWindow() {
    LoadCommonControls(gSetup.osFlags);
    HINSTANCE instance = GetModuleHandleA(0);
    WNDCLASSA c;
    ZeroBytes(&c, sizeof(c));
    c.lpfnWndProc = DefDlgProcA;
    // DefDlgProcA keeps its dialog state in these extra bytes.
    c.cbWndExtra = DLGWINDOWEXTRA;
    c.hInstance = instance;
    c.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(800));
    c.hCursor = LoadCursorA(0, (LPCSTR)IDC_ARROW);
    c.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    c.lpszClassName = PROGRESS_CLASS_NAME;
    RegisterClassA(&c);
    HWND w = CreateDialogParamA(instance, MAKEINTRESOURCEA(IDD_PROGRESS), 0, ProgressProc, 0);
    if (!w) return;  // the work goes on without it
    gRun.progress = w;
    SetWindowTextA(w, gRun.texts[UT_CAPTION]);
    SetDlgItemTextA(w, IDC_REMOVING, gRun.texts[UT_REMOVING]);
    // One step per record, so gRun.done is the bar's position as it stands.
    SendDlgItemMessageA(w, IDC_BAR, PBM_SETRANGE32, 0, gRun.recordCount);
    ShowWindow(w, SW_SHOW);
    SetForegroundWindow(w);
    UpdateWindow(w);
    Pump();
}

// Called before the item is undone: at the third record the bar still stands at 2.
void ShowProgress(const char* item) {
    if (!gRun.progress) return;
    SendDlgItemMessageA(gRun.progress, IDC_BAR, PBM_SETPOS, gRun.done, 0);
    SetDlgItemTextA(gRun.progress, IDC_ITEM, item);
    Pump();
}

// Only fills the bar: the window stays as owner of the summary box, and ShowSummary destroys it
// afterwards.
void CloseProgressWindow() {
    if (!gRun.progress) return;
    SendDlgItemMessageA(gRun.progress, IDC_BAR, PBM_SETPOS, gRun.recordCount, 0);
    SetDlgItemTextA(gRun.progress, IDC_ITEM, "");
    Pump();
}

void ShowSummary() {
    char* summary = gText;
    CopyString(summary, gRun.texts[UT_DONE], SUMMARY_SIZE);
    if (gRun.restart) {
        AppendString(summary, "\n\n", SUMMARY_SIZE);
        AppendString(summary, gRun.texts[UT_RESTART], SUMMARY_SIZE);
    }
    AppendList(summary, gRun.texts[UT_KEPT_FOLDERS], &gRun.kept);
    AppendList(summary, gRun.texts[UT_NOT_REMOVED], &gRun.notRemoved);
    Box(summary, MB_OK | (gRun.notRemoved.count ? MB_ICONWARNING : MB_ICONINFORMATION));
    if (gRun.progress) DestroyWindow(gRun.progress);
    gRun.progress = 0;
}

void ShowNoLog() {
    MessageBoxA(0, "The uninstall information is damaged or missing. Nothing was removed.", "Uninstall",
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

// Retry makes WaitUntilClosed try the deletion again; Cancel ends its loop, and DeleteOrSchedule
// then deals with the file.
bool AskToClose(const char* path) {
    FormatText(gText, sizeof(gText), gRun.texts[UT_FILE_IN_USE], path);
    return Box(gText, MB_RETRYCANCEL | MB_ICONWARNING) == IDRETRY;
}
