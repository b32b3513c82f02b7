/*
 * Builds small setup programs, starts them as separate processes and works their windows from
 * outside with window messages. WriteSetup makes the program, SetupRun starts it, and its methods
 * find a control by id afresh on each call, because screens come and go while a test runs. Clicks
 * are posted and their effect is then awaited by polling with WaitFor, while texts and states are
 * read by sent messages with a time limit, so a hung program cannot block the test. What goes
 * wrong in a helper is mostly recorded as a test failure at the spot, and the caller gets an empty
 * or false result to act on.
 */
#include "tests/gui/driver.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <atomic>
#include <fstream>
#include <iterator>

#include "builder/output.h"

using namespace setupkit;

// Tests the condition before looking at the clock, so it runs at least once even when ms is 0. The
// limit is checked between calls: a condition that itself waits can overrun it.
bool WaitFor(const std::function<bool()>& done, DWORD ms) {
    DWORD start = GetTickCount();
    while (!done()) {
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // it gives 32 ms.
        if (GetTickCount() - start > ms) return false;
        Sleep(20);
    }
    return true;
}

GuiTemp::GuiTemp() {
    static std::atomic<unsigned> counter{0};
    char base[MAX_PATH];
    GetTempPathA(sizeof base, base);
    // The process id keeps test programs running side by side apart, the counter the folders
    // within one process.
    path = fs::path(base) / ("setupkit-gui-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++));
    fs::create_directories(path);
}

// Declare a GuiTemp before the SetupRun that uses it: the run is then destroyed first and ends its
// program, whose open files would otherwise keep the folder from being removed. The error code
// keeps a failed removal from throwing out of the destructor.
GuiTemp::~GuiTemp() {
    std::error_code ec;
    fs::remove_all(path, ec);
}

void PutFile(const fs::path& file, const std::string& contents) {
    std::ofstream out(file, std::ios::binary);
    out << contents;
    // Flushing first brings out a write error that the stream's buffer would still hide.
    if (!out.flush()) ADD_FAILURE() << "cannot write " << file;
}

// A file that cannot be opened reads as an empty string, so a test that expects an empty file must
// check separately that it exists.
std::string FileContents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

FileSpec FileOf(const std::string& path, Bytes data) {
    FileSpec f;
    f.path = path;
    f.data = std::move(data);
    return f;
}

fs::path WriteSetup(const PackageSpec& spec, const fs::path& file) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    // The stub is taken from the folder of the running test program, whatever the current
    // directory is.
    Bytes stub = ReadFile(fs::path(self).parent_path() / "setup-stub.exe");
    WriteSetupFile(stub, spec, file);
    return file;
}

PackageSpec SmallPackage(const std::string& product, const fs::path& dir, std::vector<uint8_t> screens) {
    PackageSpec p = DefaultPackage(product);
    LanguageSpec& l = p.languages[0];
    l.installDir = dir.string();
    l.screens = std::move(screens);
    SetMessage(l, 2, 3, "You may use " + product + " as you like.\nThere is no warranty.");
    FileSpec readme;
    readme.path = "readme.txt";
    readme.data = {'R', 'e', 'a', 'd', ' ', 'm', 'e', '\n'};
    FileSpec tool = readme;
    tool.path = "bin\\tool.txt";
    l.files = {readme, tool};
    return p;
}

// ---- screen pixels ----------------------------------------------------------------

uint32_t Capture::At(int x, int y) const {
    // Takes screen coordinates, which must lie inside rect. With left 100, top 50 and a width of
    // 200, the point (103, 52) is pixel 2 * 200 + 3 = 403.
    int w = rect.right - rect.left;
    return pixels[(size_t)(y - rect.top) * w + (x - rect.left)];
}

Capture CaptureScreen(const RECT& r) {
    Capture c;
    c.rect = r;
    int w = r.right - r.left, h = r.bottom - r.top;
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    // GDI may still hold the copy in its batch; the bits may be read directly only after the
    // flush.
    GdiFlush();
    const uint32_t* p = (const uint32_t*)bits;
    c.pixels.assign(p, p + (size_t)w * h);
    // The fourth byte of a 32-bit pixel carries no colour; clearing it lets pixels be compared as
    // plain 0xRRGGBB values.
    for (auto& px : c.pixels) px &= 0xFFFFFF;
    // The bitmap has to leave the device context before it can be deleted, and the pixels were
    // copied above because the memory at bits goes with it.
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return c;
}

bool Capture::Save(const fs::path& file) const {
    int w = rect.right - rect.left, h = rect.bottom - rect.top;
    // Rows of a BMP file are padded to a multiple of 4 bytes: 5 pixels take 15 bytes, and (15 + 3)
    // & ~3 gives 16.
    size_t stride = ((size_t)w * 3 + 3) & ~(size_t)3;
    std::vector<uint8_t> out(54 + stride * h, 0);
    // Writes four bytes, lowest first, the byte order of the BMP headers.
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) out[at + i] = (uint8_t)(v >> (8 * i));
    };
    out[0] = 'B', out[1] = 'M';
    put(2, (uint32_t)out.size());
    // The pixels begin behind the 14-byte file header and the 40-byte info header.
    put(10, 54);
    put(14, 40);
    put(18, (uint32_t)w);
    put(22, (uint32_t)h);
    // Two 16-bit fields in one write: 1 plane in the low half, 24 bits per pixel in the high half.
    put(26, 1 | 24 << 16);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint32_t px = pixels[(size_t)y * w + x];
            // A positive height means the rows are stored bottom-up, so the top row, y = 0, goes
            // to the end of the file.
            uint8_t* o = &out[54 + (size_t)(h - 1 - y) * stride + 3 * x];
            o[0] = (uint8_t)px, o[1] = (uint8_t)(px >> 8), o[2] = (uint8_t)(px >> 16);
        }
    std::ofstream f(file, std::ios::binary);
    f.write((const char*)out.data(), (std::streamsize)out.size());
    return (bool)f;
}

// ---- windows ----------------------------------------------------------------------

std::string WindowText(HWND w) {
    // The text may grow between the two questions ("97%", then "100%"): a
    // text that fills the buffer up to its spare place may be cut, ask again.
    for (int attempt = 0;; attempt++) {
        DWORD_PTR length = 0;
        // The text is asked for by message because GetWindowText does not read the text of a
        // control in another process. No window, or no answer in time, gives an empty string.
        if (!w || !SendMessageTimeoutA(w, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length)) return "";
        std::string s(length + 2, '\0');
        DWORD_PTR got = 0;
        SendMessageTimeoutA(w, WM_GETTEXT, length + 2, (LPARAM)&s[0], SMTO_ABORTIFHUNG, 2000, &got);
        // With a length of 3 the buffer has 5 places, room for 4 characters and the terminator.
        // "97%" returns 3 and is accepted; "100%" returns 4, more than announced, and is asked for
        // again. The eleventh try is taken as it is, so a text that keeps growing cannot loop
        // forever.
        if (got <= length || attempt == 10) {
            s.resize(got);
            return s;
        }
    }
}

std::string ClassOf(HWND w) {
    char name[64] = {};
    GetClassNameA(w, name, sizeof name);
    return name;
}

namespace {

// An id may occur more than once below a window. The search stops at the first visible match, and
// any keeps the first match of either kind to fall back on.
struct ChildSearch {
    int id;
    HWND visible, any;
};

BOOL CALLBACK ChildWithId(HWND w, LPARAM l) {
    auto* s = (ChildSearch*)l;
    if (GetDlgCtrlID(w) != s->id) return TRUE;
    if (!s->any) s->any = w;
    if (!IsWindowVisible(w)) return TRUE;
    s->visible = w;
    return FALSE;
}

struct ClassSearch {
    std::string windowClass;
    HWND found;
};

BOOL CALLBACK ChildOfClass(HWND w, LPARAM l) {
    auto* s = (ClassSearch*)l;
    if (ClassOf(w) != s->windowClass) return TRUE;
    s->found = w;
    return FALSE;
}

struct ProcessWindows {
    DWORD id;
    std::vector<HWND> found;
};

BOOL CALLBACK VisibleOfProcess(HWND w, LPARAM l) {
    auto* s = (ProcessWindows*)l;
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == s->id && IsWindowVisible(w)) s->found.push_back(w);
    return TRUE;
}

}  // namespace

// May return a hidden child when no visible one has the id; callers that need a visible one must
// check.
HWND FindChild(HWND parent, int id) {
    ChildSearch s{id, nullptr, nullptr};
    EnumChildWindows(parent, ChildWithId, (LPARAM)&s);
    return s.visible ? s.visible : s.any;
}

HWND FindChildOfClass(HWND parent, const std::string& windowClass) {
    ClassSearch s{windowClass, nullptr};
    EnumChildWindows(parent, ChildOfClass, (LPARAM)&s);
    return s.found;
}

SetupRun::SetupRun(const fs::path& exe, const std::string& arguments) {
    std::string line = "\"" + exe.string() + "\"" + (arguments.empty() ? "" : " " + arguments);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // With no separate program name, the path is taken from the command line, hence the quotes
    // around it for folders with spaces. The call wants a writable buffer, which &line[0] gives.
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        ADD_FAILURE() << "cannot start " << line << " (error " << GetLastError() << ")";
        return;
    }
    CloseHandle(pi.hThread);
    process_ = pi.hProcess;
    id_ = pi.dwProcessId;
}

SetupRun::~SetupRun() {
    if (!process_) return;
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_, 1);
        // TerminateProcess returns before the process is gone; the wait lets its files be released
        // before the test's folder is removed.
        WaitForSingleObject(process_, 5000);
    }
    CloseHandle(process_);
}

std::vector<HWND> SetupRun::TopWindows() const {
    ProcessWindows s{id_, {}};
    EnumWindows(VisibleOfProcess, (LPARAM)&s);
    return s.found;
}

// A window found once is kept while it exists, even hidden, though the search itself sees visible
// windows only. After the program has ended, each call waits out WaitFor's default time and
// returns null.
HWND SetupRun::Main() {
    if (main_ && IsWindow(main_)) return main_;
    main_ = nullptr;
    WaitFor([&] {
        for (HWND w : TopWindows())
            if (ClassOf(w) == "RozeRoClass") main_ = w;
        return main_ != nullptr;
    });
    return main_;
}

HWND SetupRun::Control(int id) {
    HWND main = Main();
    if (!main) return nullptr;
    if (HWND c = FindChild(main, id); c && IsWindowVisible(c)) return c;
    // Full screen, the frame dialog is a window of its own, owned by the main window.
    for (HWND w : TopWindows())
        if (w != main && GetWindow(w, GW_OWNER) == main)
            if (HWND c = FindChild(w, id)) return c;
    // Falls back to a hidden control, so that Text can still read it and Visible can tell that it
    // is hidden.
    return FindChild(main, id);
}

std::string SetupRun::Text(int id) { return WindowText(Control(id)); }
bool SetupRun::Enabled(int id) { return Control(id) && IsWindowEnabled(Control(id)); }
bool SetupRun::Visible(int id) { return Control(id) && IsWindowVisible(Control(id)); }

bool SetupRun::Checked(int id) {
    DWORD_PTR state = 0;
    HWND c = Control(id);
    return c && SendMessageTimeoutA(c, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000, &state) && state == BST_CHECKED;
}

bool SetupRun::Click(int id) {
    HWND c = Control(id);
    if (!c || !IsWindowVisible(c) || !IsWindowEnabled(c)) {
        ADD_FAILURE() << "control " << id << (c ? " cannot be clicked: hidden or disabled" : " is not there");
        return false;
    }
    // Posted: a click that opens a message box must not block the driver.
    PostMessageA(c, BM_CLICK, 0, 0);
    return true;
}

// Unlike Click, does not check the button or record a failure.
void ClickOnItsWay(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }

// Posted messages are taken in order: once the Cancel button's highlight,
// set and then cleared by posted messages, has followed both, everything
// posted before has been handled. The second round also waits out a screen
// that was being left while the first one was taken.
bool SetupRun::CatchUp() {
    HWND cancel = Control(ID_CANCEL);
    for (WPARAM pushed : {TRUE, FALSE}) {
        if (!cancel || !PostMessageA(cancel, BM_SETSTATE, pushed, 0)) return false;
        bool followed = WaitFor([&] {
            DWORD_PTR state = 0;
            // A sent message is handled ahead of posted ones, so the state read here changes only
            // after the posted BM_SETSTATE has been taken from the queue.
            return SendMessageTimeoutA(cancel, BM_GETSTATE, 0, 0, SMTO_ABORTIFHUNG, 2000, &state) &&
                   ((state & BST_PUSHED) != 0) == (pushed != 0);
        });
        if (!followed) return false;
    }
    return true;
}

bool SetupRun::Type(int id, const std::string& text) {
    HWND c = Control(id);
    if (!c || !IsWindowVisible(c) || !IsWindowEnabled(c)) {
        ADD_FAILURE() << "control " << id << (c ? " cannot take typing: hidden or disabled" : " is not there");
        return false;
    }
    // Sent, not posted: each key is handled, with the notifications it
    // causes, before the next one comes.
    DWORD_PTR r = 0;
    auto send = [&](UINT message, WPARAM w, LPARAM l) {
        return SendMessageTimeoutA(c, message, w, l, SMTO_ABORTIFHUNG, 5000, &r) != 0;
    };
    // Selects the whole text, so the first character replaces it. An empty text has no such
    // character, and the backspace deletes the selection instead.
    bool ok = send(EM_SETSEL, 0, -1);
    if (text.empty()) ok = ok && send(WM_CHAR, VK_BACK, 1);
    for (char ch : text) ok = ok && send(WM_CHAR, (unsigned char)ch, 1);
    if (!ok) ADD_FAILURE() << "typing into control " << id << " got no answer";
    return ok;
}

// Returns -1 when the control is missing or does not answer, to tell that from a bar standing at
// 0.
int SetupRun::ProgressPos(int id) {
    HWND c = Control(id);
    DWORD_PTR pos = 0;
    if (!c || !SendMessageTimeoutA(c, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 2000, &pos)) return -1;
    return (int)pos;
}

std::string SetupRun::ScreenTitle() { return Visible(ID_HEADER_TITLE) ? Text(ID_HEADER_TITLE) : Text(1000); }

// Returns at once if the title already shows, so two screens in a row with the same title cannot
// be told apart by it.
bool SetupRun::WaitForScreen(const std::string& title) {
    if (WaitFor([&] { return ScreenTitle() == title; })) return true;
    ADD_FAILURE() << "waited for the screen '" << title << "', the screen shows '" << ScreenTitle() << "'";
    return false;
}

// Looks for windows of the system's dialog class, #32770. Running out of time gives null without a
// test failure, so that a test can also use it to show that no box comes.
HWND SetupRun::WaitForDialogWith(int id, DWORD ms) {
    HWND found = nullptr;
    WaitFor(
        [&] {
            for (HWND w : TopWindows())
                if (ClassOf(w) == "#32770" && GetDlgItem(w, id)) found = w;
            return found != nullptr;
        },
        ms);
    return found;
}

// A message box keeps its text in a static control of id 0xFFFF.
HWND SetupRun::WaitForMessageBox(DWORD ms) { return WaitForDialogWith(0xFFFF, ms); }

HWND SetupRun::WaitForFolderBrowser(DWORD ms) {
    HWND found = nullptr;
    WaitFor(
        [&] {
            // The browser is told from other dialogs by its tree view, which is searched for at
            // every depth, not just among the direct children.
            for (HWND w : TopWindows())
                if (ClassOf(w) == "#32770" && FindChildOfClass(w, "SysTreeView32")) found = w;
            return found != nullptr;
        },
        ms);
    return found;
}

std::string SetupRun::MessageBoxText(HWND box) { return WindowText(GetDlgItem(box, 0xFFFF)); }

bool SetupRun::Answer(HWND box, int button) {
    HWND b = box ? GetDlgItem(box, button) : nullptr;
    if (!b) {
        ADD_FAILURE() << "no button " << button << " to answer the message box";
        return false;
    }
    PostMessageA(b, BM_CLICK, 0, 0);
    // Waits for the box to go, as the next WaitForMessageBox could otherwise find this one again.
    return WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); });
}

// STILL_ACTIVE stands for a program that never started as well as for one still running after ms;
// with ms 0 it is a plain check.
DWORD SetupRun::WaitExit(DWORD ms) {
    if (!process_ || WaitForSingleObject(process_, ms) != WAIT_OBJECT_0) return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process_, &code);
    return code;
}

std::string ClickAndAnswer(SetupRun& run, int id, int button) {
    run.Click(id);
    HWND box = run.WaitForMessageBox();
    if (!box) {
        ADD_FAILURE() << "button " << id << " showed no message; the screen shows '" << run.ScreenTitle() << "'";
        return "";
    }
    // The text must be read before the answer, which closes the box.
    std::string text = run.MessageBoxText(box);
    run.Answer(box, button);
    return text;
}

// Expects two boxes in turn, a question answered with Yes and a notice closed with OK, and then
// exit code 0. A failed ASSERT leaves this function only; the calling test goes on.
void CancelWizard(SetupRun& run) {
    run.Click(ID_CANCEL);
    HWND question = run.WaitForMessageBox();
    ASSERT_TRUE(question);
    run.Answer(question, IDYES);
    HWND told = run.WaitForMessageBox();
    ASSERT_TRUE(told);
    run.Answer(told, IDOK);
    EXPECT_EQ(run.WaitExit(), 0u);
}
