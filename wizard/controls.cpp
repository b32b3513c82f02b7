/*
 * Turns control records into child windows, one for each record whose kind has a window class, and
 * gives them the shared dialog font. Rich text gets more: RichTextSubclassProc is put in front of
 * its window procedure, and the event mask set here later tells that procedure whether the text is
 * read-only. The other helpers go through a window's children to destroy them or change their
 * font.
 */
#include "wizard/controls.h"
#include "app/context.h"
#include <commctrl.h>
#include <richedit.h>

namespace {

// An unknown kind gives 0, and CreateControls then passes over that record.
const char* ControlClass(unsigned kind) {
    if (kind == CTRL_STATIC) return "STATIC";
    if (kind == CTRL_EDIT) return "EDIT";
    if (kind >= CTRL_PUSHBUTTON && kind <= CTRL_GROUPBOX) return "BUTTON";  // they differ by style only
    if (kind == CTRL_PROGRESS) return PROGRESS_CLASSA;
    if (kind == CTRL_RICHTEXT) return gSetup.richEdit2Available ? "RichEdit20A" : "RICHEDIT";
    return 0;
}

}  // namespace

void CreateControls(HWND parent, uint32_t count, const uint8_t* records, uint32_t panelColour, uint32_t fieldColour) {
    for (uint32_t i = 0; i < count; i++) {
        ControlView c = ParseControl(records + i * CONTROL_RECORD_SIZE);
        const char* cls = ControlClass(c.kind);
        if (!cls) continue;
        HWND w = CreateWindowExA(c.exStyle, cls, "", c.style, c.left, c.top, c.right - c.left, c.bottom - c.top, parent,
                                 (HMENU)(UINT_PTR)c.id, gSetup.instance, 0);
        // The screen works without a control that cannot be made.
        if (!w) continue;
        if (gSetup.dialogFont) SendMessageA(w, WM_SETFONT, (WPARAM)gSetup.dialogFont, FALSE);
        if (c.kind != CTRL_RICHTEXT) continue;
        // The inner call runs first and returns the old procedure, which the outer one stores in
        // the user data. RichTextSubclassProc reads it there for every message, so nothing else
        // may use that slot.
        SetWindowLongPtrA(w, GWLP_USERDATA, SetWindowLongPtrA(w, GWLP_WNDPROC, (LONG_PTR)RichTextSubclassProc));
        bool field = c.flags & CF_FIELD;
        uint32_t back = field ? fieldColour : panelColour == COLOUR_NOT_SET ? GetSysColor(COLOR_BTNFACE) : panelColour;
        if (back != COLOUR_NOT_SET) SendMessageA(w, EM_SETBKGNDCOLOR, 0, back);
        // Links need the newer library. Read-only text drops every selection
        // it gets (RichTextNotify).
        bool links = gSetup.richEdit2Available;
        if (links) SendMessageA(w, EM_AUTOURLDETECT, TRUE, 0);
        SendMessageA(w, EM_SETEVENTMASK, 0, (links ? ENM_LINK : 0) | (field ? 0 : ENM_SELCHANGE));
    }
}

void DestroyChildren(HWND window) {
    // The first child is looked up afresh each time, since a destroyed handle cannot lead to its
    // sibling. Giving up on a failure avoids looping forever on the same child.
    while (HWND child = GetWindow(window, GW_CHILD))
        if (!DestroyWindow(child)) return;
}

void SetFontOnChildren(HWND dialog, HFONT font) {
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        SendMessageA(c, WM_SETFONT, (WPARAM)font, FALSE);
}

LRESULT CALLBACK RichTextSubclassProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC previous = (WNDPROC)GetWindowLongPtrA(control, GWLP_USERDATA);
    if (!previous) return 0;
    // Read-only text never holds the focus or a caret.
    if (message == WM_SETFOCUS && (SendMessageA(control, EM_GETEVENTMASK, 0, 0) & ENM_SELCHANGE)) return 0;
    // Disabled text (so that it takes no focus) is painted as if enabled.
    bool disabled = (message == WM_PAINT || message == WM_ERASEBKGND) && !IsWindowEnabled(control);
    if (disabled) EnableWindow(control, TRUE);
    LRESULT result = CallWindowProcA(previous, control, message, wParam, lParam);
    if (disabled) {
        EnableWindow(control, FALSE);
        // Changing the enabled state can invalidate the control again; without this, one paint
        // could bring on the next without end.
        if (message == WM_PAINT) ValidateRect(control, 0);
    }
    return result;
}
