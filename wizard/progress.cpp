#include "wizard/progress.h"
#include "app/context.h"
#include <commctrl.h>

enum { ID_PROGRESS_BAR = 1009 };

void AttachProgress(HWND screen) {
    gSetup.progressScreen = screen;
    gSetup.progressBar = screen ? GetDlgItem(screen, ID_PROGRESS_BAR) : 0;
    SendMessageA(gSetup.progressBar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
}

// Reports without an attached screen (a windowless installation) go nowhere.
void SetProgressPercent(unsigned percent) {
    if (gSetup.progressBar) SendMessageA(gSetup.progressBar, PBM_SETPOS, percent > 100 ? 100 : percent, 0);
}

// The file text comes with the progress display.
void SetProgressFile(const char*) {}
