#include "wizard/background.h"
#include "app/context.h"
#include "app/memory.h"
#include "wizard/drawing.h"

COLORREF GradientColour(int row, int height) {
    const SetupInfoView& info = gSetup.setupInfo;
    COLORREF colour = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        int from = (info.backgroundColour >> shift) & 0xFF, to = (info.gradientEndColour >> shift) & 0xFF;
        // A double holds row^2 * (to - from) exactly on any screen, and the
        // cast truncates toward zero.
        int v = height ? from + (int)((double)row * row * (to - from) / ((double)height * height)) : from;
        colour |= (COLORREF)(v & 0xFF) << shift;
    }
    return colour;
}

// The solid colour, and a gradient on a display of 256 colours or fewer
// (or on NT 4.0), are drawn in rows over the paint rectangle; any other
// gradient fills the whole client area in bands of 8 rows, each an ordered
// dither of the colours of the rows y, y + 8, ..., y + 56.
static void FillBackground(HDC dc, const RECT& paint, const RECT& client) {
    bool gradient = gSetup.setupInfo.flags & SIF_GRADIENT;
    int height = gradient ? client.bottom : 0;  // over 0 rows every row has the start colour
    bool rows = !gradient || DisplayBits(dc) <= 8 || gSetup.isWindowsNT4;
    struct {
        BITMAPINFOHEADER header;
        uint8_t bits[8 * 8 * 3];
    } pattern;
    ZeroBytes(&pattern, sizeof(pattern));
    pattern.header.biSize = sizeof(BITMAPINFOHEADER);
    pattern.header.biWidth = pattern.header.biHeight = 8;
    pattern.header.biPlanes = 1;
    pattern.header.biBitCount = 24;
    pattern.header.biSizeImage = sizeof(pattern.bits);
    RECT band = paint;
    int step = 1, y = paint.top, end = paint.bottom + 1;
    if (!rows) {
        step = 8;
        y = 0;
        end = height;
        band.left = client.left;
        band.right = client.right;
    }
    HBRUSH brush = 0;
    COLORREF last = 0;
    for (; y < end; y += step) {
        COLORREF c = GradientColour(y, height);
        if (!rows) {
            COLORREF colours[8];
            for (int k = 0; k < 8; k++) colours[k] = GradientColour(y + 8 * k < height ? y + 8 * k : height, height);
            for (int p = 0; p < 64; p++) {
                // The bottom row reads 0 3 1 4 2 5 3 6; each odd row is the
                // one below it mirrored (7 - d); every row pair adds 2.
                int row = p >> 3, d = ((p & 7) >> 1) + (p & 1) * 3;
                COLORREF pixel = colours[((row & 1 ? 7 - d : d) + (row & 6)) & 7];
                pattern.bits[3 * p] = GetBValue(pixel);
                pattern.bits[3 * p + 1] = GetGValue(pixel);
                pattern.bits[3 * p + 2] = GetRValue(pixel);
            }
            DeleteObject(brush);
            brush = CreateDIBPatternBrushPt(&pattern, DIB_RGB_COLORS);
        } else if (!brush || c != last) {
            // A new brush only where the colour changes.
            DeleteObject(brush);
            brush = CreateSolidBrush(c);
            last = c;
        }
        band.top = y;
        band.bottom = y + step;
        FillRect(dc, &band, brush);
    }
    DeleteObject(brush);
}

static void DrawBackgroundImage(HDC dc, const DibView& image, const RECT& client) {
    uint32_t flags = gSetup.setupInfo.flags;
    int w = image.width, h = image.height, cw = client.right, ch = client.bottom, x = 0, y = 0, oldMode = 0;
    bool tile = flags & SIF_TILE_IMAGE;
    if (tile) {
    } else if (flags & SIF_STRETCH_IMAGE) {
        // An image of the client's size is copied as it is.
        if (w != cw || h != ch) {
            oldMode = SetStretchBltMode(dc, HALFTONE);
            SetBrushOrgEx(dc, 0, 0, 0);
        }
        w = cw;
        h = ch;
    } else {
        if (flags & SIF_IMAGE_RIGHT) x = cw - w;
        else if (flags & SIF_IMAGE_HCENTER) x = (cw - w) / 2;
        if (flags & SIF_IMAGE_BOTTOM) y = ch - h;
        else if (flags & SIF_IMAGE_VCENTER) y = (ch - h) / 2;
    }
    // Tiles repeat to the right and bottom edges; the other modes draw once.
    for (int ty = y; ty == y || (tile && ty < ch); ty += h)
        for (int tx = x; tx == x || (tile && tx < cw); tx += w) DrawDib(dc, image, tx, ty, w, h);
    if (oldMode) SetStretchBltMode(dc, oldMode);
}

// The title with its shadow 4 pixels below (and, when left-aligned, to the
// right of) it.
static void DrawBackgroundTitle(HDC dc) {
    const char* title = (const char*)gSetup.backgroundTitle;
    const uint8_t* style = gSetup.titleStyle;
    int length = 0;
    while ((uint32_t)length < gSetup.backgroundTitleSize && title[length]) length++;
    if (length == 0 || gSetup.titleStyleSize < TS_SIZE) return;
    HFONT font = CreateFontIndirectA((const LOGFONTA*)(style + TS_FONT));
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    UINT format = DT_NOPREFIX | DT_NOCLIP | (GetU32(style + TS_ALIGNMENT) ? DT_RIGHT : 0);
    RECT r = {14, 14, gSetup.screenWidth - 14, gSetup.screenHeight - 14};
    for (int pass = 0; pass < 2; pass++) {
        SetTextColor(dc, GetU32(style + (pass ? TS_TEXT_COLOUR : TS_SHADOW_COLOUR)));
        DrawTextA(dc, title, length, &r, format);
        r.left = r.top = 10;
    }
    // Without the font (none made) this selects nothing.
    SelectObject(dc, oldFont);
    DeleteObject(font);
}

void PaintBackground(HWND window) {
    PAINTSTRUCT ps;
    RECT client;
    GetClientRect(window, &client);
    HDC dc = BeginPaint(window, &ps);
    const RECT& p = ps.rcPaint;
    DibView image;
    // The image block is a bitmap file: its 14-byte file header is skipped.
    bool hasImage = gSetup.backgroundImageSize > 14 &&
                    ViewDib(gSetup.backgroundImage + 14, gSetup.backgroundImageSize - 14, &image);
    HPALETTE old, palette = SelectImagePalette(dc, hasImage ? &image : 0, &old);
    // Composed off-screen so that repainting does not flicker; straight on
    // the window when memory is short.
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
    HDC target = memory && bitmap ? memory : dc;
    HGDIOBJ oldBitmap = SelectObject(target, bitmap);
    FillBackground(target, p, client);
    if (hasImage) DrawBackgroundImage(target, image, client);
    DrawBackgroundTitle(target);
    if (target == memory) {
        BitBlt(dc, p.left, p.top, p.right - p.left, p.bottom - p.top, memory, p.left, p.top, SRCCOPY);
        SelectObject(memory, oldBitmap);
    }
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleasePalette(dc, palette, old);
    EndPaint(window, &ps);
}
