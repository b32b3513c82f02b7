#include "wizard/pump.h"
#include "app/context.h"

void PumpMessages(bool wait) {
    MSG msg;
    if (wait) WaitMessage();
    while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
        if (gSetup.frameDialog && IsDialogMessageA(gSetup.frameDialog, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}
