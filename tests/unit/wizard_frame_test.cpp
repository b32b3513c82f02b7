// The main window, the frame dialog and the full-screen background on real
// windows, checked by their geometry and by the pixels they paint; the
// panels' drawing helper on a memory bitmap. The window cases need a
// display (Xvfb).
#include <gtest/gtest.h>
#include "app/context.h"
#include "app/memory.h"
#include "app/startup.h"
#include "package/loader.h"
#include "package/messages.h"
#include "tests/unit/gui_support.h"
#include "tests/unit/package_fixture.h"
#include "wizard/drawing.h"
#include "wizard/main_window.h"
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace setupkit;

namespace {

const char kCaption[] = "Frame Test Setup";

// A 32-bit top-down bitmap selected into a memory DC.
struct Canvas {
    int width, height;
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    // Owned by the bitmap and valid as long as it is. At 32 bits a pixel the rows have no padding,
    // so pixel (x, y) is at y * width + x.
    uint32_t* pixels = nullptr;
    Canvas(int w, int h) : width(w), height(h), dc(CreateCompatibleDC(0)) {
        BITMAPINFO bi = {};
        // The negative height makes the bitmap top-down, which the indexing in At relies on; with
        // a positive one, row 0 would be the bottom row.
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB};
        bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, (void**)&pixels, 0, 0);
        old = SelectObject(dc, bitmap);
    }
    // The old bitmap goes back first, because a bitmap should not be deleted while it is selected
    // into a DC.
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // The bitmap keeps a pixel as 0x00RRGGBB, a COLORREF is 0x00BBGGRR, so red and blue change
    // places: the pixel 0x00FF0000 comes back as 0x000000FF, RGB(255, 0, 0). The unused top byte
    // is dropped, so it cannot spoil a comparison.
    COLORREF At(int x, int y) const {
        uint32_t v = pixels[y * width + x];
        return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
    void Fill(COLORREF c) {
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) SetPixelV(dc, x, y, c);
    }
    int Count(COLORREF c) const {
        int n = 0;
        for (int i = 0; i < width * height; i++) n += At(i % width, i / width) == c;
        return n;
    }
    // Smallest rectangle holding every pixel of the colour; empty when none.
    RECT Bounds(COLORREF c) const {
        // Starts inside out, so that the first hit sets all four sides and a colour that is not
        // there leaves left greater than right. The right and bottom sides are exclusive: a single
        // pixel at (5, 7) gives {5, 7, 6, 8}.
        RECT r = {width, height, 0, 0};
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                if (At(x, y) == c) {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        return r;
    }
};

// A packed DIB, bottom-up, 24 bits or (with a palette) 8 bits a pixel;
// pixel(x, y) counts y from the top.
Bytes MakeDib(int w, int h, std::function<COLORREF(int, int)> pixel, const std::vector<COLORREF>& palette = {}) {
    int bits = palette.empty() ? 24 : 8;
    // Rows are padded to a multiple of 4 bytes: 3 pixels of 8 bits take 4 bytes, 20 pixels of 24
    // bits take 60.
    int stride = ((w * bits + 31) / 32) * 4;
    Bytes dib(40 + palette.size() * 4 + (size_t)stride * h);
    BITMAPINFOHEADER header = {sizeof(BITMAPINFOHEADER), w, h, 1, (WORD)bits, BI_RGB};
    // Zero for a 24-bit image, which has no colour table; otherwise it tells where the table ends
    // and the pixels begin.
    header.biClrUsed = (DWORD)palette.size();
    memcpy(dib.data(), &header, sizeof(header));
    uint8_t* p = dib.data() + 40;
    // Table entries are blue, green, red and a reserved byte, which stays zero. After the loop p
    // stands at the first pixel.
    for (COLORREF c : palette) {
        p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
        p += 4;
    }
    for (int y = 0; y < h; y++) {
        // The rows are stored from the bottom up, so y = 0 is written as the last row of the data.
        uint8_t* row = p + (size_t)(h - 1 - y) * stride;
        for (int x = 0; x < w; x++) {
            COLORREF c = pixel(x, y);
            // With a palette the callback's result is an index into it, not a colour, although its
            // type is COLORREF.
            if (bits == 8) {
                row[x] = (uint8_t)c;  // the palette index
            } else {
                row[3 * x] = GetBValue(c), row[3 * x + 1] = GetGValue(c), row[3 * x + 2] = GetRValue(c);
            }
        }
    }
    return dib;
}

// The background block: a bitmap file, 14-byte header first.
Bytes BitmapFile(const Bytes& dib) {
    Bytes file(14, 0);
    file[0] = 'B', file[1] = 'M';
    // The offset of the pixels counts the two headers and no colour table, so it fits 24-bit
    // images, the kind the callers here pass.
    uint32_t size = (uint32_t)(14 + dib.size()), bits = 14 + 40;
    // Copied with memcpy because the field lies at offset 2, where a 32-bit store would not be
    // aligned.
    memcpy(&file[2], &size, 4);
    memcpy(&file[10], &bits, 4);
    file.insert(file.end(), dib.begin(), dib.end());
    return file;
}

// One colour channel of gradient row r over h rows, from its definition.
int Channel(int from, int to, int r, int h) { return from + (int)((int64_t)r * r * (to - from) / ((int64_t)h * h)); }
// The change grows with the square of the row and is cut towards zero. Red going from 200 to 10
// has made a quarter of its way at half the height: -190 / 4 is cut to -47, which gives 153. Row h
// itself gives exactly the end colour.
COLORREF Gradient(COLORREF from, COLORREF to, int r, int h) {
    return RGB(Channel(GetRValue(from), GetRValue(to), r, h), Channel(GetGValue(from), GetGValue(to), r, h),
               Channel(GetBValue(from), GetBValue(to), r, h));
}
// The ordered dither of a band, by rows of the pattern bitmap, bottom first.
const int kDither[8][8] = {
    {0, 3, 1, 4, 2, 5, 3, 6}, {7, 4, 6, 3, 5, 2, 4, 1}, {2, 5, 3, 6, 4, 7, 5, 0}, {1, 6, 0, 5, 7, 4, 6, 3},
    {4, 7, 5, 0, 6, 1, 7, 2}, {3, 0, 2, 7, 1, 6, 0, 5}, {6, 1, 7, 2, 0, 3, 1, 4}, {5, 2, 4, 1, 3, 0, 2, 7},
};

// Runs the real window code on packages built for each case. The windows, the font and the loaded
// package hang on the global gSetup, so a case starts with Open, which closes what the last one
// left, resets the context, loads the new package and creates the windows. A test may then change
// gSetup and look at the result, through Background for the pixels.
class WizardFrame : public testing::Test {
protected:
    void SetUp() override {
        if (!HaveDisplay()) GTEST_SKIP() << "no display: the main window's tests need one (run them under Xvfb)";
        // Comes first, because the class below is unregistered under the instance handle that
        // Fresh puts into the context.
        Fresh();
        // Another test may have registered the class with a procedure of its own.
        UnregisterClassA("RozeRoClass", gSetup.instance);
        ASSERT_TRUE(RegisterMainWindowClass());
    }
    // A new process's context, for each case of a table.
    void Fresh(int screenWidth = GetSystemMetrics(SM_CXSCREEN), int screenHeight = GetSystemMetrics(SM_CYSCREEN)) {
        // Close finds the windows through gSetup, so it has to run before the context is reset;
        // after it the handles would be lost and the windows would stay.
        Close();
        ResetContext();
        gSetup.instance = GetModuleHandleA(0);
        // The size is what the setup is told, not what the display has, so a case can play a 400 x
        // 300 screen on a larger one.
        gSetup.screenWidth = screenWidth;
        gSetup.screenHeight = screenHeight;
    }
    void TearDown() override {
        Close();
        ResetContext();
    }
    void Close() {
        // The frame needs no call of its own: as a child or as an owned window it is destroyed
        // with the main window.
        if (gSetup.mainWindow) DestroyWindow(gSetup.mainWindow);
        gSetup.mainWindow = gSetup.frameDialog = 0;
        // Destroying the main window posts WM_QUIT. The queue is emptied here so that neither it
        // nor other leftovers reach the next case.
        MSG msg;
        while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }

    static PackageSpec Spec(uint32_t flags, int width = 490, int height = 348) {
        PackageSpec spec = DefaultPackage("Frame");
        spec.threads = 1;
        spec.flags = flags;
        spec.wizardWidth = width;
        spec.wizardHeight = height;
        // The caption is a message of the package's language, which is where the main window's
        // title comes from.
        SetMessage(spec.languages[0], MSG_GROUP_GENERAL, 0, kCaption);
        return spec;
    }

    // Loads the package and creates the windows.
    void Open(const PackageSpec& spec, int screenWidth = GetSystemMetrics(SM_CXSCREEN),
              int screenHeight = GetSystemMetrics(SM_CYSCREEN)) {
        Fresh(screenWidth, screenHeight);
        // Held in a member so that the setup file outlives this call; the file of the case before
        // is released when the new one takes its place.
        file_ = UseSetupFile(SetupBytes(spec));
        ASSERT_TRUE(LoadPackage());
        ASSERT_TRUE(CreateMainWindow());
        ASSERT_TRUE(gSetup.mainWindow && gSetup.frameDialog);
    }

    // The full-screen background alone: the frame hidden, painted anew.
    std::unique_ptr<Canvas> Background() {
        // The frame lies over the middle of the main window and would otherwise cover part of the
        // background.
        ShowWindow(gSetup.frameDialog, SW_HIDE);
        // RDW_UPDATENOW has the window painted before the call returns, so the copy below reads
        // finished pixels. It also means that a change a test makes in gSetup after Open takes
        // effect here.
        RedrawWindow(gSetup.mainWindow, 0, 0, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        RECT client;
        GetClientRect(gSetup.mainWindow, &client);
        auto canvas = std::make_unique<Canvas>(client.right, client.bottom);
        HDC dc = GetDC(gSetup.mainWindow);
        BitBlt(canvas->dc, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
        ReleaseDC(gSetup.mainWindow, dc);
        return canvas;
    }

    std::unique_ptr<TempFile> file_;
};

// Opens the wizard in a window on pretended screens of several sizes and checks the place of the
// client area, how the frame fills it, the window's style and caption, and that font and panels
// were made.
TEST_F(WizardFrame, WindowedModeIsCentredAroundTheWizard) {
    struct Case {
        int screenW, screenH, width, height;
    };
    const Case cases[] = {
        {1024, 768, 490, 348},
        {1024, 768, 601, 411},  // odd sizes
        {400, 300, 490, 348},   // the screen is smaller: the client area starts at its corner
        {1024, 300, 490, 348},  // only the height does not fit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screenW << "x" << c.screenH << " wizard " << c.width << "x" << c.height);
        Open(Spec(0, c.width, c.height), c.screenW, c.screenH);
        HWND main = gSetup.mainWindow;
        RECT window, client, frame;
        GetWindowRect(main, &window);
        GetClientRect(main, &client);
        EXPECT_EQ(client.right, c.width);
        EXPECT_EQ(client.bottom, c.height);
        // The client area starts half the room beside the whole window in,
        // or at the screen's corner when there is none; the frame then lies
        // partly off the screen.
        POINT origin = {0, 0};
        // Turns the client corner into screen coordinates, the ones GetWindowRect uses for the
        // frame below.
        ClientToScreen(main, &origin);
        int outerW = window.right - window.left, outerH = window.bottom - window.top;
        // With a window 496 pixels wide on a screen of 1024 the client area starts at 264. On a
        // screen of 400 the difference is negative, and the maximum makes it 0. Half the room is
        // measured with the whole window but applied to the client area, so borders and caption
        // lie outside that point.
        EXPECT_EQ(origin.x, std::max(0, (c.screenW - outerW) / 2));
        EXPECT_EQ(origin.y, std::max(0, (c.screenH - outerH) / 2));
        EXPECT_GT(outerH, c.height);  // a caption
        // The frame fills the client area.
        GetWindowRect(gSetup.frameDialog, &frame);
        EXPECT_EQ(Describe(frame), Describe(RECT{origin.x, origin.y, origin.x + c.width, origin.y + c.height}));
        EXPECT_EQ(GetParent(gSetup.frameDialog), main);
        LONG style = GetWindowLongA(main, GWL_STYLE);
        // The mask also names the two styles that must be missing: the window can be neither
        // maximised nor resized by its border.
        EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME),
                  WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
        char caption[64];
        GetWindowTextA(main, caption, sizeof(caption));
        EXPECT_STREQ(caption, kCaption);
        EXPECT_TRUE(IsWindowVisible(main));
        EXPECT_TRUE(gSetup.dialogFont);
        EXPECT_TRUE(gSetup.headerPanel && gSetup.sidePanel && gSetup.buttonBar);
        EXPECT_EQ(GetParent(gSetup.buttonBar), gSetup.frameDialog);
    }
    ASSERT_TRUE(gSetup.mainWindow);
    EXPECT_TRUE(GetClassLongPtrA(gSetup.mainWindow, GCLP_HICON));  // icon 800
    EXPECT_EQ(GetClassLongPtrA(gSetup.mainWindow, GCL_STYLE), CS_HREDRAW | CS_VREDRAW);
    // With the null brush the system does not erase the background, so what shows in the client
    // area has to come from the window's own painting.
    EXPECT_EQ((HGDIOBJ)GetClassLongPtrA(gSetup.mainWindow, GCLP_HBRBACKGROUND), GetStockObject(NULL_BRUSH));
}

// The caption of the window the user sees as the wizard, as drawn.
std::vector<COLORREF> Caption(HWND w) {
    RECT r;
    GetWindowRect(w, &r);
    Canvas canvas(r.right - r.left, 12);
    // GetWindowDC starts at the corner of the whole window, caption included; GetDC would start
    // below the caption. Twelve rows from there are enough to tell the active look from the
    // inactive one.
    HDC dc = GetWindowDC(w);
    BitBlt(canvas.dc, 0, 0, canvas.width, canvas.height, dc, 0, 0, SRCCOPY);
    ReleaseDC(w, dc);
    // A copy of the pixels, because the canvas and its bitmap end with this function.
    return std::vector<COLORREF>(canvas.pixels, canvas.pixels + canvas.width * canvas.height);
}

// Takes a picture of the caption after the start, then makes it draw its inactive and its active
// look, and expects the first picture to equal the active one.
TEST_F(WizardFrame, CaptionLooksActiveAfterTheStart) {
    for (uint32_t flags : {0u, (uint32_t)SIF_FULLSCREEN}) {
        SCOPED_TRACE(flags ? "full screen: the frame's caption" : "windowed: the main window's caption");
        Open(Spec(flags));
        // In full screen without SIF_FRAMED the main window is a bare popup, and the frame carries
        // the caption.
        HWND captioned = flags ? gSetup.frameDialog : gSetup.mainWindow;
        MSG msg;
        while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        std::vector<COLORREF> started = Caption(captioned);
        // WM_NCACTIVATE redraws the caption in the look asked for without moving the activation
        // itself.
        SendMessageA(captioned, WM_NCACTIVATE, FALSE, 0);
        std::vector<COLORREF> inactive = Caption(captioned);
        SendMessageA(captioned, WM_NCACTIVATE, TRUE, 0);
        // Needed beside the next check: if both looks came out the same, that one would pass
        // whatever the caption showed at the start.
        EXPECT_TRUE(started != inactive) << "the caption looks inactive";
        EXPECT_TRUE(started == Caption(captioned)) << "the caption looks inactive";
    }
}

TEST_F(WizardFrame, FullScreenFrameIsCentredAndNeverOffTheWindow) {
    struct Case {
        uint32_t flags;
        int width, height;
    };
    const Case cases[] = {
        {SIF_FULLSCREEN, 490, 348},
        {SIF_FULLSCREEN | SIF_FRAMED, 490, 348},
        {SIF_FULLSCREEN, 2000, 1500},  // bigger than the screen: at the corner, not at negative places
    };
    // The real size of the display, as SetUp put it into the context; Open passes the same size
    // again in each case.
    int W = gSetup.screenWidth, H = gSetup.screenHeight;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << std::dec << " " << c.width << "x" << c.height);
        Open(Spec(c.flags, c.width, c.height));
        RECT window, frame, client;
        GetWindowRect(gSetup.mainWindow, &window);
        EXPECT_EQ(Describe(window), Describe(RECT{0, 0, W, H}));
        LONG style = GetWindowLongA(gSetup.mainWindow, GWL_STYLE);
        // SIF_FRAMED swaps the popup style for a sizing border; exactly one of the two is there.
        EXPECT_EQ((style & WS_THICKFRAME) != 0, (c.flags & SIF_FRAMED) != 0);
        EXPECT_EQ((style & WS_POPUP) != 0, (c.flags & SIF_FRAMED) == 0);
        // A top-level popup with a caption, owned by the main window; its
        // client area is the wizard's size.
        EXPECT_EQ(GetWindow(gSetup.frameDialog, GW_OWNER), gSetup.mainWindow);
        GetClientRect(gSetup.frameDialog, &client);
        EXPECT_EQ(client.right, c.width);
        EXPECT_EQ(client.bottom, c.height);
        GetWindowRect(gSetup.frameDialog, &frame);
        int fw = frame.right - frame.left, fh = frame.bottom - frame.top;
        int mw = window.right - window.left, mh = window.bottom - window.top;
        // A frame 496 wide on a screen of 1024 starts at 512 - 248 = 264. One 2006 wide would
        // start at -491, or at -982 by the second term, and the outer maximum puts it at 0. The
        // halves are taken separately, which matters for odd sizes: a width of 497 gives 264,
        // while (1024 - 497) / 2 would be 263.
        EXPECT_EQ(frame.left, std::max(0, std::min(W / 2 - fw / 2, mw - fw)));
        EXPECT_EQ(frame.top, std::max(0, std::min(H / 2 - fh / 2, mh - fh)));
    }
    EXPECT_EQ(gSetup.screenCentreX, W / 2);
    EXPECT_EQ(gSetup.screenCentreY, H / 2);
}

// Paints the same gradient by both methods and compares sampled columns with the colours worked
// out by Gradient and kDither.
TEST_F(WizardFrame, GradientRowsFollowTheSquareOfTheRow) {
    const COLORREF from = RGB(200, 20, 0), to = RGB(10, 240, 255);
    for (bool rows : {false, true}) {
        SCOPED_TRACE(rows ? "row method" : "dither method");
        PackageSpec spec = Spec(SIF_FULLSCREEN | SIF_GRADIENT);
        spec.backgroundColour = from;
        spec.gradientEndColour = to;
        Open(spec);
        // Windows NT 4.0 gets solid rows whatever the display.
        gSetup.isWindowsNT4 = rows;
        // The window was already painted once inside Open, before the flag above was set;
        // Background paints it anew, now by the chosen method.
        auto canvas = Background();
        int H = canvas->height;
        int mismatches = 0;
        for (int y = 0; y < H; y++) {
            // The pattern repeats every 8 pixels, so the first 8 columns show it whole; the last
            // column shows that the painting reaches the right edge.
            for (int x : {0, 1, 2, 3, 4, 5, 6, 7, canvas->width - 1}) {
                // In the dither a band of 8 rows mixes colours taken from 8 rows further down at a
                // time. For y = 19, x = 2 the band is 16 and the pattern gives kDither[4][2] = 5,
                // so the pixel has the colour of gradient row 16 + 40 = 56. Near the bottom the
                // row is held at H, which is the end colour.
                int band = y & ~7, d = kDither[7 - (y & 7)][x & 7];
                COLORREF want = rows ? Gradient(from, to, y, H) : Gradient(from, to, std::min(H, band + 8 * d), H);
                // Every mismatch is counted, but only the first five are reported, so a wrong
                // method does not flood the output.
                if (canvas->At(x, y) != want && mismatches++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << canvas->At(x, y) << ", want "
                                  << want;
            }
        }
        EXPECT_EQ(mismatches, 0);
        // The top row starts at the start colour; the last band ends in the end colour.
        // (In the dither the top row takes colour 0 at x = 5, the bottom row
        // colour 3 at x = 1.)
        EXPECT_EQ(canvas->At(rows ? 0 : 5, 0), from);
        // Solid rows end just short of the end colour, because the last row is H - 1: at a height
        // of 768 red is 11 there, not 10.
        EXPECT_EQ(canvas->At(rows ? 0 : 1, H - 1), rows ? Gradient(from, to, H - 1, H) : to);
    }
    Open(Spec(SIF_FULLSCREEN));  // solid
    auto solid = Background();
    // As a COLORREF this is pure blue. Counting it over the whole canvas shows that no pixel was
    // left unpainted.
    EXPECT_EQ(solid->Count(0x00FF0000), solid->width * solid->height);  // the package's default colour
}

TEST_F(WizardFrame, BackgroundImageIsPlacedByItsFlags) {
    const COLORREF background = RGB(0x33, 0x66, 0x99), ink = RGB(250, 10, 10);
    const int w = 20, h = 10;
    int W = gSetup.screenWidth, H = gSetup.screenHeight;
    struct Case {
        uint32_t flags;
        int x, y;
    };
    // Where both flags of one direction are set, right wins over centred and bottom wins over
    // centred. On a screen 1024 wide a centred image starts at (1024 - 20) / 2 = 502, a
    // right-aligned one at 1004.
    const Case cases[] = {
        {0, 0, 0},
        {SIF_IMAGE_HCENTER, (W - w) / 2, 0},
        {SIF_IMAGE_RIGHT, W - w, 0},
        {SIF_IMAGE_HCENTER | SIF_IMAGE_RIGHT, W - w, 0},
        {SIF_IMAGE_VCENTER, 0, (H - h) / 2},
        {SIF_IMAGE_BOTTOM, 0, H - h},
        {SIF_IMAGE_VCENTER | SIF_IMAGE_BOTTOM, 0, H - h},
        {SIF_IMAGE_HCENTER | SIF_IMAGE_VCENTER, (W - w) / 2, (H - h) / 2},
        {SIF_IMAGE_RIGHT | SIF_IMAGE_BOTTOM, W - w, H - h},
    };
    Bytes image = BitmapFile(MakeDib(w, h, [&](int, int) { return ink; }));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << std::hex << c.flags);
        PackageSpec spec = Spec(SIF_FULLSCREEN | c.flags);
        spec.backgroundColour = background;
        spec.backgrounds = {BackgroundSpec{W, H, image}};
        Open(spec);
        auto canvas = Background();
        // The bounds take in every pixel of the image's colour, so a second copy or a stretched
        // one would widen them and fail here too.
        EXPECT_EQ(Describe(canvas->Bounds(ink)), Describe(RECT{c.x, c.y, c.x + w, c.y + h}));
        // Looks at the pixel next to the image: the one to its left, or the one to its right when
        // it starts at column 0.
        EXPECT_EQ(canvas->At(c.x ? c.x - 1 : c.x + w, c.y), background);
    }
}

TEST_F(WizardFrame, TiledAndStretchedImagesCoverTheScreen) {
    // Tiles: a column of one colour at the left of each, the rest another.
    const COLORREF edge = RGB(0, 0, 200), body = RGB(0, 180, 0);
    const int w = 24, h = 16;
    int W = gSetup.screenWidth, H = gSetup.screenHeight;
    // The coloured first column marks where a tile begins, so tiles of the right size at a shifted
    // start are noticed as well.
    Bytes tile = BitmapFile(MakeDib(w, h, [&](int x, int) { return x == 0 ? edge : body; }));
    // The second set of flags shows that tiling wins over stretching and over right alignment.
    for (uint32_t flags : {(uint32_t)SIF_TILE_IMAGE, SIF_TILE_IMAGE | SIF_STRETCH_IMAGE | SIF_IMAGE_RIGHT}) {
        SCOPED_TRACE(testing::Message() << "flags " << std::hex << flags);
        PackageSpec spec = Spec(SIF_FULLSCREEN | flags);
        spec.backgrounds = {BackgroundSpec{W, H, tile}};
        Open(spec);
        auto canvas = Background();
        int wrong = 0;
        // Every seventh row is enough: 7 and the tile height of 16 have no common factor, so on a
        // screen at least 112 rows high each row of the tile is looked at.
        for (int y = 0; y < H; y += 7)
            for (int x = 0; x < W; x++) wrong += canvas->At(x, y) != (x % w == 0 ? edge : body);
        EXPECT_EQ(wrong, 0);
    }
    // Stretched: four quadrants of a 2 x 2 image fill the four quarters.
    // Stretching smooths the colours between the corners.
    const COLORREF quad[2][2] = {{RGB(255, 0, 0), RGB(0, 255, 0)}, {RGB(0, 0, 255), RGB(255, 255, 0)}};
    // Allows a difference of up to 7 in each channel, for the smoothing described above.
    auto similar = [](COLORREF a, COLORREF b) {
        return std::abs(GetRValue(a) - GetRValue(b)) < 8 && std::abs(GetGValue(a) - GetGValue(b)) < 8 &&
               std::abs(GetBValue(a) - GetBValue(b)) < 8;
    };
    // The flag for right alignment must change nothing here, since a stretched image takes the
    // whole width.
    PackageSpec spec = Spec(SIF_FULLSCREEN | SIF_STRETCH_IMAGE | SIF_IMAGE_RIGHT);
    spec.backgrounds = {BackgroundSpec{W, H, BitmapFile(MakeDib(2, 2, [&](int x, int y) { return quad[y][x]; }))}};
    Open(spec);
    auto canvas = Background();
    for (int qy = 0; qy < 2; qy++)
        for (int qx = 0; qx < 2; qx++) {
            SCOPED_TRACE(testing::Message() << "quadrant " << qx << "," << qy);
            // The four corners are farthest from the smoothed transitions. They also catch an
            // image painted upside down, as blue and yellow would then come out on top.
            COLORREF corner = canvas->At(qx ? W - 1 : 0, qy ? H - 1 : 0);
            EXPECT_TRUE(similar(corner, quad[qy][qx])) << std::hex << corner;
        }
}

TEST_F(WizardFrame, TitleIsDrawnWithItsShadow) {
    const COLORREF shadow = RGB(0, 0, 255), text = RGB(255, 255, 0), background = RGB(40, 40, 40);
    int W = gSetup.screenWidth;
    for (bool right : {false, true}) {
        SCOPED_TRACE(right ? "right-aligned" : "left-aligned");
        PackageSpec spec = Spec(SIF_FULLSCREEN);
        spec.backgroundColour = background;
        // Two lines, so that the height check further down fails if the line break is not obeyed.
        spec.backgroundTitle = "Setup\nHH";
        TitleStyleSpec style;
        style.shadowColour = shadow;
        style.textColour = text;
        style.right = right;
        style.italic = false;
        spec.titleStyle = style;
        Open(spec);
        auto canvas = Background();
        // The text is drawn over its shadow and may hide the shadow's left and top edges, so the
        // two are compared by their right and bottom edges.
        RECT t = canvas->Bounds(text), s = canvas->Bounds(shadow);
        // Bounds gives left greater than right for a colour it does not find, and the differences
        // below would then mean nothing.
        ASSERT_LT(t.left, t.right) << "no title";
        ASSERT_LT(s.left, s.right) << "no shadow";
        // The shadow lies 4 pixels lower, and 4 to the right unless both
        // share the right edge.
        EXPECT_EQ(s.right - t.right, right ? 0 : 4);
        EXPECT_EQ(s.bottom - t.bottom, 4);
        EXPECT_GE(t.top, 10);
        EXPECT_LT(t.top, 30);
        if (right) {
            // The right side is exclusive: on a screen 1024 wide it has to lie from 995 to 1010.
            EXPECT_LE(t.right, W - 14);
            EXPECT_GT(t.right, W - 30);
        } else {
            EXPECT_GE(t.left, 10);
            EXPECT_LT(t.left, 30);
        }
        EXPECT_GT(t.bottom - t.top, 60) << "both lines are drawn";
    }
    // No title without a style, nor an empty one with it.
    for (bool withStyle : {false, true}) {
        // The first round has a title and no style, the second a style and an empty title; in both
        // the background stays plain.
        PackageSpec spec = Spec(SIF_FULLSCREEN);
        spec.backgroundColour = background;
        spec.backgroundTitle = withStyle ? "" : "Setup";
        if (withStyle) spec.titleStyle = TitleStyleSpec{};
        Open(spec);
        auto canvas = Background();
        EXPECT_EQ(canvas->Count(background), canvas->width * canvas->height);
    }
}

// Puts malformed blocks into the package and expects the window to open all the same, with the
// damaged image or title simply missing. A title that only lacks its final zero is still drawn.
TEST_F(WizardFrame, DamagedBackgroundBlocksAreLeftOut) {
    const COLORREF background = RGB(40, 40, 40), text = RGB(255, 255, 0), ink = RGB(250, 10, 10);
    Bytes image = BitmapFile(MakeDib(20, 10, [&](int, int) { return ink; }));
    TitleStyleSpec good;
    good.textColour = text;
    good.italic = false;
    struct Case {
        const char* name;
        std::vector<RawBlock> blocks;
        // `goodStyle` adds a valid title style to the raw blocks; `title` says whether text is
        // expected on the screen.
        bool goodStyle, title;
    };
    const Case cases[] = {
        {"image cut short", {{BLOCK_BACKGROUND_IMAGE, Bytes(image.begin(), image.end() - 1)}}, false, false},
        {"image without a header", {{BLOCK_BACKGROUND_IMAGE, Bytes(image.begin(), image.begin() + 14)}}, false, false},
        {"title without its end", {{BLOCK_BACKGROUND_TITLE, Bytes{'T', 'i', 't', 'l', 'e'}}}, true, true},
        {"style too short", {{BLOCK_BACKGROUND_TITLE, Bytes{'T', 'i', 0}}, {BLOCK_TITLE_STYLE, Bytes(20, 0)}}, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackageSpec spec = Spec(SIF_FULLSCREEN);
        spec.backgroundColour = background;
        spec.rawBlocks = c.blocks;
        if (c.goodStyle) spec.titleStyle = good;
        // Every block ends at a page with no access: a read past it faults
        // (and the window would stay unpainted).
        SetGuardedAllocations(true);
        // Guarding is switched on before this call because the blocks are allocated while the
        // package loads.
        Open(spec);
        auto canvas = Background();
        // The blocks were allocated guarded, so they are freed before the guarding is switched
        // off.
        UnloadPackage();
        SetGuardedAllocations(false);
        int total = canvas->width * canvas->height, plain = canvas->Count(background);
        if (c.title) {
            EXPECT_GT(canvas->Count(text), 0);
            // The title may take up to a tenth of the screen; the rest must keep the plain
            // background colour.
            EXPECT_GT(plain, total * 9 / 10);
        } else {
            EXPECT_EQ(plain, total);
        }
    }
}

TEST_F(WizardFrame, InstanceQueryIsAnsweredOnlyToItsOwnQuestion) {
    Open(Spec(0));
    // A recognisable value, so that an answer of 0 can only mean that the question was refused.
    // The pair 1, 2 gets it; the same numbers swapped do not.
    gSetup.instanceKey = 0x12345678;
    struct Case {
        WPARAM wParam;
        LPARAM lParam;
        LRESULT want;
    };
    const Case cases[] = {{1, 2, 0x12345678}, {1, 3, 0}, {0, 2, 0}, {2, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wParam << "," << c.lParam);
        EXPECT_EQ(SendMessageA(gSetup.mainWindow, MSG_INSTANCE_QUERY, c.wParam, c.lParam), c.want);
    }
    // The running setup is found by its class, as a second start looks for it.
    EXPECT_EQ(FindWindowA("RozeRoClass", 0), gSetup.mainWindow);
}

// Stands in for the button bar and keeps the commands it gets.
std::vector<WPARAM> gCommands;
// Hands the messages on to the default procedure, recorded ones included, so the window can be
// created and destroyed like an ordinary one.
LRESULT CALLBACK RecordCommands(HWND w, UINT m, WPARAM wParam, LPARAM lParam) {
    if (m == WM_COMMAND) gCommands.push_back(wParam);
    return DefWindowProcA(w, m, wParam, lParam);
}

// Closing the main window or the frame must not destroy anything. The request goes to the button
// bar as IDCANCEL, or, when there is no bar, straight into gSetup.wizardCommand.
TEST_F(WizardFrame, ClosingIsCancelling) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = RecordCommands;
    wc.hInstance = gSetup.instance;
    wc.lpszClassName = "FrameTestBar";
    RegisterClassA(&wc);
    struct Case {
        uint32_t flags;
        bool viaFrame, withBar;
    };
    const Case cases[] = {
        {0, false, true}, {0, false, false}, {SIF_FULLSCREEN, true, true}, {SIF_FULLSCREEN, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.viaFrame ? "frame" : "main window") << (c.withBar ? " with" : " without")
                                        << " a button bar");
        Open(Spec(c.flags));
        HWND bar = gSetup.buttonBar;
        // The real bar would act on the command, so it makes way for the recording window, or for
        // none at all.
        DestroyWindow(bar);
        // A popup without an owner does not go away with the main window, so the test destroys it
        // itself further down.
        gSetup.buttonBar = c.withBar ? CreateWindowExA(0, "FrameTestBar", "", WS_POPUP, 0, 0, 1, 1, 0, 0, 0, 0) : 0;
        gCommands.clear();
        gSetup.wizardCommand = 0;
        // The system sends the same command when the user closes a window from its caption; the
        // default procedure turns it into WM_CLOSE.
        SendMessageA(c.viaFrame ? gSetup.frameDialog : gSetup.mainWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
        // Messages still waiting are delivered before the result is checked, so a posted command
        // counts as well as a sent one.
        MSG msg;
        while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        EXPECT_TRUE(IsWindow(gSetup.mainWindow));  // nothing is closed by itself
        if (c.withBar) {
            EXPECT_EQ(gCommands, std::vector<WPARAM>{IDCANCEL});
            // With a bar present the decision is left to it, and the window code sets no command
            // on its own.
            EXPECT_EQ(gSetup.wizardCommand, 0);
            // Escape and Enter in the frame reach the bar the same way.
            gCommands.clear();
            SendMessageA(gSetup.frameDialog, WM_COMMAND, IDOK, 0);
            while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
            EXPECT_EQ(gCommands, std::vector<WPARAM>{IDOK});
            DestroyWindow(gSetup.buttonBar);
        } else {
            // Without a bar the code for the wizard is ID_CANCEL, not the dialog's IDCANCEL that a
            // bar receives.
            EXPECT_EQ(gSetup.wizardCommand, ID_CANCEL);
        }
        gSetup.buttonBar = 0;
    }
}

// The wizard font takes the character set of the set's code page, and a
// face that has it; a switch to a set of another page brings its font.
TEST_F(WizardFrame, TheFontFollowsTheCodePageOfTheSet) {
    struct Case {
        uint16_t codePage;
        BYTE charset;
        const char* face;
    };
    // Wine's Tahoma has the single-byte scripts but no Japanese or Chinese.
    const Case cases[] = {
        {0, DEFAULT_CHARSET, "Tahoma"},          {1252, ANSI_CHARSET, "Tahoma"},    {1250, EASTEUROPE_CHARSET, "Tahoma"},
        {1251, RUSSIAN_CHARSET, "Tahoma"},       {1254, TURKISH_CHARSET, "Tahoma"}, {932, SHIFTJIS_CHARSET, "MS UI Gothic"},
        {936, GB2312_CHARSET, "SimSun"},
    };
    // Checks the font itself and that the next button has been given it: a font that is made but
    // not handed to the controls fails at the last line.
    auto expect = [](const Case& c) {
        LOGFONTA font;
        ASSERT_EQ(GetObjectA(gSetup.dialogFont, sizeof font, &font), (int)sizeof font);
        EXPECT_EQ(font.lfCharSet, c.charset);
        EXPECT_STREQ(font.lfFaceName, c.face);
        // A negative height asks for characters 11 pixels high; a positive one would include the
        // space above them.
        EXPECT_EQ(font.lfHeight, -11);
        EXPECT_EQ((HFONT)SendMessageA(gSetup.nextButton, WM_GETFONT, 0, 0), gSetup.dialogFont);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        // The set starts in its font; a switch to a Western set changes it.
        PackageSpec spec = Spec(0);
        // Copied before the code pages are set, so the two sets differ in nothing else.
        spec.languages.push_back(spec.languages[0]);
        spec.languages[0].codePage = c.codePage;
        spec.languages[1].codePage = 1252;
        Open(spec);
        expect(c);
        // Kept because UpdateWizardFont puts the new font in its place, and the check below needs
        // the old handle.
        HFONT old = gSetup.dialogFont;
        SwitchLanguage(1);
        UpdateWizardFont();
        // GetObjectType returns 0 for a handle that no longer names an object. This is expected in
        // the row for 1252 too, where both sets have the same page: the font is made anew there as
        // well.
        EXPECT_EQ(GetObjectType(old), 0u) << "the font of the set before is freed";
        // cases[1] is the row for 1252, the page of the second set; reordering the table would
        // break this.
        expect(cases[1]);
    }
}

TEST_F(WizardFrame, DestroyingTheMainWindowEndsTheLoopAndFreesTheFont) {
    Open(Spec(SIF_FULLSCREEN));
    // Copied beforehand, since the test asks about these windows and the font after the main
    // window is gone.
    HWND frame = gSetup.frameDialog, header = gSetup.headerPanel;
    HFONT font = gSetup.dialogFont;
    ASSERT_TRUE(font);
    // Destroyed directly and not through Close, which would empty the queue and swallow the
    // WM_QUIT this test looks for.
    DestroyWindow(gSetup.mainWindow);
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_FALSE(IsWindow(header));
    EXPECT_EQ(gSetup.dialogFont, (HFONT)0);
    EXPECT_EQ(GetObjectType(font), 0u);
    MSG msg;
    bool quit = false;
    while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) quit |= msg.message == WM_QUIT;
    EXPECT_TRUE(quit);
    // Keeps Close, which TearDown calls, from destroying a window that no longer exists.
    gSetup.mainWindow = gSetup.frameDialog = 0;
}

TEST_F(WizardFrame, NoFrameNoMainWindow) {
    // A frame that cannot be made (no template) leaves no main window.
    gSetup.instance = GetModuleHandleA("kernel32.dll");
    // SetUp registered the class for the test program's own module. It is removed there, so that
    // the class registered next, under the other instance, is the one in use.
    UnregisterClassA("RozeRoClass", GetModuleHandleA(0));
    ASSERT_TRUE(RegisterMainWindowClass());
    file_ = UseSetupFile(SetupBytes(Spec(0)));
    ASSERT_TRUE(LoadPackage());
    EXPECT_FALSE(CreateMainWindow());
    EXPECT_EQ(gSetup.mainWindow, (HWND)0);
    // Also looks for the window by its class, as a cleared handle alone would not show that the
    // window is gone.
    EXPECT_EQ(FindWindowA("RozeRoClass", 0), (HWND)0);
    MSG msg;
    // Drops what the failed creation left in the queue, a WM_QUIT included, so that the next test
    // does not find it.
    while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {}
    // SetUp unregisters the class under the program's own module, so the one registered here under
    // another instance has to be removed here.
    UnregisterClassA("RozeRoClass", gSetup.instance);
}

// ---- the panels' drawing helper -------------------------------------------

TEST(PanelImage, ImageFrameAndSeparatorsByPixels) {
    // Neither colour equals one the helper draws with in the table below, so a pixel tells what
    // painted it.
    const COLORREF paper = RGB(1, 2, 3), ink = RGB(200, 100, 50);
    Bytes dib = MakeDib(8, 6, [&](int, int) { return ink; });
    // Exactly the 8 x 6 pixels of the image, so nothing is scaled and each pixel can be compared.
    const RECT image = {5, 5, 13, 11};
    struct Case {
        uint32_t colour;
        bool framed;
        RECT separator;  // empty: none
    };
    const Case cases[] = {
        {0x00808080, false, {}},
        {0x00808080, true, {}},
        {COLOUR_NOT_SET, true, {}},
        {0x00408020, false, {30, 0, 32, 40}},  // 2 wide: vertical
        {0x00408020, false, {0, 40, 50, 42}},  // horizontal
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.colour << (c.framed ? " framed " : " ") << std::dec
                                        << Describe(c.separator));
        Canvas canvas(60, 50);
        canvas.Fill(paper);
        // A row tests either the image or a separator: an empty separator rectangle means that the
        // image is drawn.
        bool separator = c.separator.right > c.separator.left;
        bool withImage = !separator;
        DrawPanelImage(canvas.dc, withImage ? dib.data() : nullptr, (uint32_t)dib.size(), &image,
                       separator ? &c.separator : nullptr, c.colour, c.framed);
        // Half of each channel: 0x00808080 gives 0x00404040, and 0x00408020 gives 0x00204010. The
        // mask removes the bit that the shift carries from one channel into the top of the next.
        // Without a colour the system's button colours are used.
        COLORREF dark = c.colour == COLOUR_NOT_SET ? GetSysColor(COLOR_BTNSHADOW) : (c.colour >> 1) & 0x7F7F7F;
        COLORREF light = c.colour == COLOUR_NOT_SET ? GetSysColor(COLOR_BTNHIGHLIGHT) : 0xFFFFFF;
        auto want = [&](int x, int y) -> COLORREF {
            const RECT& s = c.separator;
            if (separator && y >= s.top && y < s.bottom && x >= s.left && x < s.right) {
                // A width of 2 marks a vertical line: of {30, 0, 32, 40}, column 30 is dark and
                // column 31 light. In the horizontal {0, 40, 50, 42}, row 40 is dark and row 41
                // light.
                if (s.right - s.left == 2) return x == s.left ? dark : light;
                return y == s.top ? dark : y == s.bottom - 1 ? light : paper;
            }
            if (!withImage || x < image.left || x >= image.right || y < image.top || y >= image.bottom) return paper;
            if (c.framed) {
                // The frame covers the image's own outermost pixels and does not enlarge it. Light
                // is tested before dark because it wins in the two corners where they meet, (12,
                // 5) and (5, 10).
                if (y == image.bottom - 1 || x == image.right - 1) return light;
                if (y == image.top || x == image.left) return dark;
            }
            return ink;
        };
        int wrong = 0;
        for (int y = 0; y < canvas.height; y++)
            for (int x = 0; x < canvas.width; x++)
                if (canvas.At(x, y) != want(x, y) && wrong++ < 3)
                    ADD_FAILURE() << x << "," << y << ": " << std::hex << canvas.At(x, y) << " want " << want(x, y);
        EXPECT_EQ(wrong, 0);
    }
}

TEST(PanelImage, PaletteImagesAndDamagedOnes) {
    const COLORREF paper = RGB(1, 2, 3);
    const std::vector<COLORREF> palette = {RGB(10, 20, 30), RGB(200, 0, 100), RGB(0, 250, 5)};
    // The callback returns x as the palette index, so each column shows one entry of the table.
    Bytes dib = MakeDib(3, 2, [](int x, int) { return (COLORREF)x; }, palette);
    RECT at = {4, 4, 7, 6};
    Canvas canvas(12, 10);
    canvas.Fill(paper);
    DrawPanelImage(canvas.dc, dib.data(), (uint32_t)dib.size(), &at, nullptr, 0, false);
    for (int x = 0; x < 3; x++) EXPECT_EQ(canvas.At(4 + x, 5), palette[x]);
    // A row of 3 bytes is padded to 4; the padding byte must not turn up as a fourth column.
    EXPECT_EQ(canvas.At(7, 5), paper);
    // One byte short of its pixels, or a colour count past the block: nothing drawn.
    Bytes badCount = dib;
    // Changes the colour count from 3 to 200. Such a table would need 800 bytes, while the whole
    // block has 40 + 12 + 8 = 60.
    badCount[32] = 200;  // biClrUsed
    for (const Bytes& bad : {Bytes(dib.begin(), dib.end() - 1), badCount}) {
        canvas.Fill(paper);
        // The frame is asked for as well, and the count below shows that it is left out together
        // with the image.
        DrawPanelImage(canvas.dc, bad.data(), (uint32_t)bad.size(), &at, nullptr, 0, true);
        EXPECT_EQ(canvas.Count(paper), canvas.width * canvas.height);
    }
}

// Makes a palette of 256 entries from an image with 3 colours, and shows that a 24-bit image gets
// none.
TEST(PanelImage, PaletteOfAnEightBitImage) {
    const std::vector<COLORREF> table = {RGB(10, 20, 30), RGB(200, 0, 100), RGB(0, 250, 5)};
    Bytes dib8 = MakeDib(3, 2, [](int x, int) { return (COLORREF)x; }, table);
    Bytes dib24 = MakeDib(3, 2, [](int, int) { return RGB(1, 2, 3); });
    DibView view;
    ASSERT_TRUE(ViewDib(dib8.data(), (uint32_t)dib8.size(), &view));
    Canvas canvas(4, 4);  // true colour: the system's entries are not taken
    HPALETTE palette = CreateImagePalette(canvas.dc, view);
    ASSERT_TRUE(palette);
    PALETTEENTRY e[256] = {};
    ASSERT_EQ(GetPaletteEntries(palette, 0, 256, e), 256u);
    for (int i = 0; i < 256; i++) {
        SCOPED_TRACE(i);
        COLORREF want = i < (int)table.size() ? table[i] : 0;  // a short table leaves black
        EXPECT_EQ(RGB(e[i].peRed, e[i].peGreen, e[i].peBlue), want);
        // The first and the last ten entries, 0 to 9 and 246 to 255, are the places of the
        // system's static colours. PC_NOCOLLAPSE gives these entries places of their own instead
        // of matching them to colours already there.
        EXPECT_EQ(e[i].peFlags, i < 10 || i > 245 ? PC_NOCOLLAPSE : 0);
    }
    // The palette was not selected into the canvas, so it can be deleted directly.
    DeleteObject(palette);
    ASSERT_TRUE(ViewDib(dib24.data(), (uint32_t)dib24.size(), &view));
    // A 24-bit image holds its colours in the pixels and has no table to make a palette from.
    EXPECT_EQ(CreateImagePalette(canvas.dc, view), (HPALETTE)0);
    // A true-colour display selects no palette at all.
    HPALETTE old;
    EXPECT_EQ(SelectImagePalette(canvas.dc, &view, &old), (HPALETTE)0);
}

}  // namespace
