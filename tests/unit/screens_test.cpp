// The standard screens and the restart question, each shown in a stand-in
// frame: a main window, a frame dialog, a button bar with Back, Next and
// Cancel and a header with title and subtitle. Every screen gets the
// controls its layout would give it, made here, so that these tests see
// exactly what the screen procedures do with them.
#include <gtest/gtest.h>
#include "app/context.h"
#include "app/memory.h"
#include "format/bytes.h"
#include "package/messages.h"
#include "tests/unit/gui_support.h"
#include "tests/unit/install_fixture.h"
#include "install/install.h"
#include "system/finish.h"
#include "wizard/navigation.h"
#include "wizard/progress.h"
#include "wizard/screens.h"
#include "wizard/wizard.h"
#include <richedit.h>
#include <commctrl.h>
#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

using namespace setupkit;

namespace {

// Returns an empty string for a control that does not exist, because the buffer starts empty. 2048
// bytes leave room for the longest caption the tests expect, 1023 characters.
std::string Text(HWND window) {
    char buffer[2048] = "";
    GetWindowTextA(window, buffer, sizeof(buffer));
    return buffer;
}

// "A7.0", "B8.2", ...: every text names its set, group and index.
std::string Msg(char set, int group, int index) {
    return std::string(1, set) + std::to_string(group) + "." + std::to_string(index);
}

// Builds a language set in which each text names its own place, so that a text in the wrong
// control shows at once where it came from. The screen type doubles as the group number of a
// screen's texts, while groups 7 and 8 serve all screens with captions, questions and button
// texts.
LanguageSpec NamedTexts(char set, const std::string& name, uint16_t language) {
    LanguageSpec l = DefaultLanguage("Sample");
    l.name = name;
    l.languages = {language};
    for (int g : {0, 1, 2, 3, 4, 5, 6, 10, 13})
        for (int i = 0; i <= 10; i++) SetMessage(l, g, i, Msg(set, g, i));
    // Group 7 needs the longer range because the checks reach far into it: the message for a
    // missing required file is 7.35, for example.
    for (int i = 0; i <= 40; i++) SetMessage(l, 7, i, Msg(set, 7, i));
    for (int i = 0; i <= 8; i++) SetMessage(l, 8, i, Msg(set, 8, i));
    // Texts whose presence changes what the screens do start empty.
    for (int i : {6, 7, 9, 10}) SetMessage(l, 6, i, "");
    return l;
}

// One language set, 'A', is what nearly every test needs. Tests change the returned spec before
// Load, as the screens work on the loaded package and not on this object.
PackageSpec ScreenPackage() {
    PackageSpec spec = DefaultPackage("Sample");
    spec.threads = 1;
    spec.languages[0] = NamedTexts('A', "Alpha", 0x0409);
    return spec;
}

// The place holds edges as a RECT does, not a width and height; Create does the subtraction. The
// class name is only pointed to, so it has to outlive the entry, as the string literals here do.
struct Control {
    int id;
    const char* cls;
    DWORD style;
    RECT place;
};

// The texts one under the other; the finish screen's button and check box
// below them.
std::vector<Control> ControlsFor(int type) {
    std::vector<Control> c;
    for (int i = 0; i < 4; i++) {
        // On the licence screen the last two texts are radio buttons: 1002 accepts and 1003
        // declines.
        bool radio = type == SCREEN_LICENSE && i >= 2;
        c.push_back({1000 + i, radio ? "BUTTON" : "STATIC", radio ? (DWORD)BS_AUTORADIOBUTTON : 0,
                     {10, 10 + 30 * i, 300, 30 + 30 * i}});
    }
    // The button at 130 and the check box at 160 give the finish screen two distinct rows, so a
    // check box that moves into the button's row can be told from one that stays.
    if (type == SCREEN_FINISH) {
        c.push_back({1014, "BUTTON", BS_PUSHBUTTON, {10, 130, 110, 150}});
        c.push_back({1015, "BUTTON", BS_AUTOCHECKBOX, {150, 160, 300, 180}});
    }
    // WS_GROUP on the first of the sixteen only makes them one group, 1021 to 1036. Windows then
    // clears the other buttons when one is clicked, which the version test depends on.
    if (type == SCREEN_VERSION)
        for (int i = 0; i < 16; i++)
            c.push_back({1021 + i, "BUTTON", (DWORD)BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP : 0),
                         {320, 10 + 12 * i, 480, 20 + 12 * i}});
    if (type == SCREEN_INSTALLING) {
        c.push_back({ID_PROGRESS_FILE, "STATIC", 0, {10, 130, 300, 150}});
        c.push_back({ID_PROGRESS_BAR, PROGRESS_CLASSA, 0, {10, 160, 250, 180}});
        c.push_back({ID_PROGRESS_PERCENT, "STATIC", 0, {260, 160, 300, 180}});
    }
    if (type == SCREEN_DIRECTORY) {
        c.push_back({ID_FOLDER, "EDIT", ES_AUTOHSCROLL | WS_BORDER, {10, 130, 260, 150}});
        c.push_back({ID_BROWSE, "BUTTON", BS_PUSHBUTTON, {270, 130, 300, 150}});
        // Relies on the ids of both figures and both labels being consecutive, starting with
        // ID_SPACE_NEEDED.
        for (int i = 0; i < 4; i++) c.push_back({ID_SPACE_NEEDED + i, "STATIC", 0, {10, 160 + 20 * i, 300, 180 + 20 * i}});
    }
    return c;
}

// For a child window the menu argument carries the control id, which is what GetDlgItem later
// searches for.
void Create(HWND parent, const Control& c) {
    CreateWindowExA(0, c.cls, "", WS_CHILD | WS_VISIBLE | c.style, c.place.left, c.place.top,
                    c.place.right - c.place.left, c.place.bottom - c.place.top, parent, (HMENU)(INT_PTR)c.id,
                    GetModuleHandleA(0), 0);
}

// Serves the frame, the button bar and the header, which only have to hold controls. Returning
// TRUE for WM_INITDIALOG alone leaves all other messages to the default handling.
INT_PTR CALLBACK PlainDialog(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// Dialog passes no creation parameter, so the controls reach HoldScreen through this global. Open
// fills it immediately before each dialog is made.
std::vector<Control> gPending;

// Gives the screen its controls, then hands it to the screen procedure of
// the current type, as if the screen's records had made them.
INT_PTR CALLBACK HoldScreen(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages that arrive before WM_INITDIALOG get the default handling, since the real procedure
    // is not in place yet.
    if (message != WM_INITDIALOG) return FALSE;
    // The controls have to exist before the screen procedure sees WM_INITDIALOG, because it fills
    // in their texts at that moment.
    for (const Control& c : gPending) Create(dialog, c);
    ScreenProc proc = ScreenProcFor(gSetup.currentScreenType);
    // From the next message on, Windows calls the screen procedure directly. The WM_INITDIALOG
    // being handled now would be lost to it, so the return statement passes it on by hand, and
    // with it the procedure's own answer about the focus.
    SetWindowLongPtrA(dialog, DWLP_DLGPROC, (LONG_PTR)proc);
    return proc(dialog, message, wParam, lParam);
}

// Makes a modeless dialog from a template in memory. WM_INITDIALOG is delivered inside the create
// call, so everything the procedure reads must be set before this function is called.
HWND Dialog(HWND parent, DWORD style, DLGPROC proc) {
    // The three zero words after DLGTEMPLATE stand for no menu, the standard dialog class and an
    // empty title. The item count is zero too, so the dialog starts without controls.
    struct {
        DLGTEMPLATE t;
        WORD menu, cls, title;
    } tpl = {};
    tpl.t.style = style;
    // These are dialog units, not pixels, so the window is larger than the figures suggest; the
    // controls are placed in pixels.
    tpl.t.cx = 330;
    tpl.t.cy = 230;
    return CreateDialogIndirectParamA(GetModuleHandleA(0), &tpl.t, parent, proc, 0);
}

// Carries the window to skip into the enumeration and the window found back out of it. A result of
// 0 means that no box is open.
struct BoxSearch {
    HWND except, found;
};

// Callback for EnumWindows: TRUE goes on to the next window, FALSE ends the search at the first
// match.
BOOL CALLBACK CheckBox(HWND w, LPARAM p) {
    BoxSearch* s = (BoxSearch*)p;
    DWORD pid = 0;
    char cls[16] = "";
    GetWindowThreadProcessId(w, &pid);
    GetClassNameA(w, cls, sizeof(cls));
    // "#32770" is the class of standard dialogs, message boxes included. The process test keeps
    // boxes of other programs out, and the visibility test skips a box that is still being built.
    // The frame has the same class, hence the exception for it.
    if (pid != GetCurrentProcessId() || w == s->except || !IsWindowVisible(w) || strcmp(cls, "#32770")) return TRUE;
    s->found = w;
    return FALSE;
}

// The first top-level dialog box of this process other than the frame.
HWND FindBox(HWND except) {
    BoxSearch s = {except, 0};
    EnumWindows(CheckBox, (LPARAM)&s);
    return s.found;
}

// Answers every message box that appears while it lives with the button
// and keeps their texts.
struct BoxAnswerer {
    std::atomic<bool> done{false};
    std::vector<std::string> texts;
    std::thread thread;
    BoxAnswerer(int button, HWND except) {
        thread = std::thread([this, button, except] {
            // The box last answered. It can still be visible at the next poll, and without this
            // its text would be recorded twice.
            HWND last = 0;
            while (!done) {
                HWND box = FindBox(except);
                if (box && box != last) {
                    // 0xFFFF is the id a message box gives its text control. The text is read
                    // before the answer is posted, as the box is gone afterwards.
                    texts.push_back(Text(GetDlgItem(box, 0xFFFF)));
                    // Posted rather than sent, so that this thread does not wait for the box to
                    // process its own closing.
                    PostMessageA(box, WM_COMMAND, button, 0);
                    last = box;
                }
                Sleep(5);
            }
        });
    }
    // The texts of the boxes answered so far; ends the answering.
    std::vector<std::string> Stop() {
        // The thread writes the list without a lock, so it may be read only after the join. No
        // question is lost by stopping here: the command under test returns only once its boxes
        // are closed.
        done = true;
        // The destructor calls Stop again after a test has done so; by then the thread is no
        // longer joinable and the second call just returns the list.
        if (thread.joinable()) thread.join();
        return texts;
    }
    ~BoxAnswerer() { Stop(); }
};

// The order in a test is Load, then changes to gSetup, then Open, because Load sets up the state
// and the screen reads it while it is being created. Tests that go through several cases call
// TearDown and Load for each of them, so that windows and settings of one case do not reach the
// next.
class Screens : public ::testing::Test {
protected:
    LoadedPackage package;
    HWND main = 0, frame = 0, bar = 0, header = 0, screen = 0;

    void SetUp() override {
        // Skipping leaves SetUp at once, but gtest still calls TearDown, which therefore has to
        // cope with handles that are all 0.
        if (!HaveDisplay()) GTEST_SKIP() << "no display: these tests need Wine with an X server (DISPLAY)";
        // Loading the library registers the rich edit class; without it the header's title control
        // could not be created.
        LoadLibraryA("riched20.dll");
    }

    void TearDown() override {
        // The screen goes before the frame. As its child it would be destroyed along with the
        // frame, and the handle kept here would then be stale. The bar and the header have no call
        // of their own for the same reason: they go with the frame.
        if (screen) DestroyWindow(screen);
        if (frame) DestroyWindow(frame);
        if (main) DestroyWindow(main);
        // Tests call TearDown themselves and gtest calls it once more at the end. Cleared handles
        // make the repeated call harmless.
        screen = frame = main = 0;
        gSetup.mainWindow = gSetup.frameDialog = gSetup.buttonBar = gSetup.headerPanel = 0;
        AttachProgress(0);
    }

    void Load(const PackageSpec& spec) {
        package.Load(spec);
        // The controls are made by the tests, not from the look's records.
        for (uint32_t& layout : gSetup.setupInfo.screenLayouts) layout = 0;
        gSetup.instance = GetModuleHandleA(0);
        // Only the caption of the main window matters here, so a plain STATIC window is enough.
        main = CreateWindowExA(0, "STATIC", "main", WS_OVERLAPPEDWINDOW, 0, 0, 500, 400, 0, 0, 0, 0);
        // Created without WS_VISIBLE, so neither the frame nor its children appear on the display.
        // This is why visibility is judged by a window's own style bit and not by IsWindowVisible,
        // which also asks the parents.
        frame = Dialog(0, WS_POPUP | WS_CAPTION, PlainDialog);
        // A known caption, to tell whether a screen replaced it or left it alone.
        SetWindowTextA(frame, "frame");
        bar = Dialog(frame, WS_CHILD, PlainDialog);
        header = Dialog(frame, WS_CHILD, PlainDialog);
        Create(bar, {ID_BACK, "BUTTON", BS_PUSHBUTTON, {10, 10, 80, 30}});
        // Next starts as the default button, so that the finish screen's move of the default to
        // Cancel can be seen.
        Create(bar, {ID_NEXT, "BUTTON", BS_DEFPUSHBUTTON, {90, 10, 160, 30}});
        Create(bar, {ID_CANCEL, "BUTTON", BS_PUSHBUTTON, {170, 10, 240, 30}});
        Create(header, {ID_HEADER_TITLE, RICHEDIT_CLASSA, ES_MULTILINE | ES_READONLY, {10, 5, 300, 25}});
        Create(header, {ID_HEADER_SUBTITLE, "STATIC", 0, {10, 30, 300, 50}});
        // Rich text starts in the bold system font, the wizard's controls
        // get the wizard font.
        SendDlgItemMessageA(header, ID_HEADER_TITLE, WM_SETFONT, (WPARAM)GetStockObject(DEFAULT_GUI_FONT), 0);
        // The screen procedures find the surrounding windows through gSetup, so these four have to
        // be set before the first Open.
        gSetup.mainWindow = main;
        gSetup.frameDialog = frame;
        gSetup.buttonBar = bar;
        gSetup.headerPanel = header;
        // Any index but 0 stands for a screen with another before it; at 0 Back would be disabled
        // on every screen.
        gSetup.sequenceIndex = 1;
    }

    // Shows one screen in the frame in place of the one before. The type and the controls must be
    // set before Dialog, because the screen is initialised inside that call. The member screen is
    // assigned only after the call, so nothing that runs during initialisation can rely on it.
    HWND Open(int type, std::vector<Control> controls) {
        if (screen) DestroyWindow(screen);
        gSetup.currentScreenType = type;
        gPending = controls;
        screen = Dialog(frame, WS_CHILD | WS_VISIBLE, HoldScreen);
        return screen;
    }
    HWND Open(int type) { return Open(type, ControlsFor(type)); }

    std::string Item(int id) { return Text(GetDlgItem(screen, id)); }
    HWND Button(int id) { return GetDlgItem(bar, id); }
    // Shown by the screen; the stand-in frame itself stays hidden.
    static bool Visible(HWND w) { return w && (GetWindowLongA(w, GWL_STYLE) & WS_VISIBLE); }
    bool Shown(int id) { return Visible(GetDlgItem(screen, id)); }
    RECT Place(int id) {
        RECT r;
        GetWindowRect(GetDlgItem(screen, id), &r);
        // GetWindowRect answers in desktop coordinates. Converting both corners to the screen's
        // client area makes them comparable with the numbers in ControlsFor.
        MapWindowPoints(0, screen, (POINT*)&r, 2);
        return r;
    }
    // The screen's answer to a command: true when it handled it itself.
    bool Consumed(int id) { return SendMessageA(screen, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0) != 0; }
    // BM_CLICK lets the button change its own check mark first and then notify the dialog. Sending
    // only the command, as Consumed does, would leave radio buttons and check boxes as they were.
    void Click(int id) { SendMessageA(GetDlgItem(screen, id), BM_CLICK, 0, 0); }
    // Back, Next and Cancel as usable (1) or not (0).
    std::string Usable() {
        std::string s;
        // The digits follow the order of this list, so "101" means that only Next is disabled.
        for (int id : {ID_BACK, ID_NEXT, ID_CANCEL}) s += IsWindowEnabled(Button(id)) ? '1' : '0';
        return s;
    }
};

// Reads the format of the whole text. The mask reports only attributes that are the same
// throughout the selection, so callers check both mask and effects: bold on half the title would
// not count as bold.
CHARFORMAT2A Format(HWND rich) {
    CHARFORMAT2A f = {};
    f.cbSize = sizeof(f);
    SendMessageA(rich, EM_SETSEL, 0, GetWindowTextLengthA(rich));
    SendMessageA(rich, EM_GETCHARFORMAT, SCF_SELECTION, (LPARAM)&f);
    return f;
}

TEST_F(Screens, EveryScreenShowsItsTextsButtonsAndHeader) {
    struct Case {
        int type;
        std::vector<std::string> texts;  // 1000..1003; "" for the type's own texts
        std::string back, next, cancel;  // "": the normal texts
        std::string usable;
    };
    // A row names only what departs from the rule that control 1000 + i shows text 2 + i of the
    // screen's group. The finish screen leaves 1003 empty because text 6.5 belongs to failures,
    // and the licence screen starts with Next disabled.
    const Case cases[] = {
        {SCREEN_WELCOME, {}, "", "", "", "111"},
        {SCREEN_INFORMATION, {}, "", "A1.3", "", "111"},
        {SCREEN_LICENSE, {}, "", "", "", "101"},
        {SCREEN_DIRECTORY, {}, "", "", "", "111"},
        {SCREEN_CONFIRMATION, {"A4.2", "A4.3", "A4.4", "A4.5"}, "", "A8.3", "", "111"},
        {SCREEN_INSTALLING, {}, "", "", "A8.5", "001"},
        {SCREEN_FINISH, {"A6.2", "A6.3", "A6.4", ""}, "", "", "A8.7", "001"},
        {SCREEN_VERSION, {}, "", "", "", "111"},
        {SCREEN_LANGUAGE, {}, "", "", "", "111"},
    };
    Load(ScreenPackage());
    // The installing screen installs nothing in a preview.
    gSetup.previewMode = 1;
    // All types run one after the other in the same frame, so each screen must also undo what the
    // one before it did. The version screen follows the finish screen, for instance, and has to
    // bring back Next and turn "A8.7" into "A8.2".
    for (const Case& c : cases) {
        SCOPED_TRACE("screen type " + std::to_string(c.type));
        Open(c.type);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(Item(1000 + i), c.texts.empty() ? Msg('A', c.type, 2 + i) : c.texts[i]) << 1000 + i;
        EXPECT_EQ(Text(GetDlgItem(header, ID_HEADER_TITLE)), Msg('A', c.type, 0));
        EXPECT_EQ(Text(GetDlgItem(header, ID_HEADER_SUBTITLE)), Msg('A', c.type, 1));
        EXPECT_EQ(Text(Button(ID_BACK)), c.back.empty() ? "A8.0" : c.back);
        EXPECT_EQ(Text(Button(ID_NEXT)), c.next.empty() ? "A8.1" : c.next);
        EXPECT_EQ(Text(Button(ID_CANCEL)), c.cancel.empty() ? "A8.2" : c.cancel);
        EXPECT_EQ(Usable(), c.usable);
        EXPECT_EQ(gSetup.activeScreen, screen);
        EXPECT_TRUE(gSetup.buttonMask & MASK_PLAIN_CANCEL) << "a preview closes without asking";
    }
}

TEST_F(Screens, BackIsNeverUsableOnTheFirstScreen) {
    Load(ScreenPackage());
    // Index 0 is the first screen of the sequence, where there is nothing to go back to.
    gSetup.sequenceIndex = 0;
    Open(SCREEN_WELCOME);
    EXPECT_EQ(Usable(), "011");
    // The exact comparison also shows that MASK_PLAIN_CANCEL is absent outside a preview.
    EXPECT_EQ(gSetup.buttonMask, MASK_NEXT | MASK_CANCEL);
}

// Text 1.3 replaces the usual caption of Next on this screen; when it is empty the general text
// 8.1 has to stay.
TEST_F(Screens, InformationKeepsNextWhenItsButtonTextIsEmpty) {
    PackageSpec spec = ScreenPackage();
    SetMessage(spec.languages[0], 1, 3, "");
    Load(spec);
    Open(SCREEN_INFORMATION);
    EXPECT_EQ(Text(Button(ID_NEXT)), "A8.1");
}

TEST_F(Screens, CaptionsFollowTheModeAndTheTitleFlag) {
    struct Case {
        bool fullScreen, titleInCaption;
        std::string title;
        std::string mainCaption, frameCaption;
    };
    const std::string longTitle(2000, 't');
    // The long title shows the limit of the caption: "A7.0 - " takes 7 characters, leaving 1016 of
    // the 2000, so 1023 remain in all. Outside full-screen mode the frame keeps its caption in
    // every row, and in full-screen mode the title goes to the frame instead of the main window.
    const Case cases[] = {
        {false, false, "Title", "A7.0", "frame"},
        {false, true, "Title", "A7.0 - Title", "frame"},
        {false, true, "", "A7.0", "frame"},
        {false, true, longTitle, "A7.0 - " + longTitle.substr(0, 1023 - 7), "frame"},
        {true, false, "Title", "A7.0", "A7.0"},
        {true, true, "Title", "A7.0", "Title"},
        // A screen without a title does not keep the one before it.
        {true, true, "", "A7.0", "A7.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fullScreen) + std::to_string(c.titleInCaption) + " " + c.title.substr(0, 10));
        PackageSpec spec = ScreenPackage();
        if (c.fullScreen) spec.flags |= SIF_FULLSCREEN;
        if (c.titleInCaption) spec.languages[0].flags2 |= LBF2_TITLE_IN_CAPTION;
        SetMessage(spec.languages[0], SCREEN_WELCOME, 0, c.title);
        // Releases the windows of the round before; in the first round there is nothing to
        // release.
        TearDown();
        Load(spec);
        // An old title is put there on purpose. If an empty title were simply skipped, this one
        // would still be showing in the last row.
        if (c.fullScreen) SetWindowTextA(frame, "an earlier title");
        else SetWindowTextA(frame, "frame");
        Open(SCREEN_WELCOME);
        EXPECT_EQ(Text(main), c.mainCaption);
        EXPECT_EQ(Text(frame), c.frameCaption);
    }
}

// The automatic bold is a default for plain titles only. With a tag of its own, "<i>Choose</i>"
// comes out italic and not bold, and the tags themselves are not shown.
TEST_F(Screens, HeaderTitleIsBoldUnlessItBringsItsOwnTags) {
    struct Case {
        std::string title, shown;
        bool bold, italic;
    };
    const Case cases[] = {
        {"<i>Choose</i>", "Choose", false, true},
        {"Choose", "Choose", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        PackageSpec spec = ScreenPackage();
        SetMessage(spec.languages[0], SCREEN_WELCOME, 0, c.title);
        TearDown();
        Load(spec);
        Open(SCREEN_WELCOME);
        HWND title = GetDlgItem(header, ID_HEADER_TITLE);
        EXPECT_EQ(Text(title), c.shown);
        CHARFORMAT2A f = Format(title);
        EXPECT_EQ((f.dwMask & CFM_BOLD) && (f.dwEffects & CFE_BOLD), c.bold);
        EXPECT_EQ((f.dwMask & CFM_ITALIC) && (f.dwEffects & CFE_ITALIC), c.italic);
    }
}

TEST_F(Screens, LicenceRadioButtonsDecideWhetherNextIsUsable) {
    Load(ScreenPackage());
    Open(SCREEN_LICENSE);
    // The declining button is checked from the start, so nobody can go on without choosing the
    // other one.
    EXPECT_EQ(IsDlgButtonChecked(screen, 1003), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(screen, 1002), BST_UNCHECKED);
    EXPECT_EQ(Usable(), "101");
    const struct {
        int click;
        std::string usable;
    } steps[] = {{1002, "111"}, {1003, "101"}, {1002, "111"}};
    // Accepting, declining and accepting again shows that the state follows each click and is not
    // merely released once.
    for (const auto& s : steps) {
        Click(s.click);
        EXPECT_EQ(Usable(), s.usable) << "after " << s.click;
        // The mask stays as the screen set it, without Next, even while Next is usable. The radio
        // buttons change the button itself, so the mask alone does not tell whether Next can be
        // pressed.
        EXPECT_EQ(gSetup.buttonMask, MASK_BACK | MASK_CANCEL);
    }
}

TEST_F(Screens, ConfirmationShowsTheFolderWithoutItsBackslash) {
    struct Case {
        std::string folder, shown, kept;
    };
    // Loaded first only to learn the target folder from which the rows are built.
    Load(ScreenPackage());
    const std::string target = package.target.path;
    // The backslash is dropped for display only. A drive's root keeps it, as "C:" alone would not
    // mean the root folder, and a folder stored without one gets it added in installDir.
    const Case cases[] = {
        {"C:\\", "Into C:\\ now, 100%", "C:\\"},
        {target + "\\", "Into " + target + " now, 100%", target + "\\"},
        {target, "Into " + target + " now, 100%", target + "\\"},
    };
    PackageSpec spec = ScreenPackage();
    // Text 3 is the one control 1001 shows. The doubled percent sign has to come out single, which
    // shows that the text goes through the formatting and is not just searched for %s.
    SetMessage(spec.languages[0], SCREEN_CONFIRMATION, 3, "Into %s now, 100%%");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        TearDown();
        Load(spec);
        // Set after Load, which puts the fixture's own target there, and before Open, which builds
        // the text from it.
        CopyString(gSetup.installDir, c.folder.c_str(), PATH_SIZE);
        Open(SCREEN_CONFIRMATION);
        EXPECT_EQ(Item(1001), c.shown);
        EXPECT_EQ(gSetup.installDir, c.kept);
    }
}

TEST_F(Screens, ConfirmationAsksAboutWriteProtectedFiles) {
    struct Case {
        bool readOnly;
        std::string question;
        int answer;
        bool stays;
    };
    // Only No to a question that was asked keeps the screen. In the last row the package has no
    // text for it, so the files are overwritten without asking although the answer would have been
    // No.
    const Case cases[] = {
        {false, "Overwrite?", IDNO, false},
        {true, "Overwrite?", IDNO, true},
        {true, "Overwrite?", IDYES, false},
        {true, "", IDNO, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.readOnly) + c.question + std::to_string(c.answer));
        PackageSpec spec = ScreenPackage();
        SetMessage(spec.languages[0], 7, 7, c.question);
        TearDown();
        Load(spec);
        // The flag is set by hand; no write-protected file has to exist for this.
        gSetup.readOnlyFilesFound = c.readOnly;
        Open(SCREEN_CONFIRMATION);
        BoxAnswerer answerer(c.answer, frame);
        // A consumed command means the screen kept Next to itself and the wizard does not move on.
        EXPECT_EQ(Consumed(ID_NEXT), c.stays);
        std::vector<std::string> asked = answerer.Stop();
        bool asks = c.readOnly && !c.question.empty();
        EXPECT_EQ(asked, asks ? std::vector<std::string>{c.question} : std::vector<std::string>{});
    }
}

// A package whose space figures are known: 3 MB and a byte, and a byte.
PackageSpec DirectoryPackage() {
    PackageSpec spec = ScreenPackage();
    // Text 3.8 is the pattern for both space figures.
    SetMessage(spec.languages[0], SCREEN_DIRECTORY, 8, "%d MB");
    spec.languages[0].files = {File("big.bin", Pattern(3 * 1024 * 1024 + 1)), File("one.txt", {'1'})};
    return spec;
}

TEST_F(Screens, DirectoryScreenShowsTheFolderAndBothFigures) {
    Load(DirectoryPackage());
    const std::string target = package.target.path;
    // The backslash at the end must not appear in the field.
    CopyString(gSetup.installDir, (target + "\\").c_str(), PATH_SIZE);
    Open(SCREEN_DIRECTORY);
    EXPECT_EQ(Item(ID_FOLDER), target);
    EXPECT_EQ(Item(ID_SPACE_NEEDED_LABEL), "A3.6");
    EXPECT_EQ(Item(ID_SPACE_AVAILABLE_LABEL), "A3.7");
    EXPECT_EQ(Item(ID_BROWSE), "...");
    // Rounded up: the byte beyond 3 MB and the one-byte file make 4.
    EXPECT_EQ(Item(ID_SPACE_NEEDED), "4 MB");
    // The free space depends on the machine, so the test can only require that it is not zero.
    std::string available = Item(ID_SPACE_AVAILABLE);
    EXPECT_NE(available, "0 MB");
    EXPECT_FALSE(GetWindowLongA(GetDlgItem(screen, ID_FOLDER), GWL_STYLE) & ES_READONLY);
    // 259 characters and the terminating zero fill the 260 bytes of a Windows MAX_PATH buffer.
    EXPECT_EQ(SendDlgItemMessageA(screen, ID_FOLDER, EM_GETLIMITTEXT, 0, 0), 259) << "no folder is cut short";

    // Every change of the field counts at once; a folder on no drive has 0 MB.
    SetWindowTextA(GetDlgItem(screen, ID_FOLDER), "Q:\\Nowhere");
    // While typing goes on the folder is taken exactly as it stands; the closing backslash is
    // added only when Next is accepted.
    EXPECT_STREQ(gSetup.installDir, "Q:\\Nowhere");
    EXPECT_EQ(Item(ID_SPACE_AVAILABLE), "0 MB");
    SetWindowTextA(GetDlgItem(screen, ID_FOLDER), "C:\\");
    EXPECT_STREQ(gSetup.installDir, "C:\\") << "a drive's root keeps its backslash";
    EXPECT_NE(Item(ID_SPACE_AVAILABLE), "0 MB");
}

TEST_F(Screens, DirectoryScreenCountsBeyondFourGigabytes) {
    Load(DirectoryPackage());
    // Two entries of nearly 4 GB each: the sum needs more than 32 bits.
    for (uint32_t i = 0; i < 2; i++) PutU32(package.Entry(i) + FE_FILE_SIZE, 0xFFFFF000);
    Open(SCREEN_DIRECTORY);
    // Twice 0xFFFFF000 is 8589926400 bytes, 8192 short of 8192 MB, and is rounded up to it. A sum
    // cut to 32 bits would give 4096 MB. Only the size fields are changed, so no such amount of
    // data is needed.
    EXPECT_EQ(Item(ID_SPACE_NEEDED), "8192 MB");
}

TEST_F(Screens, DirectoryScreenWithAFixedFolder) {
    PackageSpec spec = DirectoryPackage();
    // Clearing the flag is all that makes the folder fixed: the field becomes read-only and Browse
    // is disabled.
    spec.languages[0].flags &= ~LBF_DIR_CHANGEABLE;
    Load(spec);
    Open(SCREEN_DIRECTORY);
    EXPECT_TRUE(GetWindowLongA(GetDlgItem(screen, ID_FOLDER), GWL_STYLE) & ES_READONLY);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(screen, ID_BROWSE)));
    // The field cannot be edited, so the focus goes straight to the button the user needs next.
    EXPECT_EQ(GetFocus(), Button(ID_NEXT));
}

TEST_F(Screens, DirectoryScreenChecksTheFolderOnNext) {
    struct Case {
        const char* name;
        std::string folder;
        int answer;
        std::vector<std::string> asked;
        bool stays, created;
    };
    TempDir temp;
    // Two missing levels, so that accepting has to create the parent folder as well.
    const std::string missing = temp / "new\\deeper";
    // The order matters: "declined" needs the folder to be missing, and "created" makes it. For
    // "existing" the last column only says that the folder is there afterwards.
    const Case cases[] = {
        {"empty", "", IDOK, {"A7.5"}, true, false},
        {"declined", missing, IDNO, {"A7.6"}, true, false},
        {"created", missing, IDYES, {"A7.6"}, false, true},
        {"existing", temp.path, IDOK, {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        Load(DirectoryPackage());
        Open(SCREEN_DIRECTORY);
        SetWindowTextA(GetDlgItem(screen, ID_FOLDER), c.folder.c_str());
        BoxAnswerer answerer(c.answer, frame);
        EXPECT_EQ(Consumed(ID_NEXT), c.stays);
        EXPECT_EQ(answerer.Stop(), c.asked);
        // The flag follows the outcome: it is set only when the screen lets Next through.
        EXPECT_EQ(gSetup.folderChecksPassed, !c.stays);
        if (!c.folder.empty()) EXPECT_EQ(Exists(c.folder), c.created);
        // An accepted folder is stored with a closing backslash, unlike the text in the field.
        if (!c.stays) EXPECT_STREQ(gSetup.installDir, (c.folder + "\\").c_str());
    }
}

// The folder the package proposes is made without a question on a first
// installation, as a Windows setup does; a folder the user changed, one an
// earlier installation recorded, and a set with ask_create_folder ask.
TEST_F(Screens, DirectoryScreenAsksBeforeMakingAFolderOnlyWhenItIsNotTheProposedOne) {
    TempDir temp;
    const std::string proposed = temp / "Proposed\\Sample", earlier = temp / "Earlier";
    CreateDirectoryA(earlier.c_str(), 0);
    // A key of the tests' own under the current user plays the record of an earlier installation;
    // it is deleted at the end of the test.
    const char kKey[] = "Software\\setupkit-tests\\proposed-folder";
    HKEY k;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, 0, 0, KEY_ALL_ACCESS, 0, &k, 0), ERROR_SUCCESS);
    // The length of a REG_SZ value counts the terminating zero, hence the 1.
    RegSetValueExA(k, "Dir", 0, REG_SZ, (const BYTE*)earlier.c_str(), (DWORD)earlier.size() + 1);
    RegCloseKey(k);
    // Different case and an extra backslash still name the same folder, so typing the proposal
    // this way must not bring up the question.
    std::string upper = proposed;
    for (char& c : upper) c = (char)toupper((unsigned char)c);
    struct Case {
        const char* name;
        std::string typed;   // into the field; the proposal stays there when empty
        bool ask, earlier;   // the set's option; an earlier installation recorded
        std::vector<std::string> asked;
    };
    // In the last row the registry turns the proposal into the earlier folder. Typing the
    // package's own proposal then counts as a change and is asked about.
    const Case cases[] = {
        {"untouched", "", false, false, {}},
        {"typed as proposed", upper + "\\", false, false, {}},
        {"changed", temp / "Other\\Sample", false, false, {"A7.6"}},
        {"option", "", true, false, {"A7.6"}},
        {"earlier installation", proposed, false, true, {"A7.6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetCurrentDirectoryA(temp.path.c_str());  // the checks leave the made folder current
        // Windows refuses to remove the current folder, so the line above has to leave it first.
        // Only the last level is removed, which is enough to make the folder missing again for
        // this row.
        RemoveDirectoryA(proposed.c_str());
        ASSERT_FALSE(Exists(proposed));
        PackageSpec spec = DirectoryPackage();
        spec.languages[0].installDir = proposed;
        if (c.ask) spec.languages[0].flags2 |= LBF2_ASK_CREATE_FOLDER;
        if (c.earlier) spec.languages[0].previousFolder = {ROOT_CURRENT_USER, kKey, "Dir"};
        Load(spec);
        // The fixture aims at its target: the setup's own proposal is back.
        CopyString(gSetup.installDir, gSetup.setInstallDir[0], PATH_SIZE);
        EXPECT_STREQ(gSetup.installDir, c.earlier ? earlier.c_str() : proposed.c_str());
        Open(SCREEN_DIRECTORY);
        // The field is left entirely alone when the row keeps the proposal, so that "untouched"
        // really means no change notice reached the screen.
        if (c.earlier || !c.typed.empty()) SetWindowTextA(GetDlgItem(screen, ID_FOLDER), (c.typed.empty() ? proposed : c.typed).c_str());
        BoxAnswerer answerer(IDYES, frame);
        EXPECT_FALSE(Consumed(ID_NEXT));
        EXPECT_EQ(answerer.Stop(), c.asked);
        EXPECT_TRUE(Exists(c.typed.empty() || c.earlier ? proposed : c.typed)) << "made";
    }
    RegDeleteKeyA(HKEY_CURRENT_USER, kKey);
}

TEST_F(Screens, DirectoryScreenRefusesAMissingRequiredFileAndAFileInUse) {
    TempDir temp;
    PackageSpec spec = DirectoryPackage();
    // The file does not exist yet, so the first Next must be refused with 7.35.
    spec.requiredFile = temp / "needed.dll";
    Load(spec);
    Open(SCREEN_DIRECTORY);
    SetWindowTextA(GetDlgItem(screen, ID_FOLDER), temp.path.c_str());
    {
        BoxAnswerer answerer(IDOK, frame);
        EXPECT_TRUE(Consumed(ID_NEXT));
        EXPECT_EQ(answerer.Stop(), std::vector<std::string>{"A7.35"});
    }
    WriteAll(temp / "needed.dll", {1});

    // A file that must not be in use, held open by someone else.
    spec.languages[0].files[1].flags2 |= IN_USE_FORBIDDEN;
    TearDown();
    Load(spec);
    Open(SCREEN_DIRECTORY);
    const std::string held = temp / "one.txt";
    WriteAll(held, {'0'});
    // A share mode of 0 makes every other attempt to open the file fail as long as the handle is
    // open, just as a program using it would.
    HANDLE h = CreateFileA(held.c_str(), GENERIC_READ, 0, 0, OPEN_EXISTING, 0, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    SetWindowTextA(GetDlgItem(screen, ID_FOLDER), temp.path.c_str());
    {
        BoxAnswerer answerer(IDOK, frame);
        EXPECT_TRUE(Consumed(ID_NEXT));
        EXPECT_EQ(answerer.Stop(), std::vector<std::string>{"A7.10"});
    }
    // The refusal leaves the full path of the file in errorDetail.
    EXPECT_STREQ(gSetup.errorDetail, (held).c_str());
    // The two flags differ here: the required file was found, so that check is done, while the
    // folder as a whole has not passed.
    EXPECT_TRUE(gSetup.requiredFileTested);
    EXPECT_FALSE(gSetup.folderChecksPassed);
    // Once the handle is closed the same screen lets Next through. A refusal is therefore not
    // remembered, and the checks run again with each press.
    CloseHandle(h);
    BoxAnswerer answerer(IDOK, frame);
    EXPECT_FALSE(Consumed(ID_NEXT));
    EXPECT_EQ(answerer.Stop(), std::vector<std::string>{});
}

TEST_F(Screens, DirectoryScreenInAPreviewChecksNothing) {
    TempDir temp;
    Load(DirectoryPackage());
    gSetup.previewMode = 1;
    Open(SCREEN_DIRECTORY);
    SetWindowTextA(GetDlgItem(screen, ID_FOLDER), (temp / "never").c_str());
    BoxAnswerer answerer(IDYES, frame);
    // The answer does not matter here, only that no box appeared and no folder was made. The
    // answerer would say Yes, so a question asked by mistake would show up in both checks.
    Consumed(ID_NEXT);
    EXPECT_EQ(answerer.Stop(), std::vector<std::string>{});
    EXPECT_FALSE(Exists(temp / "never"));
}

TEST_F(Screens, InstallingScreenInAPreviewInstallsNothing) {
    Load(ScreenPackage());
    gSetup.previewMode = 1;
    Open(SCREEN_INSTALLING);
    EXPECT_FALSE(gSetup.installRunning);
    // 0 means that the screen has not asked the wizard to move on.
    EXPECT_EQ(gSetup.wizardCommand, 0);
    EXPECT_FALSE(Consumed(ID_CANCEL)) << "the button bar closes a preview";
    EXPECT_EQ(gSetup.progressScreen, screen);
}

TEST_F(Screens, InstallingScreenStartsTheInstallationAndMovesTheBar) {
    PackageSpec spec = ScreenPackage();
    spec.languages[0].files = {File("a.txt", Pattern(100))};
    Load(spec);
    Open(SCREEN_INSTALLING);
    EXPECT_TRUE(gSetup.installRunning);
    EXPECT_EQ(gSetup.wizardCommand, 0);
    HWND progress = GetDlgItem(screen, 1009);
    // Values above 100 are held at 100, as 150 shows.
    for (unsigned percent : {0u, 40u, 100u, 150u}) {
        SetProgressPercent(percent);
        EXPECT_EQ(SendMessageA(progress, PBM_GETPOS, 0, 0), percent > 100 ? 100 : (LRESULT)percent);
    }
    DestroyWindow(screen);
    // Keeps TearDown from destroying the window a second time.
    screen = 0;
    EXPECT_EQ(gSetup.progressBar, (HWND)0) << "a destroyed screen no longer gets reports";
    // With the bar gone this call has nothing to update and must simply return.
    SetProgressPercent(10);
}

TEST_F(Screens, InstallingScreenShowsTheFileAndThePercentage) {
    PackageSpec spec = ScreenPackage();
    spec.languages[0].files = {File("a.txt", Pattern(100))};
    Load(spec);
    Open(SCREEN_INSTALLING);
    // This local name hides the fixture's button bar; inside this test it means the progress bar.
    HWND bar = GetDlgItem(screen, ID_PROGRESS_BAR);
    const std::pair<unsigned, std::string> percents[] = {{0, "0%"}, {57, "57%"}, {100, "100%"}, {250, "100%"}};
    for (const auto& [percent, text] : percents) {
        SetProgressPercent(percent);
        EXPECT_EQ(Item(ID_PROGRESS_PERCENT), text);
        EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), (LRESULT)std::min(percent, 100u));
    }
    // The first path fits and is shown whole. The second loses its middle folders but keeps the
    // start and the file name, the part that changes from file to file.
    const std::pair<std::string, std::string> files[] = {
        {"C:\\Sample\\readme.txt", "C:\\Sample\\readme.txt"},
        {"C:\\Program Files\\Sample\\data\\sounds\\start.wav", "C:\\Program Files\\...\\start.wav"},
    };
    for (const auto& [path, shown] : files) {
        SetProgressFile(path.c_str());
        EXPECT_EQ(Item(ID_PROGRESS_FILE), shown);
    }

    // A layout may leave out the text or the bar: the other still shows.
    for (int missing : {ID_PROGRESS_PERCENT, ID_PROGRESS_BAR}) {
        std::vector<Control> controls = ControlsFor(SCREEN_INSTALLING);
        controls.erase(std::remove_if(controls.begin(), controls.end(), [&](const Control& c) { return c.id == missing; }),
                       controls.end());
        gSetup.previewMode = 1;  // shows the screen without installing
        Open(SCREEN_INSTALLING, controls);
        SetProgressPercent(30);
        if (missing == ID_PROGRESS_BAR) EXPECT_EQ(Item(ID_PROGRESS_PERCENT), "30%");
        else EXPECT_EQ(SendDlgItemMessageA(screen, ID_PROGRESS_BAR, PBM_GETPOS, 0, 0), 30);
    }
}

TEST_F(Screens, InstallingScreenGoesOnWhenTheChecksFail) {
    Load(ScreenPackage());
    // An empty folder makes the checks fail before anything is written.
    gSetup.installDir[0] = 0;
    Open(SCREEN_INSTALLING);
    EXPECT_FALSE(gSetup.installRunning);
    // The screen does not stop at the error but asks the wizard for Next itself, leaving
    // errorState set for the finish screen to report.
    EXPECT_EQ(gSetup.wizardCommand, ID_NEXT);
    EXPECT_NE(gSetup.errorState, 0);
}

TEST_F(Screens, CancelDuringTheInstallationAsksFirst) {
    struct Case {
        bool plainCancel;
        int answer;
        std::vector<std::string> boxes;
        bool consumed, cancelled;
    };
    // After Yes a second box follows, 7.15, so two texts are expected. With plainCancel the screen
    // leaves the command alone, and its own state stays unchanged.
    const Case cases[] = {
        {false, IDNO, {"A7.13"}, true, false},
        {false, IDYES, {"A7.13", "A7.15"}, true, true},
        // Left to the button bar, which cancels without a question.
        {true, IDYES, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.plainCancel) + " " + std::to_string(c.answer));
        PackageSpec spec = ScreenPackage();
        spec.languages[0].files = {File("a.txt", Pattern(100))};
        TearDown();
        Load(spec);
        Open(SCREEN_INSTALLING);
        // Cancelling means something only while files are being installed, so the rest of the
        // round would prove nothing without this.
        ASSERT_TRUE(gSetup.installRunning);
        gSetup.plainCancel = c.plainCancel;
        BoxAnswerer answerer(c.answer, frame);
        EXPECT_EQ(Consumed(ID_CANCEL), c.consumed);
        EXPECT_EQ(answerer.Stop(), c.boxes);
        EXPECT_EQ(gSetup.wizardCommand, c.cancelled ? ID_CANCEL : 0);
        EXPECT_EQ(gSetup.setupAborted, c.cancelled);
        EXPECT_EQ(gSetup.installRunning, !c.cancelled);
        // After No the installation is still running and has to be ended before the next round
        // loads another package.
        if (gSetup.installRunning) AbortInstallation();
    }
}

TEST_F(Screens, InstallingAsksAboutNewerAndOtherLanguageFilesBeforeWriting) {
    // Version and language are taken from a real DLL, copied to a folder that lasts only for the
    // block below. The rows are then built relative to them, so no particular version is assumed.
    FileVersion existing;
    {
        TempDir probe;
        ASSERT_TRUE(CopyVersionedDll(probe / "v.dll"));
        ASSERT_TRUE(ReadFileVersion(probe / "v.dll", &existing));
    }
    ASSERT_NE(existing.language, 0) << "the file names its language";
    const uint16_t language = existing.language;

    struct Case {
        const char* name;
        uint32_t flags;
        bool older;               // the packaged version is older than the file there
        bool otherLanguage;
        int answer;
        std::vector<std::string> asked;
        bool replaced;
    };
    // Each question depends on its own flag. The last row sets both, but with the same version and
    // language there is nothing to ask, and the file is replaced.
    const Case cases[] = {
        {"newer one kept after No", EF_CHECK_VERSION, true, false, IDNO, {"A7.29"}, false},
        {"newer one replaced after Yes", EF_CHECK_VERSION, true, false, IDYES, {"A7.29"}, true},
        {"other language kept after No", EF_CHECK_LANGUAGE, false, true, IDNO, {"A7.30"}, false},
        {"same version and language: no question", EF_CHECK_VERSION | EF_CHECK_LANGUAGE, false, false, IDNO, {},
         true},
    };
    const std::vector<uint8_t> packaged = Pattern(700);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackageSpec spec = ScreenPackage();
        FileSpec f = File("versioned.dll", packaged);
        f.flags |= c.flags;
        // Both halves are joined to one 64-bit number so that subtracting 1 borrows correctly:
        // 0x00050001 and 0 become 0x00050000 and 0xFFFFFFFF, the version just below. Subtracting
        // from the low half alone would make that version newer.
        uint64_t version = ((uint64_t)existing.ms << 32 | existing.ls) - (c.older ? 1 : 0);
        // Flipping the lowest bit is enough to get a language that is surely different.
        f.version = VersionSpec{(uint32_t)(version >> 32), (uint32_t)version, 0, 0,
                                (uint16_t)(c.otherLanguage ? language ^ 1 : language)};
        spec.languages[0].files = {f};
        TearDown();
        Load(spec);
        const std::string target = package.target / "versioned.dll";
        // The file has to be in the target before Open, as the comparison takes place while the
        // screen is being created.
        ASSERT_TRUE(CopyVersionedDll(target));
        const std::vector<uint8_t> before = ReadAll(target);
        // Started before Open, unlike in the tests of Next, because the questions are asked during
        // the screen's initialisation.
        BoxAnswerer answerer(c.answer, frame);
        Open(SCREEN_INSTALLING);
        // The questions come before the first file is written.
        EXPECT_EQ(answerer.Stop(), c.asked);
        EXPECT_TRUE(ReadAll(target) == before);
        ASSERT_TRUE(gSetup.installRunning);
        // The test does the work step by step itself; a step returns true as long as there is more
        // to do.
        while (InstallStep()) {}
        EXPECT_EQ(gSetup.errorState, 0);
        // Together the two checks allow only the complete new file or the untouched old one, not
        // one that was partly written.
        EXPECT_EQ(ReadAll(target) == packaged, c.replaced);
        EXPECT_EQ(ReadAll(target) == before, !c.replaced);
        FinishInstallation();
    }
}

TEST_F(Screens, CancelAfterTheInstallationEndsTheWizardWithoutAQuestion) {
    // Without a finish screen the installing screen stays when it is done.
    PackageSpec spec = ScreenPackage();
    spec.languages[0].files = {File("a.txt", Pattern(100))};
    Load(spec);
    Open(SCREEN_INSTALLING);
    // Runs the installation to its end, so that Cancel meets a finished one.
    while (InstallStep()) {}
    FinishInstallation();
    ASSERT_FALSE(gSetup.installRunning);
    ASSERT_EQ(gSetup.errorState, 0);
    BoxAnswerer answerer(IDYES, frame);
    // The screen still handles the command itself: it sets wizardCommand to end the wizard, but
    // without marking the setup as aborted.
    EXPECT_TRUE(Consumed(ID_CANCEL));
    EXPECT_EQ(answerer.Stop(), std::vector<std::string>{}) << "nothing is being installed any more";
    EXPECT_EQ(gSetup.wizardCommand, ID_CANCEL);
    EXPECT_FALSE(gSetup.setupAborted);
    EXPECT_TRUE(Exists(package.target / "a.txt"));
}

TEST_F(Screens, FinishScreenReportsTheFailure) {
    struct Case {
        std::string name;
        // Below 1000 the state is also the index of its text in group 7, so 31 leads to "Damaged".
        // 1000 stands for a system error, whose text comes from Windows.
        int state;
        std::string detail;
        uint32_t systemCode, dataCode;
        std::string report;  // "" for state 1000: built from the system's text below
    };
    const std::string path = "C:\\Sample\\data.bin";
    // Fetches the text Windows has for a code, so that the expected report fits the language of
    // the machine. The line break Windows adds at the end is cut off, and a code without a text
    // gives an empty string.
    auto systemText = [](uint32_t code) {
        char text[600] = "";
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, 0, code, 0, text, sizeof(text), 0);
        std::string s = text;
        while (!s.empty() && (unsigned char)s.back() <= ' ') s.pop_back();
        return s;
    };
    // State 15 shows its text as it is, without the "Failed" wrapper and with %s left in place.
    // State 31 adds the data code as at least four hex digits, 0x1F as 001F, and only when it is
    // not 0; state 12 ignores it. The system code 0x2FFFFFFF has no text and appears as the
    // decimal number 805306367.
    const Case cases[] = {
        {"abandoned", 15, path, 0, 0, "Stopped %s"},
        {"invalid data with code", 31, path, 0, 0x1F, "Failed: " + path + ": Damaged (error 001F)"},
        {"invalid data without code", 31, path, 0, 0, "Failed: " + path + ": Damaged"},
        {"invalid data without path", 31, "", 0, 0x4100, "Failed: Damaged (error 4100)"},
        {"system error", 1000, path, ERROR_ACCESS_DENIED, 0, "Failed: " + path + ": " + systemText(ERROR_ACCESS_DENIED)},
        {"system error without text", 1000, path, 0x2FFFFFFF, 0, "Failed: " + path + ": 805306367"},
        {"other state", 12, path, 0, 0x1F, "Failed: No room for " + path},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackageSpec spec = ScreenPackage();
        LanguageSpec& l = spec.languages[0];
        SetMessage(l, 6, 5, "Failed: %s");
        // This text, the view button and the check box would all take effect after a success. They
        // are switched on so that their absence can only come from the failure.
        SetMessage(l, 6, 9, "Restart always");
        SetMessage(l, 7, 15, "Stopped %s");
        SetMessage(l, 7, 31, "Damaged");
        SetMessage(l, 7, 12, "No room for %s");
        l.flags |= LBF_VIEW_BUTTON | LBF_RUN_CHECKBOX;
        SetMessage(l, 6, 6, "View");
        SetMessage(l, 6, 7, "Run");
        TearDown();
        Load(spec);
        gSetup.errorState = c.state;
        CopyString(gSetup.errorDetail, c.detail.c_str(), PATH_SIZE);
        gSetup.systemErrorCode = c.systemCode;
        gSetup.decompressError = c.dataCode;
        gSetup.restartState = RESTART_NEEDED;
        Open(SCREEN_FINISH);
        EXPECT_EQ(Item(1000), c.report);
        EXPECT_FALSE(Shown(1001));
        EXPECT_FALSE(Shown(1002));
        EXPECT_FALSE(Shown(1014));
        EXPECT_FALSE(Shown(1015));
        // Hides the fixture's main window in this loop; here it is the rectangle of the report.
        RECT main = Place(1000);
        EXPECT_EQ(main.top, 10);
        EXPECT_EQ(main.bottom, 90) << "the report takes the room of the hidden texts";
        EXPECT_EQ(main.right - main.left, 290);
        EXPECT_TRUE(gSetup.setupAborted);
        EXPECT_EQ(gSetup.restartState, RESTART_NONE) << "a failed run asks for no restart";
        EXPECT_EQ(gSetup.errorState, c.state);
    }
}

TEST_F(Screens, FinishScreenWithAFileThatWasNotPlaced) {
    PackageSpec spec = ScreenPackage();
    LanguageSpec& l = spec.languages[0];
    l.files = {File("a.txt", Pattern(10)), File("b.txt", Pattern(10))};
    SetMessage(l, 6, 5, "Failed: %s");
    SetMessage(l, 6, 9, "Restart always");
    SetMessage(l, 7, 22, "Some files are missing");
    Load(spec);
    // The result is written straight into the loaded entry, as if an installation had ended
    // without placing the file. It has to happen after Load and before Open.
    PutU16(package.Entry(package.Status(0) == 0 ? 1 : 0) + FE_KIND, STATUS_CANNOT_PLACE);
    Open(SCREEN_FINISH);
    // No error was set beforehand: the finish screen finds the entry itself and derives state 22
    // from it.
    EXPECT_EQ(gSetup.errorState, 22);
    EXPECT_EQ(Item(1000), "Failed: Some files are missing");
    EXPECT_EQ(gSetup.restartState, RESTART_NONE);
    EXPECT_TRUE(gSetup.setupAborted);
}

TEST_F(Screens, FinishScreenOffersTheViewButtonAndTheRunCheckBox) {
    struct Case {
        std::string name;
        uint16_t flags;
        bool firstTextEmpty, restart, filesInUse;
        bool view, run;
        int runTop;
        std::string second, third;
    };
    // The check box moves from 160 to 130 only when there is neither a view button nor a text 6.3;
    // the next text then moves up as well. With the button shown it stays at 160 even if the text
    // is empty. A pending restart hides the check box but not the button.
    const Case cases[] = {
        {"neither", 0, false, false, false, false, false, 160, "A6.3", "A6.4"},
        {"both", LBF_VIEW_BUTTON | LBF_RUN_CHECKBOX, true, false, false, true, true, 160, "", "A6.4"},
        {"run below a text", LBF_RUN_CHECKBOX, false, false, false, false, true, 160, "A6.3", "A6.4"},
        {"run moves up", LBF_RUN_CHECKBOX, true, false, false, false, true, 130, "A6.4", ""},
        {"no run before a restart", LBF_VIEW_BUTTON | LBF_RUN_CHECKBOX, false, true, false, true, false, 160, "A6.3", "A6.4"},
        {"files in use", 0, false, false, true, false, false, 160, "In use", "A6.4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackageSpec spec = ScreenPackage();
        LanguageSpec& l = spec.languages[0];
        l.flags |= c.flags;
        // The captions are there in every row, so only the flags decide what appears.
        SetMessage(l, 6, 6, "View");
        SetMessage(l, 6, 7, "Run");
        SetMessage(l, 6, 10, "In use");
        if (c.firstTextEmpty) SetMessage(l, 6, 3, "");
        // Text 6.9 is a switch as well as a text: once it is not empty, a successful run needs a
        // restart.
        if (c.restart) SetMessage(l, 6, 9, "Restart always");
        TearDown();
        Load(spec);
        gSetup.filesInUse = c.filesInUse;
        Open(SCREEN_FINISH);
        EXPECT_EQ(Shown(1014), c.view);
        EXPECT_EQ(Shown(1015), c.run);
        EXPECT_EQ(Item(1014), c.view ? "View" : "");
        EXPECT_EQ(Item(1015), c.run ? "Run" : "");
        EXPECT_EQ(Place(1015).top, c.runTop);
        EXPECT_EQ(Place(1015).left, 150);
        EXPECT_EQ(Item(1000), "A6.2");
        EXPECT_EQ(Item(1001), c.second);
        EXPECT_EQ(Item(1002), c.third);
        EXPECT_EQ(Item(1003), "");
        EXPECT_EQ(gSetup.restartState, c.restart ? RESTART_NEEDED : RESTART_NONE);
        EXPECT_FALSE(gSetup.setupAborted);
        EXPECT_EQ(gSetup.errorState, 0);
    }
}

TEST_F(Screens, FinishScreenLeavesOnlyCancel) {
    Load(ScreenPackage());
    gSetup.runFinalPrograms = true;
    Open(SCREEN_FINISH);
    EXPECT_FALSE(Visible(Button(ID_BACK)));
    EXPECT_FALSE(Visible(Button(ID_NEXT)));
    EXPECT_TRUE(Visible(Button(ID_CANCEL)));
    EXPECT_TRUE(IsWindowEnabled(Button(ID_CANCEL)));
    EXPECT_EQ(Text(Button(ID_CANCEL)), "A8.7") << "the finish button's own text";
    EXPECT_TRUE(GetWindowLongA(Button(ID_CANCEL), GWL_STYLE) & BS_DEFPUSHBUTTON);
    EXPECT_FALSE(GetWindowLongA(Button(ID_NEXT), GWL_STYLE) & BS_DEFPUSHBUTTON);
    // The default id has to move along with the button style. If only the look changed, Enter
    // would still go to Next, which is hidden here.
    EXPECT_EQ(LOWORD(SendMessageA(bar, DM_GETDEFID, 0, 0)), ID_CANCEL);
    EXPECT_EQ(gSetup.buttonMask, MASK_CANCEL | MASK_PLAIN_CANCEL);

    // The check box keeps its state in the run's choice.
    EXPECT_EQ(IsDlgButtonChecked(screen, 1015), BST_CHECKED);
    // Two clicks, to see the choice change in both directions.
    Click(1015);
    EXPECT_FALSE(gSetup.runFinalPrograms);
    Click(1015);
    EXPECT_TRUE(gSetup.runFinalPrograms);

    // Next still counts as finishing although its button is hidden, and both ids end the wizard
    // through Cancel. The view button is handled too but leaves the wizard where it is.
    for (int id : {(int)ID_NEXT, (int)ID_CANCEL, 1014}) {
        gSetup.wizardCommand = 0;
        EXPECT_TRUE(Consumed(id)) << id;
        EXPECT_EQ(gSetup.wizardCommand, id == 1014 ? 0 : ID_CANCEL) << id;
    }
}

TEST_F(Screens, VersionScreenSwitchesEveryTextAtOnce) {
    PackageSpec spec = ScreenPackage();
    spec.languages.push_back(NamedTexts('B', "Beta", 0x0407));
    Load(spec);
    ASSERT_EQ(gSetup.currentLanguage, 0);
    Open(SCREEN_VERSION);
    EXPECT_EQ(Item(1021), "Alpha");
    EXPECT_EQ(Item(1022), "Beta");
    // With two language sets the third radio button has no name to show.
    EXPECT_EQ(Item(1023), "");
    EXPECT_EQ(IsDlgButtonChecked(screen, 1021), BST_CHECKED);
    EXPECT_EQ(Item(1000), "A10.2");

    // Switching to B and back to A shows that no text of the set left behind remains in the
    // screen, the header, the button bar or the main window.
    for (char set : {'B', 'A'}) {
        SCOPED_TRACE(set);
        Click(set == 'B' ? 1022 : 1021);
        EXPECT_EQ(gSetup.currentLanguage, set - 'A');
        for (int i = 0; i < 4; i++) EXPECT_EQ(Item(1000 + i), Msg(set, 10, 2 + i));
        EXPECT_EQ(Text(GetDlgItem(header, ID_HEADER_TITLE)), Msg(set, 10, 0));
        EXPECT_EQ(Text(GetDlgItem(header, ID_HEADER_SUBTITLE)), Msg(set, 10, 1));
        EXPECT_EQ(Text(Button(ID_BACK)), Msg(set, 8, 0));
        EXPECT_EQ(Text(Button(ID_NEXT)), Msg(set, 8, 1));
        EXPECT_EQ(Text(Button(ID_CANCEL)), Msg(set, 8, 2));
        EXPECT_EQ(Text(main), Msg(set, 7, 0));
        EXPECT_EQ(Usable(), "111");
    }
}

TEST_F(Screens, RestartQuestion) {
    struct Case {
        std::string name;
        UINT message;
        WPARAM wParam;
        int result;
        std::string later;  // the second button's own text; empty: the exit button's
    };
    // 1 means restart and 2 means not now; closing the box counts as not now, so a restart happens
    // only by an explicit choice.
    const Case cases[] = {
        {"restart", WM_COMMAND, 1, 1, "A8.8"},
        {"not now", WM_COMMAND, 2, 2, "A8.8"},
        {"closed", WM_CLOSE, 0, 2, "A8.8"},
        {"a package without the text", WM_COMMAND, 2, 2, ""},
    };
    PackageSpec spec = ScreenPackage();
    SetMessage(spec.languages[0], 6, 8, "Restart <b>now</b>?");
    // A font made here has a handle of its own, so finding it in the question's control shows that
    // the dialog font was really used.
    HFONT font = CreateFontA(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetMessage(spec.languages[0], 8, 8, c.later);
        Load(spec);
        gSetup.dialogFont = font;
        struct Seen {
            std::string caption, restart, notNow, question;
            HFONT font;
        } seen = {};
        // ShowRestartDialog returns only after an answer, so this thread waits for the box, reads
        // it and replies. It looks up to 1000 times, 5 ms apart; if no box comes, the recorded
        // texts stay empty and the checks below fail.
        std::thread answer([&] {
            HWND box = 0;
            for (int i = 0; i < 1000 && !(box = FindBox(frame)); i++) Sleep(5);
            if (!box) return;
            // Everything is read before the answer is posted, because the controls vanish with the
            // box.
            seen = {Text(box), Text(GetDlgItem(box, 1)), Text(GetDlgItem(box, 2)), Text(GetDlgItem(box, 1000)),
                    (HFONT)SendMessageA(GetDlgItem(box, 1000), WM_GETFONT, 0, 0)};
            PostMessageA(box, c.message, c.wParam, 0);
        });
        int result = ShowRestartDialog();
        // The other thread fills seen, so it must not be read before the join.
        answer.join();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(seen.caption, "A7.0");
        EXPECT_EQ(seen.restart, "A8.6");
        // Without a text of its own the second button falls back to 8.2, the general text of
        // Cancel.
        EXPECT_EQ(seen.notNow, c.later.empty() ? "A8.2" : c.later);
        EXPECT_EQ(seen.question, "Restart now?");
        EXPECT_EQ(seen.font, font);
    }
    // gSetup must let go of the font before it is deleted, or later screens would use a dead
    // handle.
    gSetup.dialogFont = 0;
    DeleteObject(font);
}

TEST(FormatText, PutsTheTextInEveryPlaceholderAndNothingElse) {
    struct Case {
        const char* pattern;
        const char* insert;
        uint32_t size;
        std::string out;
    };
    // Only %s and %% are treated specially; %d, %x and a single % at the end come out unchanged.
    // The size counts the terminating zero: with 8, "abc" and "XYZW" just fit as 7 characters and
    // "def" is cut off.
    const Case cases[] = {
        {"Into %s now", "C:\\x", 64, "Into C:\\x now"},
        {"%s and %s", "a", 64, "a and a"},
        {"100%% sure, %d %x %", "a", 64, "100% sure, %d %x %"},
        {"no placeholder", "a", 64, "no placeholder"},
        {"abc%sdef", "XYZW", 8, "abcXYZW"},
        {"%s", "", 64, ""},
    };
    for (const Case& c : cases) {
        char out[64];
        // Filling the buffer first makes a missing terminating zero visible as stray letters after
        // the text.
        memset(out, 'q', sizeof(out));
        FormatText(out, c.size, c.pattern, c.insert);
        EXPECT_EQ(std::string(out), c.out) << c.pattern;
    }
}

}  // namespace
