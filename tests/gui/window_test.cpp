// The windows themselves, read from the screen: the full-screen gradient,
// the panels' pictures where the layout puts them, and one setup running
// once.
#include <gtest/gtest.h>

#include "builder/image.h"
#include "builder/look.h"
#include "tests/gui/driver.h"

using namespace setupkit;

namespace {

// The channels of a COLORREF as the package stores them: red, green, blue.
int Channel(uint32_t colorref, int c) { return (int)(colorref >> (8 * c)) & 0xFF; }

// Row r of a gradient of height h: each channel moves with the square of r.
uint32_t GradientRgb(uint32_t from, uint32_t to, int64_t r, int64_t h) {
    uint32_t rgb = 0;
    for (int c = 0; c < 3; c++) {
        int64_t v0 = Channel(from, c), v1 = Channel(to, c);
        rgb = rgb << 8 | (uint32_t)((v0 + r * r * (v1 - v0) / (h * h)) & 0xFF);
    }
    return rgb;
}

// The 8x8 pattern that dithers eight rows of a band, bottom row first.
const int kDither[8][8] = {
    {0, 3, 1, 4, 2, 5, 3, 6}, {7, 4, 6, 3, 5, 2, 4, 1}, {2, 5, 3, 6, 4, 7, 5, 0}, {1, 6, 0, 5, 7, 4, 6, 3},
    {4, 7, 5, 0, 6, 1, 7, 2}, {3, 0, 2, 7, 1, 6, 0, 5}, {6, 1, 7, 2, 0, 3, 1, 4}, {5, 2, 4, 1, 3, 0, 2, 7},
};

// Compares a picture with the screen at (x, y); the first difference, or "".
std::string Differs(const Capture& screen, const Image& img, int x, int y) {
    for (int32_t j = 0; j < img.height; j++)
        for (int32_t i = 0; i < img.width; i++) {
            const uint8_t* p = img.At(i, j);
            uint32_t want = (uint32_t)p[0] << 16 | p[1] << 8 | p[2], got = screen.At(x + i, y + j);
            if (want != got) {
                char buf[96];
                snprintf(buf, sizeof buf, "pixel (%d, %d): %06X on the screen, %06X in the picture", i, j, got, want);
                return buf;
            }
        }
    return "";
}

Image PictureOf(const Look& look, uint32_t number) { return DecodeImage(BmpFile(look.images.at(number - 1))); }

}  // namespace

TEST(Window, FullScreenGradientFollowsTheSquareOfTheRow) {
    GuiTemp temp;
    PackageSpec spec = SmallPackage("Deep", temp.path / "Deep", {SCREEN_WELCOME});
    spec.flags |= SIF_FULLSCREEN | SIF_GRADIENT;
    spec.backgroundColour = 0x00804020;   // red 0x20, green 0x40, blue 0x80 at the top
    spec.gradientEndColour = 0x00FFE0C0;  // to red 0xC0, green 0xE0, blue 0xFF at the bottom
    SetupRun run(WriteSetup(spec, temp.path / "deep.exe"));
    HWND main = run.Main();
    ASSERT_TRUE(main);
    ASSERT_TRUE(run.WaitForScreen("Welcome to the Deep Setup Wizard"));
    RECT client;
    GetClientRect(main, &client);
    POINT origin = {0, 0};
    ClientToScreen(main, &origin);
    const int64_t h = client.bottom;
    ASSERT_GT(h, 400);
    // A strip down the left edge, beside the wizard in the middle.
    RECT strip = {origin.x, origin.y, origin.x + 16, origin.y + client.bottom};
    Capture c;
    ASSERT_TRUE(WaitFor([&] {
        c = CaptureScreen(strip);
        return c.At(origin.x, origin.y) == GradientRgb(spec.backgroundColour, spec.gradientEndColour, 0, h);
    })) << "top left shows " << std::hex << c.At(origin.x, origin.y);
    int wrong = 0;
    std::string first;
    for (int r = 0; r < h; r++)
        for (int x = 0; x < 16; x++) {
            int band = r & ~7, k = kDither[7 - (r & 7)][x & 7];
            uint32_t want = GradientRgb(spec.backgroundColour, spec.gradientEndColour, std::min<int64_t>(h, band + 8 * k), h);
            uint32_t got = c.At(origin.x + x, origin.y + r);
            if (got != want && !wrong++) {
                char buf[96];
                snprintf(buf, sizeof buf, "row %d column %d: %06X, not %06X", r, x, got, want);
                first = buf;
            }
        }
    EXPECT_EQ(wrong, 0) << first;
    // Slow at the top, fast at the bottom.
    auto blue = [&](int r) { return (int)(c.At(origin.x, origin.y + r) & 0xFF); };
    EXPECT_LT(blue((int)h / 2) - blue(0), blue((int)h - 1) - blue((int)h / 2));
}

TEST(Window, PanelsShowTheirPicturesWhereTheLayoutPutsThem) {
    GuiTemp temp;
    PackageSpec spec = SmallPackage("Pics", temp.path / "Pics", {SCREEN_WELCOME, SCREEN_LICENSE});
    Look look = ResolveLook(spec);
    const ScreenLayoutSpec& welcome = *look.layouts[SCREEN_WELCOME];
    const ScreenLayoutSpec& licence = *look.layouts[SCREEN_LICENSE];
    SetupRun run(WriteSetup(spec, temp.path / "pics.exe"));
    HWND main = run.Main();
    ASSERT_TRUE(main);
    POINT o = {0, 0};
    ClientToScreen(main, &o);
    RECT wizard = {o.x, o.y, o.x + spec.wizardWidth, o.y + spec.wizardHeight};

    ASSERT_TRUE(run.WaitForScreen("Welcome to the Pics Setup Wizard"));
    Image side = PictureOf(look, welcome.sideImage);
    EXPECT_EQ(side.width, welcome.sideWidth);
    std::string why;
    EXPECT_TRUE(WaitFor([&] { return (why = Differs(CaptureScreen(wizard), side, o.x, o.y)).empty(); })) << why;

    run.Click(ID_NEXT);
    ASSERT_TRUE(run.WaitForScreen("License Agreement"));
    // Centred in the header's height, as far from the right edge as from the top.
    Image emblem = PictureOf(look, licence.headerImage);
    int y = (licence.headerHeight - emblem.height) / 2, x = spec.wizardWidth - emblem.width - y;
    EXPECT_TRUE(WaitFor([&] { return (why = Differs(CaptureScreen(wizard), emblem, o.x + x, o.y + y)).empty(); })) << why;
    // The etched line closes the header: dark above light.
    Capture c = CaptureScreen(wizard);
    EXPECT_NE(c.At(o.x + 100, o.y + licence.headerHeight - 2), c.At(o.x + 100, o.y + licence.headerHeight - 1));
}

TEST(Window, SecondStartOfTheSameSetupBringsTheFirstForward) {
    GuiTemp temp;
    fs::path exe = WriteSetup(SmallPackage("Once", temp.path / "Once"), temp.path / "once.exe");
    SetupRun first(exe);
    HWND main = first.Main();
    ASSERT_TRUE(main);
    ShowWindow(main, SW_MINIMIZE);
    ASSERT_TRUE(WaitFor([&] { return IsIconic(main); }));

    SetupRun second(exe);
    EXPECT_EQ(second.WaitExit(), 0u);
    EXPECT_TRUE(WaitFor([&] { return !IsIconic(main); })) << "the first one is shown again";
    EXPECT_TRUE(IsWindow(main));

    // A copy elsewhere is another setup: it runs beside the first.
    fs::copy_file(exe, temp.path / "twin.exe");
    SetupRun other(temp.path / "twin.exe");
    EXPECT_TRUE(other.Main());
    EXPECT_NE(other.Main(), main);
}
