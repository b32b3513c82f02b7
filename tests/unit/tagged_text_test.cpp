// Tagged text in real controls: the formats a rich text control shows
// character by character, the plain text of a static control, the links
// kept per control and what a click on one opens. The control cases need a
// display (Xvfb).
#include <gtest/gtest.h>
#include "app/context.h"
#include "app/memory.h"
#include "app/startup.h"
#include "tests/unit/gui_support.h"
#include "tests/unit/test_support.h"
#include "wizard/tagged_text.h"
#include <richedit.h>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---- link lists -----------------------------------------------------------

uint8_t* LinkList(const std::vector<std::pair<uint32_t, std::string>>& entries) {
    std::vector<uint8_t> bytes;
    for (const auto& e : entries) {
        size_t at = bytes.size();
        bytes.resize(at + 4 + ((e.second.size() + 4) & ~3u), 0);
        memcpy(&bytes[at], &e.first, 4);
        memcpy(&bytes[at + 4], e.second.data(), e.second.size());
    }
    bytes.insert(bytes.end(), {0xFF, 0xFF, 0xFF, 0xFF});
    uint8_t* list = (uint8_t*)AllocZeroed((uint32_t)bytes.size());
    memcpy(list, bytes.data(), bytes.size());
    return list;
}

HWND Fake(int n) { return (HWND)(uintptr_t)(0x1000 + n); }

std::string Found(HWND control, int32_t start) {
    const char* target = FindLink(control, start);
    return target ? target : "(none)";
}

TEST(LinkTable, FindsTargetsByControlAndStart) {
    ClearLinks();
    // Targets of every length around the padding to four bytes.
    ASSERT_TRUE(StoreLinks(Fake(1), LinkList({{0, "a"}, {10, "bb"}, {20, "ccc"}, {30, "dddd"}, {40, "eeeee"}})));
    ASSERT_TRUE(StoreLinks(Fake(2), LinkList({{10, "other"}})));
    EXPECT_EQ(Found(Fake(1), 0), "a");
    EXPECT_EQ(Found(Fake(1), 30), "dddd");
    EXPECT_EQ(Found(Fake(1), 40), "eeeee");
    EXPECT_EQ(Found(Fake(1), 5), "(none)");
    EXPECT_EQ(Found(Fake(2), 10), "other");
    EXPECT_EQ(Found(Fake(3), 10), "(none)");
    // New text for the same control replaces its list.
    ASSERT_TRUE(StoreLinks(Fake(1), LinkList({{7, "new"}})));
    EXPECT_EQ(Found(Fake(1), 0), "(none)");
    EXPECT_EQ(Found(Fake(1), 7), "new");
    EXPECT_EQ(Found(Fake(2), 10), "other");
    ClearLinks();
    EXPECT_EQ(Found(Fake(2), 10), "(none)");
}

TEST(LinkTable, HoldsFiftyControls) {
    ClearLinks();
    for (int i = 0; i < 50; i++) ASSERT_TRUE(StoreLinks(Fake(i), LinkList({{0, "t" + std::to_string(i)}})));
    // A further control gets no list; the caller keeps it.
    uint8_t* refused = LinkList({{0, "late"}});
    EXPECT_FALSE(StoreLinks(Fake(50), refused));
    FreeMemory(refused);
    EXPECT_EQ(Found(Fake(50), 0), "(none)");
    EXPECT_EQ(Found(Fake(49), 0), "t49");
    // A control already in the table still gets its new list.
    EXPECT_TRUE(StoreLinks(Fake(3), LinkList({{0, "again"}})));
    EXPECT_EQ(Found(Fake(3), 0), "again");
    ClearLinks();
}

// ---- controls -----------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> gOpened;
void RecordOpen(const char* target, const char* extension) { gOpened.push_back({target, extension}); }

LRESULT CALLBACK ParentProc(HWND w, UINT m, WPARAM wParam, LPARAM lParam) {
    if (m == WM_NOTIFY) return RichTextNotify(w, m, wParam, lParam);
    return DefWindowProcA(w, m, wParam, lParam);
}

const DWORD kReadOnlyRich = WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY;  // as packages give it

class TaggedText : public testing::Test {
protected:
    void SetUp() override {
        if (!HaveDisplay()) GTEST_SKIP() << "no display: the tagged-text tests need real controls (run them under Xvfb)";
        ResetContext();
        static HMODULE richEdit = LoadSystemLibrary("RICHED20.DLL");
        ASSERT_TRUE(richEdit);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ParentProc;
        wc.hInstance = GetModuleHandleA(0);
        wc.lpszClassName = "TaggedTextParent";
        RegisterClassA(&wc);
        parent_ = CreateWindowExA(0, "TaggedTextParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 600, 300, 0, 0, 0, 0);
        ASSERT_TRUE(parent_);
        gOpened.clear();
        gOpenLink = RecordOpen;
    }
    void TearDown() override {
        ClearLinks();
        gOpenLink = nullptr;
        if (parent_) DestroyWindow(parent_);
        MSG msg;
        while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        gSetup.layout = nullptr;
        ResetContext();
    }

    HWND Rich(DWORD style = kReadOnlyRich, DWORD eventMask = ENM_LINK | ENM_SELCHANGE) {
        HWND w = CreateWindowExA(0, "RichEdit20A", "", style, 5, 5, 580, 120, parent_, 0, 0, 0);
        SendMessageA(w, WM_SETFONT, (WPARAM)GetStockObject(DEFAULT_GUI_FONT), FALSE);  // not the bold system font
        SendMessageA(w, EM_AUTOURLDETECT, TRUE, 0);
        SendMessageA(w, EM_SETEVENTMASK, 0, eventMask);
        return w;
    }
    HWND Static() { return CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 5, 150, 580, 20, parent_, 0, 0, 0); }

    HWND parent_ = 0;
};

std::string Text(HWND w) {
    char buf[2048] = {};
    GetWindowTextA(w, buf, sizeof(buf));
    return buf;
}

// The look of each character: B I U S L, "c=" and the colour when one is
// set, "h=" and the height in twips when it is not the control's own.
std::vector<std::string> Marks(HWND rich) {
    LRESULT mask = SendMessageA(rich, EM_GETEVENTMASK, 0, 0);
    SendMessageA(rich, EM_SETEVENTMASK, 0, 0);  // reading must not be answered by collapsing
    CHARFORMATA base = {sizeof(CHARFORMATA)};
    SendMessageA(rich, EM_GETCHARFORMAT, SCF_DEFAULT, (LPARAM)&base);
    std::vector<std::string> marks;
    int n = GetWindowTextLengthA(rich);
    for (int i = 0; i < n; i++) {
        SendMessageA(rich, EM_SETSEL, i, i + 1);
        CHARFORMATA cf = {sizeof(CHARFORMATA)};
        SendMessageA(rich, EM_GETCHARFORMAT, SCF_SELECTION, (LPARAM)&cf);
        std::string m;
        if (cf.dwEffects & CFE_BOLD) m += "B";
        if (cf.dwEffects & CFE_ITALIC) m += "I";
        if (cf.dwEffects & CFE_UNDERLINE) m += "U";
        if (cf.dwEffects & CFE_STRIKEOUT) m += "S";
        if (cf.dwEffects & CFE_LINK) m += "L";
        char buf[16];
        if (!(cf.dwEffects & CFE_AUTOCOLOR)) wsprintfA(buf, "c=%06X", cf.crTextColor), m += buf;
        if (cf.yHeight != base.yHeight) m += "h=" + std::to_string(cf.yHeight);
        marks.push_back(m.empty() ? "-" : m);
    }
    SendMessageA(rich, EM_SETEVENTMASK, 0, mask);
    return marks;
}

struct Span {
    int start, end;
    std::string mark;
};
// What Marks gives for a text of n characters with these spans.
std::vector<std::string> Expected(size_t n, const std::vector<Span>& spans) {
    std::vector<std::string> marks(n);
    for (const Span& s : spans)
        for (int i = s.start; i < s.end; i++) marks[i] += s.mark;
    for (auto& m : marks)
        if (m.empty()) m = "-";
    return marks;
}

TEST_F(TaggedText, FormatsInRichTextPlainTextElsewhere) {
    struct Case {
        const char* text;
        const char* plain;
        std::vector<Span> spans;
    };
    const std::string red = "c=0000FF", green = "c=00FF00", blue = "c=FF0000", black = "c=000000", white = "c=FFFFFF";
    const Case cases[] = {
        {"<b>Hello</b> world", "Hello world", {{0, 5, "B"}}},
        {"<B>Hi</B> <I>there</I>", "Hi there", {{0, 2, "B"}, {3, 8, "I"}}},
        {"<u>u</u><s>s</s><i>i</i>", "usi", {{0, 1, "U"}, {1, 2, "S"}, {2, 3, "I"}}},
        {"if a < b and c<d", "if a < b and c<d", {}},
        {"x</i>y", "x</i>y", {}},
        {"<bogus>tag", "<bogus>tag", {}},
        {"<fontsize=1x2>big</font> small", "big small", {{0, 3, "h=240"}}},
        // A second opening keeps the first; a second closing is text.
        {"<b><b>x</b>y</b>", "xy</b>", {{0, 1, "B"}}},
        {"<red>r</red><green>g</green><blue>b</blue><black>k</black><white>w</white>", "rgbkw",
         {{0, 1, red}, {1, 2, green}, {2, 3, blue}, {3, 4, black}, {4, 5, white}}},
        // Runs apply as they close: the outer red one, closed last, wins.
        {"<red>a<blue>b</blue>c</red>", "abc", {{0, 3, red}}},
        {"<blue>a<b>b</blue>c</b>", "abc", {{1, 3, "B"}, {0, 2, blue}}},
        // Tags left open reach the end of the text.
        {"plain <b>bold to the end", "plain bold to the end", {{6, 21, "B"}}},
        {"<b><i><u><s>x", "x", {{0, 1, "B"}, {0, 1, "I"}, {0, 1, "U"}, {0, 1, "S"}}},
        {"<link=readme.txt>Read me</link> now", "Read me now", {{0, 7, "L"}}},
        {"<link=>bare</link>", "bare", {{0, 4, "L"}}},
        {"", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        HWND rich = Rich(), plain = Static();
        // Every buffer ends at a page with no access: one byte too far faults.
        SetGuardedAllocations(true);
        SetTaggedText(rich, c.text);
        SetTaggedText(plain, c.text);
        EXPECT_EQ(Text(plain), c.plain);
        EXPECT_EQ(Text(rich), c.plain);
        EXPECT_EQ(Marks(rich), Expected(strlen(c.plain), c.spans));
        ClearLinks();
        SetGuardedAllocations(false);
        DestroyWindow(rich);
        DestroyWindow(plain);
    }
    SetTaggedText(nullptr, "<b>no control</b>");  // nothing happens
}

// In a double-byte code page the rich text control counts a character of
// two bytes as one position: the runs and links are placed by characters.
// CTest runs this with a Japanese user language (LC_ALL=ja_JP.UTF-8).
TEST_F(TaggedText, DoubleByteTextIsFormattedByCharacters) {
    if (GetACP() != 932) GTEST_SKIP() << "needs the Japanese code page; CTest runs it so";
    gSetup.richEdit2Available = true;
    // 日本語です: five characters of two bytes each.
    const char kNihon[] = "\x93\xFA\x96{", kGo[] = "\x8C\xEA", kDesu[] = "\x82\xC5\x82\xB7";
    struct Case {
        std::string text;
        std::vector<Span> spans;
    };
    const Case cases[] = {
        {std::string("<b>") + kNihon + "</b>" + kGo + kDesu, {{0, 2, "B"}}},
        {std::string(kNihon) + kGo + "<i>" + kDesu + "</i>", {{3, 5, "I"}}},
        {std::string(kNihon) + "<link=a.txt>" + kGo + "</link>" + kDesu, {{2, 3, "L"}}},
    };
    for (const Case& c : cases) {
        HWND rich = Rich();
        SetTaggedText(rich, c.text.c_str());
        EXPECT_EQ(Marks(rich), Expected(5, c.spans));
        DestroyWindow(rich);
    }
    HWND rich = Rich();
    SetTaggedText(rich, (std::string(kNihon) + "<link=a.txt>" + kGo + "</link>").c_str());
    EXPECT_STREQ(FindLink(rich, 2), "a.txt") << "the link starts at its character";
    DestroyWindow(rich);
}

TEST_F(TaggedText, LinksAreKeptForTheirControl) {
    HWND rich = Rich(), other = Rich(), plain = Static();
    const char* text = "<link=notes.txt>Notes</link>, <link=>bare</link> and <link=help.htm>help</link>";
    SetTaggedText(rich, text);
    SetTaggedText(plain, text);
    EXPECT_EQ(Found(rich, 0), "notes.txt");
    EXPECT_EQ(Found(rich, 7), "(none)");  // no target: the click opens the text
    EXPECT_EQ(Found(rich, 16), "help.htm");
    EXPECT_EQ(Found(other, 0), "(none)");
    EXPECT_EQ(Found(plain, 0), "(none)");  // plain controls show no links
    SetTaggedText(rich, "<link=new.txt>x</link>");
    EXPECT_EQ(Found(rich, 0), "new.txt");
    EXPECT_EQ(Found(rich, 16), "(none)");
    SetTaggedText(rich, "no links now");
    EXPECT_EQ(Found(rich, 0), "new.txt") << "text without links leaves the list for the next screen";
}

TEST_F(TaggedText, ReadOnlyTextWithoutScrollingIsDisabledUnlessItHasLinks) {
    struct Case {
        DWORD style;
        std::string text;
        bool enabled;
    };
    // The control drops its scroll bar style while the text fits.
    std::string lines;
    for (int i = 0; i < 40; i++) lines += "a line of a long licence\n";
    const Case cases[] = {
        {kReadOnlyRich, "<b>just text</b>", false},
        {kReadOnlyRich, "plain", false},
        {kReadOnlyRich, "a <link=x.txt>link</link>", true},
        {kReadOnlyRich | WS_VSCROLL, lines, true},
        {kReadOnlyRich | ES_AUTOVSCROLL, "scrolls", true},
        {kReadOnlyRich | ES_AUTOHSCROLL, "scrolls", true},
        {WS_CHILD | WS_VISIBLE | ES_MULTILINE, "a field", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.style << " " << c.text.substr(0, 30));
        HWND rich = Rich(c.style);
        SetTaggedText(rich, c.text.c_str());
        EXPECT_EQ(IsWindowEnabled(rich) != 0, c.enabled);
        DestroyWindow(rich);
    }
    // A static control is never switched off.
    HWND plain = Static();
    SetTaggedText(plain, "plain");
    EXPECT_TRUE(IsWindowEnabled(plain));
}

TEST_F(TaggedText, HeaderAndScreenColoursComeFirstAndTagsOverride) {
    ScreenLayoutView layout = {};
    layout.textColour = 0x00112233;
    layout.headerTextColour = 0x00445566;
    gSetup.layout = &layout;
    const char* text = "Title <red>red</red>";
    struct Case {
        HWND* panel;
        uint32_t colour;
    };
    HWND none = 0;
    const Case cases[] = {
        {&gSetup.headerPanel, 0x00445566},
        {&gSetup.screenDialog, 0x00112233},
        {&none, COLOUR_NOT_SET},  // any other parent
    };
    for (const Case& c : cases) {
        *c.panel = parent_;
        HWND rich = Rich();
        SetTaggedText(rich, text);
        std::vector<Span> spans = {{6, 9, "c=0000FF"}};
        if (c.colour != COLOUR_NOT_SET) {
            char buf[16];
            wsprintfA(buf, "c=%06X", c.colour);
            spans = {{0, 6, buf}, {6, 9, "c=0000FF"}};
        }
        EXPECT_EQ(Marks(rich), Expected(9, spans)) << std::hex << c.colour;
        DestroyWindow(rich);
        *c.panel = 0;
    }
    // A colour that is not set leaves the text in its own colour.
    layout.headerTextColour = COLOUR_NOT_SET;
    gSetup.headerPanel = parent_;
    HWND rich = Rich();
    SetTaggedText(rich, "Title");
    EXPECT_EQ(Marks(rich), Expected(5, {}));
    gSetup.headerPanel = 0;
}

// Clicks the first character of the plain text at `index`.
void ClickAt(HWND rich, int index) {
    POINTL p = {};
    SendMessageA(rich, EM_POSFROMCHAR, (WPARAM)&p, index);
    LPARAM at = MAKELPARAM(p.x + 2, p.y + 3);
    SendMessageA(rich, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(rich, WM_LBUTTONUP, 0, at);
}

TEST_F(TaggedText, ClickingALinkOpensItsTarget) {
    CopyString(gSetup.installDir, "C:\\Product", PATH_SIZE);
    const std::string longTarget(600, 'x');
    struct Case {
        std::string text;
        int click;  // a position inside the link
        std::string target, extension;
    };
    const Case cases[] = {
        {"See <link=#InstallDir#\\readme.txt>the notes</link>.", 5, "C:\\Product\\readme.txt", ".txt"},
        {"<link=http://example.com/help>help</link>", 1, "http://example.com/help", ".htm"},
        // Without a target the link opens its own text.
        {"Go to <link=>http://example.org/index.html</link> now", 8, "http://example.org/index.html", ".htm"},
        {"<link=" + longTarget + ".txt>long</link>", 1, std::string(499, 'x'), ".htm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        gOpened.clear();
        HWND rich = Rich();
        SetTaggedText(rich, c.text.c_str());
        ClickAt(rich, c.click);
        ASSERT_EQ(gOpened.size(), 1u);
        EXPECT_EQ(gOpened[0].first, c.target);
        EXPECT_EQ(gOpened[0].second, c.extension);
        // A click on the text beside the link opens nothing.
        gOpened.clear();
        if (c.click > 1) ClickAt(rich, 0);
        EXPECT_TRUE(gOpened.empty());
        DestroyWindow(rich);
    }
}

TEST_F(TaggedText, AddressesFoundInTheTextOpenThemselves) {
    HWND rich = Rich();
    SetTaggedText(rich, "Read http://example.net/notes.txt today");
    ClickAt(rich, 8);
    ASSERT_EQ(gOpened.size(), 1u);
    EXPECT_EQ(gOpened[0].first, "http://example.net/notes.txt");
    EXPECT_EQ(gOpened[0].second, ".txt");
}

TEST_F(TaggedText, ReadOnlyRichTextKeepsNoSelection) {
    HWND rich = Rich(kReadOnlyRich | WS_VSCROLL);
    SetTaggedText(rich, "Some text to select");
    SendMessageA(rich, EM_SETSEL, 2, 9);
    CHARRANGE r = {};
    SendMessageA(rich, EM_EXGETSEL, 0, (LPARAM)&r);
    EXPECT_EQ(r.cpMin, r.cpMax);
    // A field keeps what the user selects.
    HWND field = Rich(WS_CHILD | WS_VISIBLE | ES_MULTILINE, ENM_LINK);
    SetTaggedText(field, "Some text to select");
    SendMessageA(field, EM_SETSEL, 2, 9);
    SendMessageA(field, EM_EXGETSEL, 0, (LPARAM)&r);
    EXPECT_EQ(r.cpMin, 2);
    EXPECT_EQ(r.cpMax, 9);
}

}  // namespace
