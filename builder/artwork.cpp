// The default look's pictures, drawn here rather than taken from anywhere.
// Every pixel is a position t on one colour ramp from deep blue to the
// matte, so a picture never has more than 256 colours and becomes an
// 8-bit DIB whose palette is the ramp itself: smooth on any display, also
// on a 256-colour one.
#include <algorithm>
#include <cmath>

#include "builder/image.h"
#include "builder/look.h"

namespace setupkit {

namespace {

struct Stop {
    double t;
    uint32_t rgb;  // 0xRRGGBB
};

// Colour of ramp position t (0..1); the last stop is the matte.
void RampColour(double t, uint32_t matteRgb, uint8_t* out) {
    const Stop stops[] = {{0.0, 0x0B1F45}, {0.40, 0x1C4F9C}, {0.70, 0x3E86D6}, {0.88, 0xA7CBF2}, {1.0, matteRgb}};
    t = std::round(std::clamp(t, 0.0, 1.0) * 255) / 255;
    size_t i = 1;
    while (i < 4 && t > stops[i].t) i++;
    double f = (t - stops[i - 1].t) / (stops[i].t - stops[i - 1].t);
    for (int c = 0; c < 3; c++) {
        int shift = 16 - 8 * c;
        double a = (stops[i - 1].rgb >> shift) & 0xFF, b = (stops[i].rgb >> shift) & 0xFF;
        out[c] = (uint8_t)std::lround(a + (b - a) * f);
    }
    out[3] = 255;
}

// Signed distance from (x, y) to a box, negative inside.
double BoxDistance(double x, double y, double x0, double y0, double x1, double y1, double radius = 0) {
    double dx = std::max(x0 + radius - x, x - x1 + radius), dy = std::max(y0 + radius - y, y - y1 + radius);
    double outside = std::hypot(std::max(dx, 0.0), std::max(dy, 0.0));
    return outside + std::min(std::max(dx, dy), 0.0) - radius;
}

// Signed distance to a triangle pointing down, near enough for edges a pixel wide.
double ArrowHeadDistance(double x, double y, double left, double right, double top, double tip) {
    double cx = (left + right) / 2, half = (right - left) / 2, height = tip - top;
    double len = std::hypot(half, height);
    double side = (std::abs(x - cx) * height + (y - top) * half - half * height) / len;
    return std::max(top - y, side);
}

// Coverage of the emblem (an arrow going down into a tray) drawn in the
// square (gx, gy, size): 1 inside, 0 outside, smooth over a pixel.
double EmblemCoverage(double x, double y, double gx, double gy, double size) {
    double u = (x - gx) / size, v = (y - gy) / size;
    double d = std::min({BoxDistance(u, v, 0.43, 0.10, 0.57, 0.48), ArrowHeadDistance(u, v, 0.25, 0.75, 0.44, 0.68),
                         BoxDistance(u, v, 0.14, 0.60, 0.25, 0.86, 0.02), BoxDistance(u, v, 0.75, 0.60, 0.86, 0.86, 0.02),
                         BoxDistance(u, v, 0.14, 0.76, 0.86, 0.86, 0.02)});
    return std::clamp(0.5 - d * size, 0.0, 1.0);
}

double RingCoverage(double d, double radius, double width) { return std::clamp(width / 2 + 0.5 - std::abs(d - radius), 0.0, 1.0); }

uint32_t Rgb(uint32_t colorref) { return (colorref & 0xFF) << 16 | (colorref & 0xFF00) | (colorref >> 16 & 0xFF); }

}  // namespace

Bytes DefaultSideImage(int32_t w, int32_t h) {
    Image img(w, h);
    double emblem = std::min(w * 0.42, 72.0);
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) {
            double px = x + 0.5, py = y + 0.5, fy = py / h, fx = px / w;
            // Light from the top left, deepening towards the bottom right.
            double t = 0.44 - 0.30 * (0.75 * fy + 0.25 * fx);
            double gx = px - 0.32 * w, gy = py - 0.24 * h;
            t += 0.20 * std::exp(-(gx * gx + gy * gy) / (2 * 0.30 * w * 0.30 * w));
            // Arcs around a point beyond the bottom right corner.
            double d = std::hypot(px - 1.08 * w, py - 1.02 * h);
            for (int k = 0; k < 7; k++) t += (0.10 - 0.012 * k) * RingCoverage(d, 0.34 * w + k * 0.24 * w, 1.3);
            double glow = std::hypot(px + 0.15 * w, py - 1.12 * h);
            t += 0.05 * std::clamp((0.95 * w - glow) / 6, 0.0, 1.0);
            double cover = EmblemCoverage(px, py, (w - emblem) / 2, 0.20 * h - emblem / 2 + 24, emblem);
            t += (0.985 - t) * cover;
            RampColour(t, 0xFFFFFF, img.At(x, y));
        }
    return EncodeDib(img, 0xFFFFFF);
}

Bytes DefaultHeaderImage(int32_t size, uint32_t matte) {
    Image img(size, size);
    uint32_t matteRgb = Rgb(matte);
    double inset = size / 24.0, radius = size / 6.0, s = size;
    for (int32_t y = 0; y < size; y++)
        for (int32_t x = 0; x < size; x++) {
            double px = x + 0.5, py = y + 0.5;
            double edge = BoxDistance(px, py, inset, inset, s - inset, s - inset, radius);
            double inside = std::clamp(0.5 - edge, 0.0, 1.0);
            double tile = 0.66 - 0.36 * (py / s) + 0.06 * std::clamp(1 - std::abs(edge + 2.5) / 1.5, 0.0, 1.0);
            double cover = EmblemCoverage(px, py, s * 0.18, s * 0.16, s * 0.64);
            tile += (1.0 - tile) * cover;
            RampColour(1.0 + (tile - 1.0) * inside, matteRgb, img.At(x, y));
        }
    return EncodeDib(img, matte);
}

}  // namespace setupkit
