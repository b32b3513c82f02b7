// Drawing helpers of the wizard's windows: images, palettes, etched lines.
#pragma once
#include <windows.h>
#include <stdint.h>

// A packed DIB checked against its block, ready to be drawn.
struct DibView {
    const BITMAPINFO* info;
    const uint8_t* bits;       // behind the colour table
    int width, height;         // height counted in rows, whatever the row order
    int bitCount;
};

bool ViewDib(const uint8_t* dib, uint32_t size, DibView* out);
// Copies the DIB with its own colour table, stretched to cx x cy.
void DrawDib(HDC dc, const DibView& dib, int x, int y, int cx, int cy);

// Bits per pixel of the device (planes x bits).
int DisplayBits(HDC dc);
HPALETTE CreateImagePalette(HDC dc, const DibView& dib);
// On a display of 256 colours or fewer: selects and realizes the image's
// palette, or a halftone one; returns the palette to hand to ReleasePalette.
HPALETTE SelectImagePalette(HDC dc, const DibView* image, HPALETTE* old);
void ReleasePalette(HDC dc, HPALETTE created, HPALETTE old);

void FillSolidRect(HDC dc, int x, int y, int width, int height, COLORREF colour);
// A panel's image at imageRect's top-left corner, optionally in a sunken
// frame, and an etched separator: vertical when separator is 2 pixels wide.
// image (a packed DIB of `size` bytes) and separator may be null; colour is
// the panel's, COLOUR_NOT_SET for the system's.
void DrawPanelImage(HDC dc, const uint8_t* image, uint32_t size, const RECT* imageRect, const RECT* separator,
                    COLORREF colour, bool framed);
