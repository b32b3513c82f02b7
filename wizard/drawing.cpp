/*
 * Draws packed DIBs, solid rectangles and etched lines into a device context, with palettes for
 * displays of 256 colours or fewer. DrawPanelImage joins the parts: ViewDib checks the image and
 * fills a DibView, SelectImagePalette readies the colours, DrawDib copies the pixels, Etch adds
 * frame and separator, and ReleasePalette undoes the selection. A DibView only points into the
 * caller's image, which must outlive it.
 */
#include "wizard/drawing.h"
#include "app/memory.h"
#include "format/views.h"

bool ViewDib(const uint8_t* dib, uint32_t size, DibView* d) {
    uint32_t bitsOffset;
    if (!dib || !CheckDib(dib, size, &bitsOffset)) return false;
    int32_t height = (int32_t)GetU32(dib + 8);
    d->info = (const BITMAPINFO*)dib;
    d->bits = dib + bitsOffset;
    d->width = (int)GetU32(dib + 4);
    // A negative height marks rows stored from the top down. The sign stays in the header behind
    // info, where StretchDIBits reads it; here -480 becomes 480.
    d->height = height < 0 ? -height : height;
    d->bitCount = GetU16(dib + 14);
    return true;
}

void DrawDib(HDC dc, const DibView& d, int x, int y, int cx, int cy) {
    StretchDIBits(dc, x, y, cx, cy, 0, 0, d.width, d.height, d.bits, d.info, DIB_RGB_COLORS, SRCCOPY);
}

int DisplayBits(HDC dc) { return GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL); }

HPALETTE CreateImagePalette(HDC dc, const DibView& d) {
    if (d.bitCount != 8) return 0;
    struct {
        WORD version, count;
        PALETTEENTRY entries[256];
    } palette;
    ZeroBytes(&palette, sizeof(palette));
    palette.version = 0x300;
    palette.count = 256;
    const RGBQUAD* table = (const RGBQUAD*)((const uint8_t*)d.info + d.info->bmiHeader.biSize);
    // The pixels start where the colour table ends, so the distance is the number of entries: a
    // table of 64 bytes holds 16.
    int count = (int)((const RGBQUAD*)d.bits - table);
    // Entries past a short colour table stay black.
    for (int i = 0; i < 256; i++) {
        PALETTEENTRY& e = palette.entries[i];
        if (i < count) {
            e.peRed = table[i].rgbRed;
            e.peGreen = table[i].rgbGreen;
            e.peBlue = table[i].rgbBlue;
        }
        e.peFlags = (i < 10 || i > 245) ? PC_NOCOLLAPSE : 0;
    }
    // On a palette device the twenty static colours stay the system's.
    if (DisplayBits(dc) == 8 && (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE)) {
        GetSystemPaletteEntries(dc, 0, 10, palette.entries);
        GetSystemPaletteEntries(dc, 246, 10, palette.entries + 246);
    }
    return CreatePalette((const LOGPALETTE*)&palette);
}

HPALETTE SelectImagePalette(HDC dc, const DibView* image, HPALETTE* old) {
    *old = 0;
    // Deeper displays need no palette, and the 0 returned makes ReleasePalette do nothing.
    if (DisplayBits(dc) > 8) return 0;
    HPALETTE palette = image ? CreateImagePalette(dc, *image) : 0;
    if (!palette) palette = CreateHalftonePalette(dc);
    if (palette) {
        *old = SelectPalette(dc, palette, FALSE);
        RealizePalette(dc);
    }
    return palette;
}

void ReleasePalette(HDC dc, HPALETTE created, HPALETTE old) {
    if (!created) return;
    // A palette cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectPalette(dc, old, TRUE);
    DeleteObject(created);
}

void FillSolidRect(HDC dc, int x, int y, int width, int height, COLORREF colour) {
    RECT r = {x, y, x + width, y + height};
    // ETO_OPAQUE fills with the background colour, so no brush is needed; the context keeps that
    // colour afterwards.
    SetBkColor(dc, colour);
    ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &r, "", 0, 0);
}

// A dark line along the top (or left) edge, `shorten` pixels short of the
// end, and a light one along the bottom (or right) edge.
static void Etch(HDC dc, const RECT& r, bool vertical, int shorten, COLORREF dark, COLORREF light) {
    int w = vertical ? 1 : r.right - r.left, h = vertical ? r.bottom - r.top : 1;
    FillSolidRect(dc, r.left, r.top, w - (vertical ? 0 : shorten), h - (vertical ? shorten : 0), dark);
    FillSolidRect(dc, vertical ? r.right - 1 : r.left, vertical ? r.top : r.bottom - 1, w, h, light);
}

void DrawPanelImage(HDC dc, const uint8_t* image, uint32_t size, const RECT* imageRect, const RECT* separator,
                    COLORREF colour, bool framed) {
    // Halves each channel. The mask clears the bits shifted in from the channel above: 0xC08141
    // becomes 0x6040A0, then 0x604020.
    COLORREF dark = (colour >> 1) & 0x7F7F7F, light = 0xFFFFFF;
    if (colour == COLOUR_NOT_SET) {
        dark = GetSysColor(COLOR_BTNSHADOW);
        light = GetSysColor(COLOR_BTNHIGHLIGHT);
    }
    HPALETTE palette = 0, old = 0;
    DibView d;
    if (ViewDib(image, size, &d)) {
        if (d.bitCount <= 8) palette = SelectImagePalette(dc, &d, &old);
        DrawDib(dc, d, imageRect->left, imageRect->top, d.width, d.height);
        if (framed) {
            Etch(dc, *imageRect, false, 1, dark, light);
            Etch(dc, *imageRect, true, 1, dark, light);
        }
    }
    // A separator 2 pixels wide becomes a dark and a light column, one 2 pixels high a dark and a
    // light row.
    if (separator) Etch(dc, *separator, separator->right - separator->left == 2, 0, dark, light);
    ReleasePalette(dc, palette, old);
}
