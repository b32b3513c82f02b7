// The screen engine and navigation on real windows: controls made from
// records, panels placed per layout, the wizard walking its sequence,
// installing once, cancelling and previews. Needs a display (Xvfb).
#include <gtest/gtest.h>
#include "app/context.h"
#include "app/memory.h"
#include "app/startup.h"
#include "package/loader.h"
#include "tests/unit/gui_support.h"
#include "tests/unit/install_fixture.h"
#include "wizard/controls.h"
#include "wizard/navigation.h"
#include "wizard/panels.h"
#include "wizard/pump.h"
#include "wizard/screen_engine.h"
#include "wizard/screens.h"
#include "wizard/wizard.h"
#include <commctrl.h>
#include <richedit.h>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace setupkit;

namespace {

// Client size of the frame and the height of its button bar, in pixels. The expected rectangles
// below are derived from them: the area above the bar is 348 - 48 = 300 high.
const int kWidth = 490, kHeight = 348, kBar = 48;
const char kQuestion[] = "Leave the setup?";
const char kGoodbye[] = "The setup was not completed.";

// The rectangle goes into the record as four edges, not as a corner and a size;
// ControlsComeFromTheRecords compares the same four numbers with the window that was made.
ControlSpec Control(uint16_t kind, uint16_t id, uint32_t style, RECT r, uint32_t exStyle = 0, uint32_t flags = 0) {
    return ControlSpec{kind, id, style, exStyle, flags, r.left, r.top, r.right, r.bottom};
}

// The rectangles count from the bar's own top left corner. The ids must stay these three, since
// Enabled and Press look the buttons up by them.
std::vector<ControlSpec> BarControls() {
    return {Control(CTRL_PUSHBUTTON, ID_BACK, 0x50010000, {230, 12, 305, 35}),
            Control(CTRL_PUSHBUTTON, ID_NEXT, 0x50010001, {305, 12, 380, 35}),
            Control(CTRL_PUSHBUTTON, ID_CANCEL, 0x50010000, {395, 12, 470, 35})};
}

// Every screen shows its first two texts in statics.
ScreenLayoutSpec TextLayout(int side, int header) {
    // A side width or header height of 0 stands for a screen without that panel. Header controls
    // are added only with a header, so a layout without one gives the header panel nothing to
    // hold.
    ScreenLayoutSpec l;
    l.sideWidth = side;
    l.headerHeight = header;
    l.controls = {Control(CTRL_STATIC, ID_TEXT_FIRST, 0x50000000, {10, 10, 300, 30}),
                  Control(CTRL_STATIC, ID_TEXT_FIRST + 1, 0x50000000, {10, 40, 300, 60})};
    if (header) l.headerControls = {Control(CTRL_STATIC, ID_HEADER_TITLE, 0x50000000, {10, 5, 300, 25})};
    return l;
}

// The common starting point of the tests: a package with the given screen sequence, three files of
// 700 bytes, and known texts for the cancel question and the goodbye, so that a test can compare
// whole lists of boxes. A test that needs something else changes the returned spec before it calls
// Open.
PackageSpec WizardPackage(std::vector<uint8_t> screens, uint32_t flags2 = 0) {
    PackageSpec spec = DefaultPackage("Engine");
    spec.threads = 1;
    spec.defaultLook = false;
    spec.barControls = BarControls();
    // Screens 0 and 6 get a side panel 139 wide and no header, the others a header 60 high and no
    // side panel. A type used in a sequence here needs its layout in this list, or one set by the
    // test.
    for (int t : {0, 1, 2, 3, 4, 5, 6, 10, 13}) spec.layouts[t] = TextLayout(t == 0 || t == 6 ? 139 : 0, t == 0 || t == 6 ? 0 : 60);
    LanguageSpec& set = spec.languages[0];
    set.screens = screens;
    set.flags2 = flags2;
    SetMessage(set, MSG_GROUP_GENERAL, 14, kQuestion);
    SetMessage(set, MSG_GROUP_GENERAL, 15, kGoodbye);
    for (const char* name : {"one.txt", "two.txt", "three.txt"}) set.files.push_back(FileSpec{name, Bytes(Pattern(700, 5))});
    return spec;
}

// The zeroed buffer makes a window without text, or a failed call, come back as an empty string;
// longer texts are cut at 255 characters.
std::string Text(HWND w) {
    char buf[256] = {};
    GetWindowTextA(w, buf, sizeof(buf));
    return buf;
}

std::string ClassOf(HWND w) {
    char buf[64] = {};
    GetClassNameA(w, buf, sizeof(buf));
    return buf;
}

// A RECT lies in memory as two POINTs, so one call with a count of 2 converts both corners from
// screen coordinates to the parent's client coordinates.
RECT RectIn(HWND w, HWND parent) {
    RECT r;
    GetWindowRect(w, &r);
    MapWindowPoints(0, parent, (POINT*)&r, 2);
    return r;
}

// Answers the message boxes of the test's thread from a second thread, in
// order, and keeps their texts. A box beyond the answers gets Yes (or OK),
// so that a wizard that asks too much still ends.
class BoxAnswerer {
public:
    // Must be constructed on the thread that will show the boxes: the thread id is taken here,
    // before the second thread starts, and only windows of that thread are looked at. The second
    // thread starts in the body, when all the fields it uses are initialised.
    explicit BoxAnswerer(std::vector<int> answers) : answers_(std::move(answers)), owner_(GetCurrentThreadId()) {
        thread_ = std::thread([this] { Run(); });
    }
    ~BoxAnswerer() {
        // The flag is set before the join, or the loop in Run would never end. A box that Run has
        // already picked is still answered first.
        stop_ = true;
        thread_.join();
    }
    std::vector<std::string> Texts() {
        std::lock_guard<std::mutex> lock(mutex_);
        return texts_;
    }

private:
    // The box that has waited longest for an answer. Boxes open at once (a
    // question asked under another one, both owned by the frame) are
    // answered in the order they came: the windows come newest first.
    static BOOL CALLBACK Visit(HWND w, LPARAM self) {
        // The frame is a dialog of the same class as a message box, so it is told apart by its
        // handle. Disabled or hidden windows cannot take an answer, and boxes in answered_ have
        // had theirs.
        BoxAnswerer* me = (BoxAnswerer*)self;
        if (w == gSetup.frameDialog || !IsWindowVisible(w) || !IsWindowEnabled(w) || me->answered_.count(w) ||
            ClassOf(w) != "#32770")
            return TRUE;
        // Each match overwrites the one before and the enumeration goes on, so the last match
        // stays. With box A opened first and B over it, the visits come as B, A, and A is
        // answered.
        me->box_ = w;
        return TRUE;
    }
    void Run() {
        while (!stop_) {
            Sleep(10);
            // Cleared each round, or a round that finds nothing would answer the box of an earlier
            // round again.
            box_ = 0;
            EnumThreadWindows(owner_, Visit, (LPARAM)this);
            if (!box_) continue;
            // Wine numbers the text 100, Windows 0xFFFF.
            HWND text = GetDlgItem(box_, 0xFFFF) ? GetDlgItem(box_, 0xFFFF) : GetDlgItem(box_, 100);
            // The fallback once the given answers are used up. A box with a Yes button gets Yes,
            // others get OK, which closes a plain notice.
            int answer = GetDlgItem(box_, IDYES) ? IDYES : IDOK;
            {
                // Guards texts_, which the test's thread reads through Texts. The other fields
                // that change in this loop are touched by this thread alone and need no lock.
                std::lock_guard<std::mutex> lock(mutex_);
                texts_.push_back(Text(text));
                if (next_ < answers_.size()) answer = answers_[next_++];
            }
            // Posted rather than sent, so this thread does not wait while the box closes and
            // whatever follows it runs. The message is the one a click on that button would bring.
            PostMessageA(box_, WM_COMMAND, answer, 0);
            // The box can still be open and visible 10 ms later, when the next round looks.
            // Without this entry it would use up the answer meant for the next box and its text
            // would be listed twice.
            answered_.insert(box_);
        }
    }
    // Button ids in the order in which the boxes are to get them; next_ is the index of the first
    // one not yet used.
    std::vector<int> answers_;
    size_t next_ = 0;
    std::vector<std::string> texts_;
    std::mutex mutex_;
    std::atomic<bool> stop_{false};
    DWORD owner_;
    HWND box_ = 0;
    std::set<HWND> answered_;
    std::thread thread_;
};

// One screen as the wizard showed it, and which buttons it offered.
struct Shown {
    // The screen's type as gSetup.currentScreenType gave it, with the button states read right
    // after the screen's WM_INITDIALOG was handled.
    int type;
    bool back, next, cancel;
};

// Presses one button of the bar on each screen, in order, once the screen
// has been set up; 0 presses nothing (the installing screen goes on alone),
// Both(a, b) presses a, then b. A screen beyond the script is cancelled.
struct Script {
    // One entry for each screen shown, not for each type: a screen that is returned to uses up
    // another entry.
    std::vector<int> presses;
    size_t next = 0;
    std::vector<Shown> shown;
};
// Windows hands a hook procedure no pointer of the caller's own, so the script is reached through
// this global. It is null except while Walk runs, and AfterMessage then does nothing.
Script* gScript;

bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(gSetup.buttonBar, id)) != 0; }

// The click is posted, so it waits in the queue until the wizard pumps messages, behind clicks
// posted earlier. Sending it would run the bar's procedure in the middle of the hook that calls
// this.
void Press(int id) {
    PostMessageA(gSetup.buttonBar, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(gSetup.buttonBar, id));
}

// The first id goes into the upper 16 bits and the second into the lower: 2 and 1 would give
// 0x20001. A plain id leaves the upper half 0, by which AfterMessage tells one press from two.
int Both(int first, int second) { return first << 16 | second; }

// This kind of hook is called after the window procedure has returned, so at WM_INITDIALOG the
// screen is complete and its buttons are in the state it chose. The comparison with screenDialog
// leaves out the message boxes and panels, which get WM_INITDIALOG too.
LRESULT CALLBACK AfterMessage(int code, WPARAM wParam, LPARAM lParam) {
    const CWPRETSTRUCT* m = (const CWPRETSTRUCT*)lParam;
    if (code == HC_ACTION && gScript && m->message == WM_INITDIALOG && m->hwnd == gSetup.screenDialog) {
        gScript->shown.push_back({gSetup.currentScreenType, Enabled(ID_BACK), Enabled(ID_NEXT), Enabled(ID_CANCEL)});
        // Falling back to Cancel lets a wizard that shows more screens than expected still come to
        // an end; the surplus screen then appears in the list and fails the comparison.
        int press = gScript->next < gScript->presses.size() ? gScript->presses[gScript->next++] : ID_CANCEL;
        if (press >> 16) Press(press >> 16);
        if (press & 0xFFFF) Press(press & 0xFFFF);
    }
    return CallNextHookEx(0, code, wParam, lParam);
}

bool gTimedOut;
// Runs from the thread's timer, so it works as long as some message loop is still dispatching. The
// quit message makes the pump cancel the wizard, and the flag lets Walk report that this was no
// normal end.
void CALLBACK Watchdog(HWND, UINT, UINT_PTR, DWORD) {
    gTimedOut = true;
    PostQuitMessage(0);
}

// Returns TRUE for WM_INITDIALOG only, to accept the default focus; for other messages FALSE
// leaves the work to the dialog manager.
INT_PTR CALLBACK FrameProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

std::vector<int> Types(const std::vector<Shown>& shown) {
    std::vector<int> types;
    for (const Shown& s : shown) types.push_back(s.type);
    return types;
}

// Tests call Open for each package they need and then either Walk, for the whole wizard, or
// RunScreen with InspectingScreen, for a single screen. Both work on the global gSetup, so one
// package is open at a time.
class ScreenEngine : public testing::Test {
protected:
    void SetUp() override {
        if (!HaveDisplay()) GTEST_SKIP() << "no display: run under Xvfb (DISPLAY) to test the wizard's windows";
        LoadCommonControls(OS_VISTA);  // as the program starts them
        // Loading the library registers the RichEdit20A class. Open checks with GetModuleHandleA
        // whether it is there and sets richEdit2Available from that.
        LoadLibraryA("riched20.dll");
    }
    void TearDown() override {
        // Close comes first because it finds the frame through gSetup, which ResetContext clears.
        // Both also run when SetUp has skipped the test, with no frame and no package.
        Close();
        ResetContext();
    }
    void Close() {
        // Destroying the frame takes its panels and bar with it. The queue is emptied afterwards,
        // so that clicks or a quit message left over from one package cannot reach the wizard of
        // the next.
        if (gSetup.frameDialog) DestroyWindow(gSetup.frameDialog);
        MSG msg;
        while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        // The installation made its folder the current one.
        SetCurrentDirectoryA(TempFolder().c_str());
        // The package goes after the windows and after the change of folder: Windows does not
        // remove a folder while it is a process's current one.
        package_.reset();
    }

    // Loads the package, aimed at a new folder, into a fresh context and
    // makes the frame with its three panels.
    void Open(const PackageSpec& spec) {
        // Lets a test call Open once per case in a loop without closing anything itself.
        Close();
        package_ = std::make_unique<LoadedPackage>();
        package_->Load(spec);
        gSetup.instance = GetModuleHandleA(0);
        gSetup.richEdit2Available = GetModuleHandleA("riched20.dll") != 0;
        HWND frame = CreateDialogParamA(gSetup.instance, MAKEINTRESOURCEA(113), 0, FrameProc, 0);
        ASSERT_TRUE(frame);
        // The window is made larger by its borders and caption so that the client area is exactly
        // 490 by 348. The expected positions are client coordinates and would be off by the border
        // widths otherwise.
        RECT r = {0, 0, kWidth, kHeight};
        AdjustWindowRectEx(&r, GetWindowLongA(frame, GWL_STYLE), FALSE, GetWindowLongA(frame, GWL_EXSTYLE));
        SetWindowPos(frame, 0, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
        gSetup.frameDialog = frame;
        gSetup.headerPanel = CreateDialogParamA(gSetup.instance, MAKEINTRESOURCEA(132), frame, HeaderPanelProc, 0);
        gSetup.sidePanel = CreateDialogParamA(gSetup.instance, MAKEINTRESOURCEA(132), frame, SidePanelProc, 0);
        // The handle returned is not kept here: ButtonBarProc is expected to store it in
        // gSetup.buttonBar, which the next line checks.
        CreateDialogParamA(gSetup.instance, MAKEINTRESOURCEA(112), frame, ButtonBarProc, 0);
        ASSERT_TRUE(gSetup.headerPanel && gSetup.sidePanel && gSetup.buttonBar);
    }

    // Runs the whole wizard under the script, answering message boxes.
    std::vector<Shown> Walk(std::vector<int> presses, std::vector<int> answers = {}, std::vector<std::string>* texts = 0) {
        // Runs RunWizard on this thread while three helpers drive it: the hook presses buttons as
        // screens appear, the second thread answers boxes, and the timer stops a wizard that
        // hangs. Returns the screens in the order they were shown; the box texts go to the last
        // argument when it is given.
        Script script;
        script.presses = std::move(presses);
        gScript = &script;
        gTimedOut = false;
        HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROCRET, AfterMessage, 0, GetCurrentThreadId());
        UINT_PTR timer = SetTimer(0, 0, 30000, Watchdog);
        {
            // The block ends the answering thread before the hook and timer are removed. The texts
            // are read after RunWizard has returned but before the answerer is gone.
            BoxAnswerer boxes(answers);
            RunWizard();
            if (texts) *texts = boxes.Texts();
        }
        KillTimer(0, timer);
        UnhookWindowsHookEx(hook);
        // The script is a local variable; a hook call after the return would follow a dangling
        // pointer if this were left set.
        gScript = 0;
        EXPECT_FALSE(gTimedOut) << "the wizard did not end";
        EXPECT_EQ(gSetup.currentScreenType, -1);
        return script.shown;
    }

    // One status per file in the order of the package. The tests use it to see whether a file was
    // new or replaced one, which the names in the folder cannot tell.
    std::vector<int> Statuses() {
        std::vector<int> out;
        for (uint32_t i = 0; i < gSetup.currentFileCount; i++) out.push_back(package_->Status(i));
        return out;
    }
    std::vector<std::string> Installed() { return ListFiles(package_->target.path); }

    std::unique_ptr<LoadedPackage> package_;
};

// A screen procedure that looks at the screen once it is set up, then ends
// it. It takes the buttons of gConsumed for itself.
std::function<void(HWND)> gInspect;
// Keeps its value from one screen to the next, so a test that fills it has to empty it again.
std::vector<int> gConsumed;
// Stands in for a screen's own procedure in RunScreen. The base procedure handles WM_INITDIALOG
// first, so gInspect sees finished controls and panels; the windows are gone once RunScreen
// returns, which is why the checks run in here.
INT_PTR CALLBACK InspectingScreen(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        for (int id : gConsumed)
            if (LOWORD(wParam) == id) return ConsumeCommand(dialog);
    }
    if (message != WM_INITDIALOG) return ScreenBaseProc(dialog, message, wParam, lParam);
    ScreenBaseProc(dialog, message, wParam, lParam);
    gInspect(dialog);
    // Set after gInspect, which may itself change the command. RunScreen then ends and returns
    // ID_NEXT, as if Next had been clicked.
    gSetup.wizardCommand = ID_NEXT;
    return TRUE;
}

TEST_F(ScreenEngine, ControlsComeFromTheRecords) {
    struct Case {
        ControlSpec record;
        const char* cls;   // null: the record is skipped
    };
    const uint32_t rich = 0x50000804;
    const Case cases[] = {
        {Control(CTRL_STATIC, 1000, 0x50000000, {10, 10, 200, 30}), "Static"},
        {Control(CTRL_EDIT, 1004, 0x50010080, {10, 40, 200, 61}, WS_EX_CLIENTEDGE | WS_EX_NOPARENTNOTIFY), "Edit"},
        {Control(CTRL_PUSHBUTTON, 1005, 0x50010000, {210, 40, 280, 63}), "Button"},
        {Control(CTRL_CHECKBOX, 1015, 0x50010003, {10, 70, 200, 87}), "Button"},
        {Control(CTRL_RADIO, 1002, 0x50000009, {10, 90, 200, 107}), "Button"},
        {Control(CTRL_GROUPBOX, 1006, 0x50000007, {5, 110, 300, 160}, WS_EX_TRANSPARENT), "Button"},
        {Control(CTRL_PROGRESS, 1009, 0x50000000, {10, 170, 300, 185}, WS_EX_STATICEDGE), "msctls_progress32"},
        {Control(CTRL_RICHTEXT, 1001, rich, {10, 190, 300, 230}), "RichEdit20A"},
        {Control(CTRL_RICHTEXT, 1003, rich, {10, 235, 300, 255}, 0, CF_FIELD), "RichEdit20A"},
        {Control(7, 1010, 0x50000000, {0, 0, 10, 10}), nullptr},
        {Control(0, 1011, 0x50000000, {0, 0, 10, 10}), nullptr},
    };
    // Type 4 gets a layout of its own made from the table. The two background colours differ, so
    // that a rich text showing the wrong one of them is noticed.
    PackageSpec spec = WizardPackage({4});
    ScreenLayoutSpec layout = TextLayout(0, 0);
    layout.controls.clear();
    layout.background = 0x00C0FFEE;
    layout.fieldBackground = 0x00102030;
    for (const Case& c : cases) layout.controls.push_back(c.record);
    spec.layouts[4] = layout;
    Open(spec);
    ASSERT_TRUE(gSetup.richEdit2Available);

    // RunScreen is called without the wizard around it, so the test itself picks the layout by
    // setting the screen type.
    gSetup.currentScreenType = 4;
    bool inspected = false;
    gInspect = [&](HWND screen) {
        inspected = true;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "control " << c.record.id);
            HWND w = GetDlgItem(screen, c.record.id);
            if (!c.cls) {
                EXPECT_FALSE(w);
                continue;
            }
            ASSERT_TRUE(w);
            EXPECT_STRCASEEQ(ClassOf(w).c_str(), c.cls);
            // Only the bits the record asks for are compared, since Windows and the control
            // classes may add bits of their own.
            EXPECT_EQ((uint32_t)GetWindowLongA(w, GWL_STYLE) & c.record.style, c.record.style);
            EXPECT_EQ((uint32_t)GetWindowLongA(w, GWL_EXSTYLE) & c.record.exStyle, c.record.exStyle);
            RECT want = {c.record.left, c.record.top, c.record.right, c.record.bottom};
            EXPECT_EQ(Describe(RectIn(w, screen)), Describe(want));
            if (c.record.kind != CTRL_RICHTEXT) continue;
            EXPECT_EQ(GetWindowLongPtrA(w, GWLP_WNDPROC), (LONG_PTR)RichTextSubclassProc);
            // Read-only text reports selections so that it can drop them;
            // a field keeps its selection.
            bool field = c.record.flags & CF_FIELD;
            EXPECT_EQ(SendMessageA(w, EM_GETEVENTMASK, 0, 0), field ? ENM_LINK : ENM_LINK | ENM_SELCHANGE);
            // Its background: the field colour in a field, else the screen's.
            COLORREF was = (COLORREF)SendMessageA(w, EM_SETBKGNDCOLOR, 0, 0);
            // EM_SETBKGNDCOLOR returns the colour it replaces, so setting another one is the way
            // to read what the screen had chosen.
            EXPECT_EQ(was, field ? 0x00102030u : 0x00C0FFEEu);
        }
    };
    EXPECT_EQ(RunScreen(InspectingScreen), ID_NEXT);
    // The checks sit in a callback; without this line the test would also pass if the callback
    // were never called.
    EXPECT_TRUE(inspected);
    EXPECT_FALSE(gSetup.screenDialog) << "the screen is destroyed when it ends";
}

TEST_F(ScreenEngine, RichTextWithoutTheNewerLibraryIsTheOldClass) {
    PackageSpec spec = WizardPackage({4});
    spec.layouts[4]->controls = {Control(CTRL_RICHTEXT, 1001, 0x50000804, {10, 10, 300, 60})};
    ASSERT_TRUE(LoadLibraryA("riched32.dll"));
    Open(spec);
    // Has to come after Open, which sets the flag to true when riched20.dll is loaded. The old
    // RICHEDIT class comes from riched32.dll, loaded above.
    gSetup.richEdit2Available = false;
    gSetup.currentScreenType = 4;
    gInspect = [](HWND screen) {
        HWND w = GetDlgItem(screen, 1001);
        ASSERT_TRUE(w);
        EXPECT_STRCASEEQ(ClassOf(w).c_str(), "RICHEDIT");
        EXPECT_EQ(SendMessageA(w, EM_GETEVENTMASK, 0, 0), ENM_SELCHANGE) << "no links without the newer library";
    };
    RunScreen(InspectingScreen);
}

TEST_F(ScreenEngine, PanelsFollowEachScreensLayout) {
    struct Case {
        int side, header;
    };
    // In this order, so that panels shown by one screen are hidden again by the next.
    const Case cases[] = {{139, 0}, {0, 60}, {100, 50}, {0, 0}, {0, 60}};
    PackageSpec spec = WizardPackage({0});
    // Screen type i gets case i, so changing currentScreenType in the loop below moves from one
    // layout to the next in the same frame.
    for (int i = 0; i < 5; i++) spec.layouts[i] = TextLayout(cases[i].side, cases[i].header);
    Open(spec);

    // The bar is made once, below everything, with the buttons' texts.
    HWND bar = gSetup.buttonBar;
    EXPECT_EQ(Describe(RectIn(bar, gSetup.frameDialog)), Describe({0, kHeight - kBar, kWidth, kHeight}));
    EXPECT_EQ(gSetup.nextButton, GetDlgItem(bar, ID_NEXT));
    EXPECT_EQ(gSetup.cancelButton, GetDlgItem(bar, ID_CANCEL));
    EXPECT_EQ(Text(GetDlgItem(bar, ID_BACK)), "< &Back");
    EXPECT_EQ(Text(gSetup.nextButton), "&Next >");
    EXPECT_EQ(Text(gSetup.cancelButton), "Cancel");

    for (int i = 0; i < 5; i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "side " << c.side << ", header " << c.header);
        gSetup.currentScreenType = i;
        gInspect = [&](HWND screen) {
            HWND frame = gSetup.frameDialog;
            EXPECT_EQ(IsWindowVisible(gSetup.sidePanel) != 0, c.side != 0);
            EXPECT_EQ(IsWindowVisible(gSetup.headerPanel) != 0, c.header != 0);
            // The side panel reaches from the top down to the bar, and the header begins at its
            // right edge. With side 100 and header 50 the side panel is {0, 0, 100, 300} and the
            // header {100, 0, 490, 50}.
            if (c.side) EXPECT_EQ(Describe(RectIn(gSetup.sidePanel, frame)), Describe({0, 0, c.side, kHeight - kBar}));
            if (c.header) {
                EXPECT_EQ(Describe(RectIn(gSetup.headerPanel, frame)), Describe({c.side, 0, kWidth, c.header}));
                EXPECT_TRUE(GetDlgItem(gSetup.headerPanel, ID_HEADER_TITLE)) << "the header's controls are made per screen";
            }
            // The screen fills what the panels and the bar leave: {100, 50, 490, 300} for side 100
            // and header 50.
            EXPECT_EQ(Describe(RectIn(screen, frame)), Describe({c.side, c.header, kWidth, kHeight - kBar}));
            EXPECT_TRUE(GetDlgItem(screen, ID_TEXT_FIRST + 1));
        };
        RunScreen(InspectingScreen);
        // Looked at after the screen has ended. The fourth case has no header but follows one that
        // had a title, so controls left over from that screen would show up here.
        if (!c.header) EXPECT_FALSE(GetWindow(gSetup.headerPanel, GW_CHILD)) << "a screen without header leaves no header controls";
    }
}

// A packed 24-bit DIB of one colour.
Bytes SolidDib(int w, int h, COLORREF colour) {
    // DIB rows are padded to a multiple of 4 bytes: a width of 21 takes 63 bytes of pixels and a
    // stride of 64, a width of 20 exactly 60.
    int stride = (w * 3 + 3) & ~3;
    Bytes dib(sizeof(BITMAPINFOHEADER) + (size_t)stride * h);
    BITMAPINFOHEADER header = {sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB};
    memcpy(dib.data(), &header, sizeof(header));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t* p = &dib[sizeof(header) + (size_t)y * stride + 3 * x];
            // A 24-bit DIB stores blue first, while a COLORREF has red in its lowest byte.
            p[0] = GetBValue(colour), p[1] = GetGValue(colour), p[2] = GetRValue(colour);
        }
    return dib;
}

// Where the colour shows in the window's client area.
RECT BoundsOf(HWND w, COLORREF colour) {
    // Starts inside out, so a colour that is nowhere to be seen leaves {INT_MAX, INT_MAX, 0, 0},
    // which equals none of the wanted rectangles.
    RECT client, r = {INT_MAX, INT_MAX, 0, 0};
    GetClientRect(w, &client);
    HDC dc = GetDC(w);
    for (int y = 0; y < client.bottom; y++)
        for (int x = 0; x < client.right; x++)
            if (GetPixel(dc, x, y) == colour) {
                r.left = std::min<LONG>(r.left, x), r.top = std::min<LONG>(r.top, y);
                // The 1 makes right and bottom exclusive, as in other RECTs: a colour filling
                // columns 0 to 19 gives a right edge of 20.
                r.right = std::max<LONG>(r.right, x + 1), r.bottom = std::max<LONG>(r.bottom, y + 1);
            }
    ReleaseDC(w, dc);
    return r;
}

TEST_F(ScreenEngine, PanelImagesAndLinesArePlacedByTheLayoutFlags) {
    // The etched line's dark half is the panel colour halved.
    const COLORREF ink = RGB(200, 0, 0), paper = RGB(255, 255, 255), line = RGB(127, 127, 127);
    const uint32_t middle = SLF_HEADER_IMAGE_VCENTRED, right = SLF_HEADER_IMAGE_RIGHT;
    const int header = 60, side = 139, sideHeight = kHeight - kBar;
    struct Case {
        const char* what;
        bool side;
        uint32_t flags;
        int w, h;          // 0: no image; then the line is looked for
        RECT want;
    };
    // Centring takes half the free space: (60 - 20) / 2 = 20 in the header, and (139 - 21) / 2 =
    // 59 by (300 - 20) / 2 = 140 in the side panel. An image 80 high in a header of 60 would start
    // at -10; it is expected at 0 and cut off below. The dark line is one pixel wide, second from
    // the panel's edge.
    const Case cases[] = {
        {"header", false, 0, 20, 20, {0, 0, 20, 20}},
        // A centred header image keeps its top margin at its side too.
        {"header, centred", false, middle, 20, 20, {20, 20, 40, 40}},
        {"header, right", false, right, 20, 20, {kWidth - 20, 0, kWidth, 20}},
        {"header, centred at the right", false, middle | right, 20, 20, {kWidth - 40, 20, kWidth - 20, 40}},
        {"header, taller than the header", false, middle, 20, 80, {0, 0, 20, header}},
        {"header line", false, SLF_HEADER_SEPARATOR, 0, 0, {0, header - 2, kWidth, header - 1}},
        {"side", true, 0, 20, 20, {0, 0, 20, 20}},
        {"side, centred", true, SLF_SIDE_IMAGE_CENTRED, 21, 20, {59, 140, 80, 160}},
        {"side, larger than the panel", true, 0, 200, 400, {0, 0, side, sideHeight}},
        {"side line", true, SLF_SIDE_SEPARATOR, 0, 0, {side - 2, 0, side - 1, sideHeight}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PackageSpec spec = WizardPackage({0});
        ScreenLayoutSpec layout = TextLayout(c.side ? side : 0, c.side ? 0 : header);
        layout.flags = c.flags;
        layout.headerControls.clear();  // nothing in front of the image
        // Both panels are white, so the image's red or the line's grey is the only thing BoundsOf
        // can find.
        layout.headerBackground = layout.sideBackground = paper;
        if (c.w) {
            spec.images = {SolidDib(c.w, c.h, ink)};
            (c.side ? layout.sideImage : layout.headerImage) = 1;
        }
        spec.layouts[0] = layout;
        // Image and flags belong to the package, so each case needs a new one and with it a new
        // frame.
        Open(spec);
        gSetup.currentScreenType = 0;
        gInspect = [&](HWND) {
            RECT seen = BoundsOf(c.side ? gSetup.sidePanel : gSetup.headerPanel, c.w ? ink : line);
            EXPECT_EQ(Describe(seen), Describe(c.want));
        };
        RunScreen(InspectingScreen);
    }
}

// Each press should lead to the next type in the expected list. In the first case Next, Back,
// Next, Next, Back and Next move from 0 to 1, 0, 1, 13, 1 and 13, and the last Next leaves the
// sequence with index 3.
TEST_F(ScreenEngine, WalksTheSequenceBothWays) {
    struct Case {
        const char* what;
        std::vector<uint8_t> sequence;
        std::vector<int> presses;
        std::vector<int> shown;
    };
    const int N = ID_NEXT, B = ID_BACK;
    const Case cases[] = {
        {"forward and back, Next past the end", {0, 1, 13}, {N, B, N, N, B, N, N}, {0, 1, 0, 1, 13, 1, 13}},
        // Back is not usable on the first screen: its click does nothing,
        // the Next after it goes on.
        {"Back on the first screen", {1, 13}, {Both(B, N), N}, {1, 13}},
        {"one screen", {13}, {N}, {13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(WizardPackage(c.sequence));
        std::vector<Shown> shown = Walk(c.presses);
        EXPECT_EQ(Types(shown), c.shown);
        for (const Shown& s : shown) {
            EXPECT_TRUE(s.next && s.cancel);
            // Back only where there is a screen to go back to.
            EXPECT_EQ(s.back, s.type != c.sequence[0]) << "screen " << s.type;
        }
        EXPECT_EQ(gSetup.sequenceIndex, (int)c.sequence.size()) << "Next past the last screen ends the wizard";
        EXPECT_FALSE(gSetup.setupAborted);
    }
}

TEST_F(ScreenEngine, InstallsOnceAndEndsWhereTheSetSays) {
    struct Case {
        const char* what;
        std::vector<uint8_t> sequence;
        uint32_t flags2;
        std::vector<int> presses;
        std::vector<int> shown;
    };
    const int N = ID_NEXT, X = ID_CANCEL;
    // The first flag lets Next into the finish screen start the installation, the second ends the
    // wizard once an installation is over. The cases try them alone and together, with and without
    // the installing screen 5.
    const uint32_t before = LBF2_INSTALL_ON_FINISH, end = LBF2_END_AFTER_INSTALL;
    const Case cases[] = {
        {"installing screen", {0, 5, 6}, 0, {N, 0, X}, {0, 5, 6}},
        {"installing screen, ending after it", {0, 5, 6}, end, {N, 0}, {0, 5}},
        {"installing screen with install-before-finish", {0, 5, 6}, before, {N, 0, X}, {0, 5, 6}},
        // Next into the finish screen installs; the end of that
        // installation must not bring the screen just left back.
        {"install before the finish screen", {0, 4, 6}, before, {N, N, X}, {0, 4, 6}},
        {"install before the finish screen, then end", {0, 4, 6}, before | end, {N, N}, {0, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(WizardPackage(c.sequence, c.flags2));
        std::vector<std::string> boxes;
        // The walk gets no answers: a box that did come up would be closed by the fallback and
        // then be found in the list, which must stay empty.
        EXPECT_EQ(Types(Walk(c.presses, {}, &boxes)), c.shown);
        EXPECT_EQ(boxes, std::vector<std::string>{});
        EXPECT_EQ(gSetup.errorState, 0);
        // A second installation would find the files and replace them.
        EXPECT_EQ(Statuses(), std::vector<int>(3, STATUS_NEW));
        EXPECT_EQ(Installed(), (std::vector<std::string>{"one.txt", "three.txt", "two.txt"}));
        EXPECT_FALSE(gSetup.installRunning);
    }
}

// Each case gives the boxes expected for one click on Cancel, the command left behind and whether
// the setup counts as aborted. A declined question leaves command 0, so the wizard goes on; with
// MASK_PLAIN_CANCEL the wizard ends but is not marked as aborted.
TEST_F(ScreenEngine, CancelAsksUnlessTheScreenSaysNot) {
    struct Case {
        const char* what;
        uint32_t mask;
        const char* question;
        std::vector<int> answers;
        std::vector<std::string> boxes;
        int command;
        bool aborted;
    };
    const Case cases[] = {
        {"declined", 7, kQuestion, {IDNO}, {kQuestion}, 0, false},
        {"confirmed", 7, kQuestion, {IDYES, IDOK}, {kQuestion, kGoodbye}, ID_CANCEL, true},
        {"no question in the package", 7, "", {IDOK}, {kGoodbye}, ID_CANCEL, true},
        {"without the question", 7 | MASK_PLAIN_CANCEL, kQuestion, {}, {}, ID_CANCEL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PackageSpec spec = WizardPackage({0});
        SetMessage(spec.languages[0], MSG_GROUP_GENERAL, 14, c.question);
        Open(spec);
        SetButtonMask(c.mask);
        {
            BoxAnswerer answerer(c.answers);
            // Sent, not posted: the call returns only when the bar has dealt with the click, boxes
            // included, so the results can be checked at once and no message loop is needed here.
            SendMessageA(gSetup.buttonBar, WM_COMMAND, MAKEWPARAM(ID_CANCEL, BN_CLICKED), (LPARAM)gSetup.cancelButton);
            EXPECT_EQ(answerer.Texts(), c.boxes);
        }
        EXPECT_EQ(gSetup.wizardCommand, c.command);
        EXPECT_EQ(gSetup.setupAborted, c.aborted);
    }
}

TEST_F(ScreenEngine, ButtonsGoToTheScreenFirst) {
    Open(WizardPackage({0, 1}));
    struct Case {
        std::vector<int> consumed;
        int press, command;
    };
    const Case cases[] = {
        {{}, ID_NEXT, ID_NEXT}, {{}, ID_BACK, ID_BACK}, {{}, ID_CANCEL, ID_CANCEL},
        {{ID_NEXT}, ID_NEXT, 0}, {{ID_NEXT}, ID_BACK, ID_BACK}, {{ID_CANCEL, ID_NEXT}, ID_CANCEL, 0},
    };
    gSetup.currentScreenType = 0;
    gInspect = [&](HWND) {
        // Clicks count from the screen's first round of messages on: the
        // clicks queued before it were meant for the screen before.
        MSG msg;
        while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        // A click is first offered to the screen, and only one the screen does not take becomes
        // the wizard's command. With Next taken, a press of Next leaves 0 while Back still gives
        // ID_BACK.
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "press " << c.press << " with " << c.consumed.size() << " taken");
            gConsumed = c.consumed;
            // The mask lets Cancel act without its question; a message box here would wait for an
            // answer, as no BoxAnswerer is running.
            gSetup.buttonMask = 7 | MASK_PLAIN_CANCEL;
            // A command stays set until someone clears it, so without this a taken click would
            // seem to have given the command of the case before.
            gSetup.wizardCommand = 0;
            HWND button = GetDlgItem(gSetup.buttonBar, c.press);
            SendMessageA(gSetup.buttonBar, WM_COMMAND, MAKEWPARAM(c.press, BN_CLICKED), (LPARAM)button);
            EXPECT_EQ(gSetup.wizardCommand, c.command);
        }
        gConsumed.clear();
    };
    EXPECT_EQ(RunScreen(InspectingScreen), ID_NEXT);
}

TEST_F(ScreenEngine, CancelOnAScreenEndsTheWizard) {
    Open(WizardPackage({0, 1, 6}));
    std::vector<std::string> boxes;
    EXPECT_EQ(Types(Walk({ID_NEXT, ID_CANCEL}, {IDYES, IDOK}, &boxes)), (std::vector<int>{0, 1}));
    EXPECT_EQ(boxes, (std::vector<std::string>{kQuestion, kGoodbye}));
    EXPECT_TRUE(gSetup.setupAborted);
}

TEST_F(ScreenEngine, CancelWhileInstallingBeforeTheFinishScreenRecordsNothing) {
    // The install folder is stored in an INI file once an installation is
    // complete; a cancelled one must not be recorded.
    TempDir records;
    // The sequence has no installing screen: the files are installed between the confirmation
    // screen 4 and the finish screen 6, with no screen of their own.
    PackageSpec spec = WizardPackage({0, 4, 6}, LBF2_INSTALL_ON_FINISH);
    LanguageSpec& set = spec.languages[0];
    set.flags |= LBF_STORE_DIR_INI;
    set.previousFolder.iniFile = records / "setup.ini";
    set.previousFolder.iniSection = "Engine";
    set.previousFolder.iniKey = "Folder";
    Open(spec);
    // The Cancel arrives while the files are being installed: it is queued
    // when the confirmation screen goes.
    struct CancelOnLeave {
        static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
            const CWPRETSTRUCT* m = (const CWPRETSTRUCT*)lParam;
            // WM_NCDESTROY is the last message a window gets, so the click is queued when the
            // confirmation screen is gone and the installation has yet to pump messages.
            if (code == HC_ACTION && m->message == WM_NCDESTROY && m->hwnd == gSetup.activeScreen &&
                gSetup.currentScreenType == SCREEN_CONFIRMATION)
                Press(ID_CANCEL);
            return CallNextHookEx(0, code, wParam, lParam);
        }
    };
    // Walk adds its own hook of the same kind. Both run only because each passes the call on with
    // CallNextHookEx.
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROCRET, CancelOnLeave::Hook, 0, GetCurrentThreadId());
    std::vector<std::string> boxes;
    // The script covers only the two Next clicks; the third press, Cancel, comes from the hook.
    // The first answer goes to the question, the second to the goodbye.
    std::vector<Shown> shown = Walk({ID_NEXT, ID_NEXT}, {IDYES, IDOK}, &boxes);
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(Types(shown), (std::vector<int>{0, 4})) << "a cancelled wizard shows no finish screen";
    EXPECT_EQ(boxes, (std::vector<std::string>{kQuestion, kGoodbye}));
    EXPECT_TRUE(gSetup.setupAborted);
    EXPECT_FALSE(gSetup.installRunning);
    EXPECT_EQ(Installed(), std::vector<std::string>{"one.txt"}) << "the installation stopped at the cancel";
    EXPECT_FALSE(Exists(records / "setup.ini")) << "a cancelled installation was recorded as complete";
}

TEST_F(ScreenEngine, CancelDuringAnInstallationStepEndsTheWizard) {
    const char stop[] = "Stop installing?";
    PackageSpec spec = WizardPackage({0, 5, 6});
    SetMessage(spec.languages[0], MSG_GROUP_GENERAL, 13, stop);
    Open(spec);
    // The second file's data does not match its checksum: its step asks
    // whether to go on, and the user cancels the wizard under that question.
    uint8_t* second = package_->Entry(1);
    // Flipping one bit of the stored checksum is enough to make the data fail its check. It is
    // done after Open because it changes the entry of the loaded package.
    PutU32(second + FE_FILE_CHECKSUM, GetU32(second + FE_FILE_CHECKSUM) ^ 1);
    struct CancelUnderTheQuestion {
        static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
            const CWPRETSTRUCT* m = (const CWPRETSTRUCT*)lParam;
            static bool pressed;
            // A dialog owned by the frame while the installation runs is a message box. The stop
            // question fits that description as well, so pressed makes sure that Cancel is posted
            // under the first box only.
            if (code == HC_ACTION && m->message == WM_INITDIALOG && !pressed && gSetup.installRunning &&
                GetWindow(m->hwnd, GW_OWNER) == gSetup.frameDialog) {
                pressed = true;
                Press(ID_CANCEL);
            }
            return CallNextHookEx(0, code, wParam, lParam);
        }
    };
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROCRET, CancelUnderTheQuestion::Hook, 0, GetCurrentThreadId());
    std::vector<std::string> boxes;
    // Keep the damaged file? No. Stop installing? Yes.
    std::vector<Shown> shown = Walk({ID_NEXT, 0}, {IDNO, IDYES, IDOK}, &boxes);
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(Types(shown), (std::vector<int>{0, 5})) << "the finish screen came after a cancel";
    ASSERT_EQ(boxes.size(), 3u);
    // Finding the text at position 0 means the message starts with it; what follows is left
    // unchecked.
    EXPECT_EQ(boxes[0].rfind("The following file is damaged:", 0), 0u) << boxes[0];
    EXPECT_EQ(boxes[1], stop);
    EXPECT_EQ(boxes[2], kGoodbye);
    EXPECT_TRUE(gSetup.setupAborted);
    EXPECT_FALSE(gSetup.installRunning);
    // The first file was finished before the question and stays, the damaged one was refused, and
    // the third was never begun.
    EXPECT_EQ(Installed(), std::vector<std::string>{"one.txt"});
}

// A click that reaches the bar after its screen went, or on a button that
// the screen shown does not offer, as a double click brings it: it does
// nothing, passes no screen and cuts no installation short.
int gLeavingType, gLeavingPress;
LRESULT CALLBACK PressWhenLeaving(int code, WPARAM wParam, LPARAM lParam) {
    const CWPRETSTRUCT* m = (const CWPRETSTRUCT*)lParam;
    if (code == HC_ACTION && m->message == WM_NCDESTROY && m->hwnd == gSetup.activeScreen &&
        gSetup.currentScreenType == gLeavingType && gLeavingPress) {
        Press(gLeavingPress);
        // One click per case: some sequences return to the same screen, and a second click as it
        // goes again would spoil the expected order.
        gLeavingPress = 0;
    }
    return CallNextHookEx(0, code, wParam, lParam);
}

// A stray click that took effect would change the list of screens. In the first case a Next queued
// as screen 0 goes would pass screen 1 at once, and 13 would follow instead of the scripted way
// back to 0.
TEST_F(ScreenEngine, ClicksOnTheirWayActOnlyOnTheScreenShown) {
    struct Case {
        const char* what;
        std::vector<uint8_t> sequence;
        int leaving, press;  // pressed as the screen of that type goes
        std::vector<int> presses, shown;
    };
    const int N = ID_NEXT, B = ID_BACK, X = ID_CANCEL;
    const Case cases[] = {
        // The next screen's own Back comes after the queued Next.
        {"Next on its way as the screen goes", {0, 1, 13}, 0, N, {N, B, N, N, N}, {0, 1, 0, 1, 13}},
        {"Back on its way as the screen goes", {0, 1, 13}, 1, B, {N, N, B, N, N}, {0, 1, 13, 1, 13}},
        {"Next and Back on the installing screen", {0, 5, 6}, -1, 0, {N, Both(N, B), X}, {0, 5, 6}},
        {"Cancel on its way as the screen goes", {0, 1, 13}, 0, X, {N, N, N}, {0, 1, 13}},
        {"Back after Next, before the screen has gone", {0, 1, 13}, -1, 0, {N, Both(N, B), N}, {0, 1, 13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(WizardPackage(c.sequence));
        gLeavingType = c.leaving;
        gLeavingPress = c.press;
        HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROCRET, PressWhenLeaving, 0, GetCurrentThreadId());
        std::vector<std::string> boxes;
        std::vector<Shown> shown = Walk(c.presses, {}, &boxes);
        UnhookWindowsHookEx(hook);
        EXPECT_EQ(Types(shown), c.shown);
        EXPECT_EQ(boxes, std::vector<std::string>{});
        EXPECT_FALSE(gSetup.setupAborted);
        EXPECT_EQ(gSetup.errorState, 0);
        // Only the case with the installing screen puts files in place; there the ignored Next and
        // Back must not have kept any of them out.
        if (c.sequence[1] == 5) EXPECT_EQ(Installed(), (std::vector<std::string>{"one.txt", "three.txt", "two.txt"}));
    }
}

// Only Cancel ends the installing screen before the installation is over;
// should anything else end it, here before its first step, the
// installation is recorded as abandoned, never as done.
int gLeaveWith;
// Writes the command straight into gSetup, past the bar, which would ignore such a click on the
// installing screen. installRunning singles that screen out from the others.
LRESULT CALLBACK LeaveTheInstallation(int code, WPARAM wParam, LPARAM lParam) {
    const CWPRETSTRUCT* m = (const CWPRETSTRUCT*)lParam;
    if (code == HC_ACTION && m->message == WM_INITDIALOG && m->hwnd == gSetup.screenDialog && gSetup.installRunning)
        gSetup.wizardCommand = gLeaveWith;
    return CallNextHookEx(0, code, wParam, lParam);
}

TEST_F(ScreenEngine, AnInstallationLeftBeforeItsEndIsNoSuccess) {
    struct Case {
        int command;
        std::vector<int> presses, shown;
    };
    const int N = ID_NEXT, X = ID_CANCEL;
    // The command decides which screen follows, the finish screen 6 after Next or screen 0 after
    // Back. The third press, Cancel, falls on that screen and ends the walk.
    const Case cases[] = {{N, {N, 0, X}, {0, 5, 6}}, {ID_BACK, {N, 0, X}, {0, 5, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Open(WizardPackage({0, 5, 6}));
        gLeaveWith = c.command;
        HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROCRET, LeaveTheInstallation, 0, GetCurrentThreadId());
        std::vector<Shown> shown = Walk(c.presses, {IDYES, IDOK});
        UnhookWindowsHookEx(hook);
        EXPECT_EQ(Types(shown), c.shown);
        // The finish screen may still be reached, so the state and the aborted flag are what tells
        // this run from a successful one.
        EXPECT_EQ(gSetup.errorState, STATE_ABANDONED);
        EXPECT_TRUE(gSetup.setupAborted);
        EXPECT_FALSE(gSetup.installRunning);
        EXPECT_EQ(Installed(), std::vector<std::string>{});
    }
}

TEST_F(ScreenEngine, PreviewShowsOneScreenAndInstallsNothing) {
    struct Case {
        uint16_t screen;
        int press;
    };
    // A preview has no Back, nor Next on the finish screen: those clicks
    // do nothing, the button after them ends the preview.
    const Case cases[] = {{4, ID_NEXT}, {0, Both(ID_BACK, ID_NEXT)}, {5, ID_CANCEL}, {6, Both(ID_NEXT, ID_CANCEL)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "screen " << c.screen);
        // The package has a full sequence and installs on the way to the finish screen, so a
        // preview that took the normal path on Next would leave files or further screens to be
        // found.
        PackageSpec spec = WizardPackage({0, 4, 5, 6}, LBF2_INSTALL_ON_FINISH);
        spec.preview = PreviewSpec{c.screen, 0};
        Open(spec);
        ASSERT_TRUE(gSetup.previewMode);
        std::vector<std::string> boxes;
        std::vector<Shown> shown = Walk({c.press}, {}, &boxes);
        EXPECT_EQ(Types(shown), std::vector<int>{c.screen});
        EXPECT_EQ(boxes, std::vector<std::string>{}) << "a preview closes without asking";
        EXPECT_EQ(Installed(), std::vector<std::string>{});
        EXPECT_FALSE(gSetup.setupAborted);
    }
}

TEST_F(ScreenEngine, PumpingTakesWhatIsQueuedAndAQuitCancels) {
    Open(WizardPackage({0}));
    gSetup.wizardCommand = 0;
    PumpMessages(false);  // an empty queue: returns at once
    MSG msg;
    // WM_NULL does nothing in any window, so these messages test the pumping alone: one call has
    // to take all of them and leave the command at 0.
    for (int i = 0; i < 3; i++) PostMessageA(gSetup.frameDialog, WM_NULL, 0, 0);
    PumpMessages(false);
    EXPECT_FALSE(PeekMessageA(&msg, 0, 0, 0, PM_NOREMOVE)) << "the queue is drained";
    EXPECT_EQ(gSetup.wizardCommand, 0);
    // The quit is queued before the call, so the pump finds it at once.
    PostQuitMessage(0);
    PumpMessages(true);
    EXPECT_EQ(gSetup.wizardCommand, ID_CANCEL) << "the end of the message loop closes the wizard";
    // The quit message has been taken out and not posted again; otherwise it would cancel the next
    // loop too.
    EXPECT_FALSE(PeekMessageA(&msg, 0, 0, 0, PM_NOREMOVE));
}

// The index is set one before the wanted screen and the command to Next, so that the wizard's
// ordinary step forward lands on it. In {0, 4, 6, 4}, type 4 is first found at position 1, giving
// index 0, and type 0 gives -1.
TEST_F(ScreenEngine, GoToScreenAimsAtThePositionBeforeTheType) {
    Open(WizardPackage({0, 4, 6, 4}));
    struct Case {
        int type, result, index;
    };
    const Case cases[] = {{0, 0, -1}, {4, 0, 0}, {6, 0, 1}, {5, 0xFF, 7}, {SCREEN_SEQUENCE_END, 0xFF, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // 7 is an index that no successful search in this sequence gives, so finding it again
        // shows that a failed search, which returns 0xFF, changed nothing.
        gSetup.sequenceIndex = 7;
        gSetup.wizardCommand = 0;
        EXPECT_EQ(GoToScreen(c.type), c.result);
        EXPECT_EQ(gSetup.sequenceIndex, c.index);
        EXPECT_EQ(gSetup.wizardCommand, c.result ? 0 : ID_NEXT);
    }
    // Position 3 holds the last screen. The position after it, one past the table and a negative
    // one all read as the end of the sequence, so callers may step over either edge.
    EXPECT_EQ(ScreenAt(3), 4);
    EXPECT_EQ(ScreenAt(4), SCREEN_SEQUENCE_END);
    EXPECT_EQ(ScreenAt(SCREEN_SEQUENCE_SIZE), SCREEN_SEQUENCE_END);
    EXPECT_EQ(ScreenAt(-1), SCREEN_SEQUENCE_END);
}

}  // namespace
