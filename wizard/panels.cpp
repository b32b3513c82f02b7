#include "wizard/panels.h"
#include "app/context.h"
#include "wizard/controls.h"
#include "wizard/drawing.h"
#include "wizard/navigation.h"
#include "wizard/tagged_text.h"

namespace {

enum Panel { PANEL_HEADER, PANEL_SIDE, PANEL_BAR };

// The header's and the side panel's image and separator come from the
// current screen's layout, the bar's separator from the setup information.
void PaintPanel(HWND panel, Panel which) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(panel, &ps);
    const ScreenLayoutView* l = gSetup.layout;
    RECT client, separator, image = {0, 0, 0, 0};
    GetClientRect(panel, &client);  // left and top are 0
    separator = client;
    const uint8_t* dib = 0;
    uint32_t size = 0, colour = gSetup.setupInfo.barColour;
    bool hasSeparator = false, framed = false;
    if (which == PANEL_BAR) {
        hasSeparator = gSetup.setupInfo.flags2 & SIF2_BAR_SEPARATOR;
        separator.bottom = 2;
    } else if (l) {
        bool side = which == PANEL_SIDE;
        uint32_t f = l->flags;
        hasSeparator = f & (side ? SLF_SIDE_SEPARATOR : SLF_HEADER_SEPARATOR);
        framed = f & (side ? SLF_SIDE_IMAGE_FRAMED : SLF_HEADER_IMAGE_FRAMED);
        colour = side ? l->sideBackground : l->headerBackground;
        if (side) separator.left = client.right - 2;
        else separator.top = client.bottom - 2;
        dib = ImageFromTable(ByteView{gSetup.images, gSetup.imagesSize}, side ? l->sideImage : l->headerImage, &size);
        if (dib) {
            int w = (int)GetU32(dib + 4), h = (int)GetU32(dib + 8), x = 0, y = 0;
            if (h < 0) h = -h;
            if (side && (f & SLF_SIDE_IMAGE_CENTRED)) {
                x = (client.right - w) / 2;
                y = (client.bottom - h) / 2;
            } else if (side) {
                if (w > client.right) w = client.right;
                if (h > client.bottom) h = client.bottom;
            } else {
                // A centred header image keeps the same margin at its side.
                if (f & SLF_HEADER_IMAGE_VCENTRED) {
                    y = (client.bottom - h) / 2;
                    if (y > 0) x = y;
                }
                if (f & SLF_HEADER_IMAGE_RIGHT) x = client.right - w - x;
            }
            SetRect(&image, x, y, x + w, y + h);
        }
    }
    if (dib || hasSeparator) DrawPanelImage(dc, dib, size, &image, hasSeparator ? &separator : 0, colour, dib && framed);
    EndPaint(panel, &ps);
}

// What the three panels share: painting, colours, and the rich text
// notifications for everything else.
INT_PTR PanelMessage(HWND panel, UINT message, WPARAM wParam, LPARAM lParam, Panel which) {
    const ScreenLayoutView* l = gSetup.layout;
    if (message == WM_PAINT && (which != PANEL_BAR || (gSetup.setupInfo.flags2 & SIF2_BAR_SEPARATOR))) {
        PaintPanel(panel, which);
        return TRUE;
    }
    if (IsColourMessage(message) == 1) {
        if (which == PANEL_BAR) return ColourControl(wParam, gSetup.setupInfo.barColour, COLOUR_NOT_SET, gSetup.barBrush);
        if (!l) return FALSE;
        if (which == PANEL_SIDE) return ColourControl(wParam, l->sideBackground, COLOUR_NOT_SET, gSetup.sideBrush);
        return ColourControl(wParam, l->headerBackground, l->headerTextColour, gSetup.headerBrush);
    }
    return RichTextNotify(panel, message, wParam, lParam);
}

// Posted to the bar when a screen starts; what is queued before it comes
// out of the queue first.
enum { MSG_CLICKS_FRESH = WM_APP + 2 };

// From the start of a screen until its MSG_CLICKS_FRESH comes back; the
// number tells it from the one of a screen that ended before it came.
bool gQueuedClicksStale;
WPARAM gScreenNumber;
// True while the bar hands a click on to the screen, whose checks may ask
// questions: the message loop of such a question takes no second click.
bool gClickInHand;

// A click is queued input: it can come after its button was disabled,
// after its screen had decided to go or had gone, or while the screen
// still handles the click before it (a double click). It then belongs to
// no screen that is shown, and is dropped.
bool ClickActs(int id) {
    HWND button = GetDlgItem(gSetup.buttonBar, id);
    if (gQueuedClicksStale || gClickInHand || (button && !IsWindowEnabled(button))) return false;
    // Without a screen only the installation before the finish screen
    // takes a click: Cancel stops it.
    if (!gSetup.screenDialog) return id == ID_CANCEL && (gSetup.installRunning || !gSetup.wizardCommand);
    return !gSetup.wizardCommand;
}

// The header and the side panel: hidden until a screen needs them.
INT_PTR HiddenPanelMessage(HWND panel, UINT message, WPARAM wParam, LPARAM lParam, Panel which) {
    if (message == WM_INITDIALOG) {
        ShowWindow(panel, SW_HIDE);
        return TRUE;
    }
    if (message == WM_NCDESTROY) {
        bool side = which == PANEL_SIDE;
        DropBrush(side ? &gSetup.sideBrush : &gSetup.headerBrush);
        *(side ? &gSetup.sidePanel : &gSetup.headerPanel) = 0;
        return FALSE;
    }
    return PanelMessage(panel, message, wParam, lParam, which);
}

}  // namespace

void ForgetQueuedClicks() {
    gQueuedClicksStale = PostMessageA(gSetup.buttonBar, MSG_CLICKS_FRESH, ++gScreenNumber, 0) != 0;
}

int IsColourMessage(UINT message) {
    unsigned i = message - WM_CTLCOLORMSGBOX;
    if (i > WM_CTLCOLORSTATIC - WM_CTLCOLORMSGBOX) return 0;
    if (message == WM_CTLCOLOREDIT) return 2;
    // Message boxes, buttons, dialogs and statics; not list boxes or scroll bars.
    return (0x59 >> i) & 1;
}

HBRUSH MakeBrush(uint32_t colour, int systemColour) {
    return CreateSolidBrush(colour == COLOUR_NOT_SET ? GetSysColor(systemColour) : colour);
}

void DropBrush(HBRUSH* brush) {
    if (*brush) DeleteObject(*brush);
    *brush = 0;
}

INT_PTR ColourControl(WPARAM dc, uint32_t background, uint32_t text, HBRUSH brush) {
    if (background == COLOUR_NOT_SET && text == COLOUR_NOT_SET) return FALSE;
    if (text != COLOUR_NOT_SET) SetTextColor((HDC)dc, text);
    if (background != COLOUR_NOT_SET) SetBkColor((HDC)dc, background);
    return (INT_PTR)brush;
}

INT_PTR CALLBACK HeaderPanelProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam) {
    return HiddenPanelMessage(panel, message, wParam, lParam, PANEL_HEADER);
}

INT_PTR CALLBACK SidePanelProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam) {
    return HiddenPanelMessage(panel, message, wParam, lParam, PANEL_SIDE);
}

INT_PTR CALLBACK ButtonBarProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam) {
    const SetupInfoView& info = gSetup.setupInfo;
    switch (message) {
    case WM_INITDIALOG: {
        // The frame stores the handle only when this returns; the texts
        // below need it now.
        gSetup.buttonBar = bar;
        gSetup.barBrush = MakeBrush(info.barColour, COLOR_BTNFACE);
        const uint8_t* records = ButtonBarControls(info);
        CreateControls(bar, records ? info.barControlCount : 0, records, info.barColour, COLOUR_NOT_SET);
        gSetup.nextButton = GetDlgItem(bar, ID_NEXT);
        gSetup.cancelButton = GetDlgItem(bar, ID_CANCEL);
        for (int i = 0; i < 3; i++) SetButtonText(1u << i, i);
        SetWindowPos(bar, 0, 0, info.wizardHeight - info.barHeight, info.wizardWidth, info.barHeight,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return TRUE;
    }
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        if (!ClickActs(id)) return TRUE;
        gClickInHand = true;
        // The screen may handle a button itself (ConsumeCommand).
        if (!gSetup.screenDialog || !SendMessageA(gSetup.screenDialog, WM_COMMAND, wParam, lParam)) {
            if (id == ID_NEXT || id == ID_BACK) gSetup.wizardCommand = id;
            else if (id == ID_CANCEL) CancelWizard();
        }
        gClickInHand = false;
        return TRUE;
    }
    case MSG_CLICKS_FRESH:
        if (wParam == gScreenNumber) gQueuedClicksStale = false;
        return TRUE;
    case WM_NCDESTROY:
        DropBrush(&gSetup.barBrush);
        gSetup.buttonBar = 0;
        return FALSE;
    }
    return PanelMessage(bar, message, wParam, lParam, PANEL_BAR);
}
