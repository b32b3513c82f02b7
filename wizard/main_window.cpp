#include "wizard/main_window.h"
#include "app/context.h"
#include "app/startup.h"

static LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A second start of the same setup asks who is running.
    if (message == MSG_INSTANCE_QUERY) return (LRESULT)gSetup.instanceKey;
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

bool RegisterMainWindowClass() {
    WNDCLASSA wc;
    ZeroMemory(&wc, sizeof(wc));
    wc.lpfnWndProc = MainWindowProc;
    wc.hInstance = gSetup.instance;
    wc.hIcon = LoadIconA(gSetup.instance, MAKEINTRESOURCEA(800));
    wc.hCursor = LoadCursorA(0, IDC_ARROW);
    wc.lpszClassName = "RozeRoClass";
    return RegisterClassA(&wc) != 0;
}

// The wizard's windows arrive with the screen engine; until then an
// interactive run has nothing to show.
bool CreateMainWindow() { return true; }
