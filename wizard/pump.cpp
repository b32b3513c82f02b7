#include "wizard/pump.h"
#include "app/context.h"

namespace {

// The wizard's dialogs take their keyboard messages (Tab, Enter, Esc).
bool IsWizardDialogMessage(MSG* msg) {
    HWND dialogs[5] = {gSetup.frameDialog, gSetup.activeScreen, gSetup.buttonBar, gSetup.headerPanel, gSetup.sidePanel};
    for (HWND d : dialogs)
        if (d && IsDialogMessageA(d, msg)) return true;
    return false;
}

}  // namespace

void PumpMessages(bool wait) {
    MSG msg;
    // With wait, blocks for one message; then takes only what is queued.
    while (wait || PeekMessageA(&msg, 0, 0, 0, PM_NOREMOVE)) {
        wait = false;
        if (GetMessageA(&msg, 0, 0, 0) <= 0) {
            gSetup.wizardCommand = ID_CANCEL;
            continue;
        }
        if (!IsWizardDialogMessage(&msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}
