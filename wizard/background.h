// The full-screen background behind the wizard: colour or gradient, image
// and title.
#pragma once
#include <windows.h>

// Answers WM_PAINT of the full-screen main window.
void PaintBackground(HWND window);
// Colour of row r of a gradient over `height` rows: each channel moves from
// the start colour to the end colour with the square of r / height.
COLORREF GradientColour(int row, int height);
