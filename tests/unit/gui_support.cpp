/*
 * Probes for a usable display with an invisible one-pixel popup window, and turns rectangles into
 * text for test messages.
 */
#include "tests/unit/gui_support.h"

bool HaveDisplay() {
    HWND probe = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, 0, 0, 0, 0);
    if (!probe) return false;
    DestroyWindow(probe);
    return true;
}

std::string Describe(RECT r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}
