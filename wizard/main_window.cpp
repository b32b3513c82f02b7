#include "wizard/main_window.h"
#include "app/context.h"
#include "app/startup.h"
#include "app/memory.h"
#include "package/messages.h"
#include "wizard/background.h"
#include "wizard/controls.h"
#include "wizard/panels.h"
#include "wizard/tagged_text.h"

enum : DWORD {
    WINDOWED_STYLE = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
    FRAMED_STYLE = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
    POPUP_STYLE = WS_POPUP | WS_CLIPCHILDREN,
    // Template 113's style, which the full-screen frame is sized for.
    FRAME_POPUP_STYLE = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
};
enum { FRAME_CHILD_TEMPLATE = 112, FRAME_POPUP_TEMPLATE = 113, PANEL_TEMPLATE = 132 };

static int AtLeastZero(int v) { return v < 0 ? 0 : v; }

// (0, 0, width, height) of the wizard grown by the frame of `style`.
static RECT WizardRect(DWORD style) {
    RECT r = {0, 0, gSetup.setupInfo.wizardWidth, gSetup.setupInfo.wizardHeight};
    AdjustWindowRectEx(&r, style, FALSE, 0);
    return r;
}

// Closing through the system menu is pressing Cancel.
static bool CloseLikeCancel() {
    if (gSetup.buttonBar) {
        PostMessageA(gSetup.buttonBar, WM_COMMAND, IDCANCEL, 0);
        return true;
    }
    gSetup.wizardCommand = ID_CANCEL;
    return false;
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        if (!(gSetup.setupInfo.flags & SIF_FULLSCREEN) || IsIconic(window)) break;
        PaintBackground(window);
        return 0;
    case WM_ACTIVATEAPP:
        if (gSetup.frameDialog) PostMessageA(gSetup.frameDialog, WM_NCACTIVATE, wParam, 0);
        break;
    case WM_SYSCOMMAND: {
        WPARAM command = wParam & 0xFFF0;
        if (command == SC_CLOSE) {
            CloseLikeCancel();
            return 0;
        }
        if (command == SC_MAXIMIZE || command == SC_RESTORE) ShowWindow(gSetup.frameDialog, SW_SHOWNORMAL);
        break;
    }
    case MSG_INSTANCE_QUERY:
        // A second start of the same setup asks who is running.
        if (wParam == 1 && lParam == 2) return (LRESULT)gSetup.instanceKey;
        break;
    case WM_NCDESTROY:
        // Ends the message loop that run control keeps after destroying us.
        PostQuitMessage(0);
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

static int CALLBACK FoundFace(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM found) {
    *(bool*)found = true;
    return 0;
}

// The package's font in the character set of the current set's code page,
// so that the set's texts are drawn in their script. A face without that
// character set (Tahoma has no Japanese) gives way to the usual face of the
// script; where that is missing too, Windows picks one of the character set.
static HFONT CreateWizardFont() {
    LOGFONTA font;
    CopyBytes(&font, gSetup.setupInfo.font, sizeof font);
    CHARSETINFO charset;
    uintptr_t page = gSetup.language ? gSetup.language->codePage : 0;
    if (page && TranslateCharsetInfo((DWORD*)page, &charset, TCI_SRCCODEPAGE)) {
        font.lfCharSet = (BYTE)charset.ciCharset;
        LOGFONTA wanted = font;
        wanted.lfPitchAndFamily = 0;
        bool found = false;
        HDC dc = GetDC(0);
        EnumFontFamiliesExA(dc, &wanted, FoundFace, (LPARAM)&found, 0);
        ReleaseDC(0, dc);
        const char* face = font.lfCharSet == SHIFTJIS_CHARSET ? "MS UI Gothic" : font.lfCharSet == GB2312_CHARSET ? "SimSun" : 0;
        if (!found && face) CopyString(font.lfFaceName, face, LF_FACESIZE);
    }
    return CreateFontIndirectA(&font);
}

void UpdateWizardFont() {
    HFONT old = gSetup.dialogFont;
    gSetup.dialogFont = CreateWizardFont();
    HWND panels[] = {gSetup.headerPanel, gSetup.sidePanel, gSetup.buttonBar, gSetup.activeScreen};
    for (HWND panel : panels)
        if (panel) SetFontOnChildren(panel, gSetup.dialogFont);
    RedrawWindow(gSetup.frameDialog, 0, 0, RDW_INVALIDATE | RDW_ALLCHILDREN);
    DeleteObject(old);
}

static void StartFrame(HWND dialog) {
    const SetupInfoView& info = gSetup.setupInfo;
    gSetup.frameDialog = dialog;
    int x = 0, y = 0, w = info.wizardWidth, h = info.wizardHeight;
    if (info.flags & SIF_FULLSCREEN) {
        // Centred on the screen, but never past the main window's right or
        // bottom edge, nor above or left of its corner.
        RECT r = WizardRect(FRAME_POPUP_STYLE), main;
        GetWindowRect(gSetup.mainWindow, &main);
        w = r.right - r.left;
        h = r.bottom - r.top;
        x = gSetup.screenCentreX - w / 2;
        y = gSetup.screenCentreY - h / 2;
        int mw = main.right - main.left - w, mh = main.bottom - main.top - h;
        x = AtLeastZero(x < mw ? x : mw);
        y = AtLeastZero(y < mh ? y : mh);
    }
    SetWindowPos(dialog, 0, x, y, w, h, SWP_NOZORDER);
    gSetup.dialogFont = CreateWizardFont();
    HINSTANCE instance = gSetup.instance;
    gSetup.headerPanel = CreateDialogParamA(instance, MAKEINTRESOURCEA(PANEL_TEMPLATE), dialog, HeaderPanelProc, 0);
    gSetup.sidePanel = CreateDialogParamA(instance, MAKEINTRESOURCEA(PANEL_TEMPLATE), dialog, SidePanelProc, 0);
    gSetup.buttonBar = CreateDialogParamA(instance, MAKEINTRESOURCEA(FRAME_CHILD_TEMPLATE), dialog, ButtonBarProc, 0);
    // The window with the caption was activated while it was still hidden,
    // which leaves its caption drawn inactive: show it active. (In full
    // screen the main window takes the activation, the frame has the caption.)
    PostMessageA(info.flags & SIF_FULLSCREEN ? dialog : gSetup.mainWindow, WM_NCACTIVATE, 1, 0);
}

INT_PTR CALLBACK FrameDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        StartFrame(dialog);
        return TRUE;
    case WM_COMMAND:
        // Enter and Escape arrive here; the button bar acts on them.
        if (gSetup.buttonBar) PostMessageA(gSetup.buttonBar, WM_COMMAND, wParam, lParam);
        return FALSE;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_MINIMIZE) ShowWindow(gSetup.mainWindow, SW_MINIMIZE);
        if ((wParam & 0xFFF0) == SC_CLOSE && CloseLikeCancel()) {
            SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
            return TRUE;
        }
        return FALSE;
    case WM_NCDESTROY:
        DeleteObject(gSetup.dialogFont);
        gSetup.dialogFont = 0;
        return FALSE;
    }
    return RichTextNotify(dialog, message, wParam, lParam);
}

bool RegisterMainWindowClass() {
    WNDCLASSA wc;
    ZeroMemory(&wc, sizeof(wc));
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MainWindowProc;
    wc.hInstance = gSetup.instance;
    wc.hIcon = LoadIconA(gSetup.instance, MAKEINTRESOURCEA(800));
    wc.hCursor = LoadCursorA(0, IDC_ARROW);
    // The background is painted whole; the class never erases.
    wc.hbrBackground = (HBRUSH)GetStockObject(NULL_BRUSH);
    wc.lpszClassName = "RozeRoClass";
    return RegisterClassA(&wc) != 0;
}

bool CreateMainWindow() {
    const SetupInfoView& info = gSetup.setupInfo;
    int width = gSetup.screenWidth, height = gSetup.screenHeight;
    RECT r = {0, 0, width, height};
    DWORD style;
    int frameTemplate = FRAME_POPUP_TEMPLATE;
    if (!(info.flags & SIF_FULLSCREEN)) {
        // Centred; a screen smaller than the wizard shows its top-left part.
        style = WINDOWED_STYLE;
        r = WizardRect(style);
        OffsetRect(&r, AtLeastZero((width - (r.right - r.left)) / 2), AtLeastZero((height - (r.bottom - r.top)) / 2));
        frameTemplate = FRAME_CHILD_TEMPLATE;
    } else {
        style = (info.flags & SIF_FRAMED) ? FRAMED_STYLE : POPUP_STYLE;
        if (info.flags & SIF_MAXIMIZED) style |= WS_MAXIMIZE;
    }
    HWND window = CreateWindowExA(0, "RozeRoClass", LookupMessage(MSG_GROUP_GENERAL, 0), style, r.left, r.top, r.right - r.left,
                                  r.bottom - r.top, 0, 0, gSetup.instance, 0);
    if (!window) return false;
    gSetup.mainWindow = window;
    gSetup.screenCentreX = width / 2;
    gSetup.screenCentreY = height / 2;
    if (!CreateDialogParamA(gSetup.instance, MAKEINTRESOURCEA(frameTemplate), window, FrameDialogProc, 0)) {
        DestroyWindow(window);
        gSetup.mainWindow = 0;
        gSetup.frameDialog = 0;
        return false;
    }
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    return true;
}
