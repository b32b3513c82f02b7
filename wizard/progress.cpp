#include "wizard/progress.h"
#include "app/context.h"
#include "app/memory.h"
#include "install/install.h"
#include "wizard/screens.h"
#include <commctrl.h>

void AttachProgress(HWND screen) {
    gSetup.progressScreen = screen;
    gSetup.progressBar = screen ? GetDlgItem(screen, ID_PROGRESS_BAR) : 0;
    SendMessageA(gSetup.progressBar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
}

// Reports without an attached screen (a windowless installation) go nowhere;
// a layout may have the bar, the text, both or neither.
void SetProgressPercent(unsigned percent) {
    if (percent > 100) percent = 100;
    if (gSetup.progressScreen) {
        char text[8];
        FormatNumber(text, sizeof text, "%d%%", percent);
        SetItemText(gSetup.progressScreen, ID_PROGRESS_PERCENT, text);
    }
    if (gSetup.progressBar) SendMessageA(gSetup.progressBar, PBM_SETPOS, percent, 0);
}

void SetProgressFile(const char* path) {
    if (!gSetup.progressScreen) return;
    char text[PATH_SIZE];
    CopyString(text, path, PATH_SIZE);
    ShortenPathForDisplay(text, 30);
    SetItemText(gSetup.progressScreen, ID_PROGRESS_FILE, text);
}
