// The wizard's look in the package: layouts, controls and images read back
// through the runtime's checked views, the default look's quality rules,
// and the manifest's [look] keys.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "builder/image.h"
#include "builder/look.h"
#include "builder/manifest.h"
#include "builder/messages.h"
#include "tests/host/support.h"

using namespace setupkit;

namespace {

// Owns the bytes that its view is read from. ParseScreenLayout and ButtonBarControls later get the
// view alone and hand out pointers to records, so keep info alive for as long as view or such a
// pointer is in use.
struct Read {
    Bytes info, images;
    SetupInfoView view;
};

// Builds the package, walks it back into blocks and parses the setup info from them, so the tests
// compare what was really written rather than the spec. A failed parse is recorded as a test
// failure, but the Read is still returned.
Read Built(const PackageSpec& p) {
    WalkedPackage w = Walk(BuildPackage(p));
    Read r;
    r.info = Bodies(w, BLOCK_SETUP_INFO)[0];
    auto images = Bodies(w, BLOCK_IMAGES);
    // A package without pictures may have no image block. The bytes then stay empty and the caller
    // gets a table of size 0, instead of an index past the end.
    if (!images.empty()) r.images = images[0];
    EXPECT_TRUE(ParseSetupInfo({r.info.data(), (uint32_t)r.info.size()}, &r.view));
    return r;
}

// Decodes count records lying back to back, record i at i * CONTROL_RECORD_SIZE. Nothing here
// knows the length of the buffer, so records and count must come from the same parsed layout or
// bar.
std::vector<ControlView> Controls(const uint8_t* records, uint32_t count) {
    std::vector<ControlView> out;
    for (uint32_t i = 0; i < count; i++) out.push_back(ParseControl(records + i * CONTROL_RECORD_SIZE));
    return out;
}

// Gives the first control with this id, or null. The pointer leads into cs, so it dies with that
// vector or when the vector grows.
const ControlView* Find(const std::vector<ControlView>& cs, uint16_t id) {
    for (const auto& c : cs)
        if (c.id == id) return &c;
    return nullptr;
}

// The comparisons are strict, so boxes that merely touch do not overlap: one ending at right 100
// and one starting at left 100 are fine. Back and Next in the button bar stand exactly like that.
bool Overlap(const ControlView& a, const ControlView& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Two sets, the second with longer texts, as a product with a version choice has.
PackageSpec TwoSets() {
    // Set 0 keeps its default texts and set 1 gets the long message 0,3, which the welcome
    // screen's control 1001 shows. Tests that call this therefore check a layout that has to serve
    // both sets.
    PackageSpec p = DefaultPackage("Hello");
    LanguageSpec de = DefaultLanguage("Hallo");
    de.name = "Deutsch";
    SetMessage(de, 0, 3, "Dieses Programm installiert Hallo auf Ihrem Computer. Bitte schliessen Sie alle anderen "
                         "Programme, bevor Sie fortfahren, und speichern Sie Ihre offenen Dokumente.");
    p.languages.push_back(de);
    return p;
}

}  // namespace

TEST(Look, DefaultLookRoundTripsThroughTheViews) {
    PackageSpec p = TwoSets();
    // The expected look is worked out here, while Built gets the plain spec. The comparisons below
    // hold only if the builder arrives at the same look by itself.
    Look look = ResolveLook(p);
    Read r = Built(p);
    ByteView table{r.images.data(), (uint32_t)r.images.size()};
    // Goes through all type numbers, also those without a layout: the parser must report a layout
    // exactly where the look has one.
    for (int t = 0; t < SCREEN_TYPE_COUNT; t++) {
        ScreenLayoutView l;
        bool has = ParseScreenLayout(r.view, t, &l);
        ASSERT_EQ(has, (bool)look.layouts[t]) << t;
        if (!has) continue;
        const ScreenLayoutSpec& s = *look.layouts[t];
        EXPECT_EQ(l.flags, s.flags);
        EXPECT_EQ(l.background, s.background);
        EXPECT_EQ(l.sideWidth, s.sideWidth);
        EXPECT_EQ(l.headerHeight, s.headerHeight);
        EXPECT_EQ(l.headerBackground, s.headerBackground);
        // These two counts are asserted, not just expected, because the loops below index the
        // spec's lists by the parsed lists' sizes.
        ASSERT_EQ(l.screenControlCount, s.controls.size());
        ASSERT_EQ(l.headerControlCount, s.headerControls.size());
        auto same = [](const ControlView& v, const ControlSpec& c) {
            return v.kind == c.kind && v.id == c.id && v.style == c.style && v.exStyle == c.exStyle &&
                   v.flags == c.flags && v.left == c.left && v.top == c.top && v.right == c.right && v.bottom == c.bottom;
        };
        auto screen = Controls(l.screenControls, l.screenControlCount), header = Controls(l.headerControls, l.headerControlCount);
        for (size_t i = 0; i < screen.size(); i++) EXPECT_TRUE(same(screen[i], s.controls[i])) << t << " control " << i;
        for (size_t i = 0; i < header.size(); i++) EXPECT_TRUE(same(header[i], s.headerControls[i])) << t << " header " << i;

        // Each panel's picture is in the table, 8-bit, exactly the panel's size.
        uint32_t number = l.sideWidth ? l.sideImage : l.headerImage, size;
        // Image numbers count from 1, and the header picture is looked up where there is no side
        // panel. The offsets read below are those of a BITMAPINFOHEADER: width at 4, height at 8,
        // bits per pixel at 14.
        const uint8_t* dib = ImageFromTable(table, number, &size);
        ASSERT_NE(dib, nullptr) << t;
        EXPECT_EQ(GetU16(dib + 14), 8);
        if (l.sideWidth) {
            EXPECT_EQ((int32_t)GetU32(dib + 4), l.sideWidth);
            // The side panel runs from the top of the wizard down to the button bar, so its
            // picture is as tall as the wizard less the bar.
            EXPECT_EQ((int32_t)GetU32(dib + 8), p.wizardHeight - p.barHeight);
        } else {
            // A header picture is an emblem beside the texts and need not fill the header; it just
            // must not be taller.
            EXPECT_LE((int32_t)GetU32(dib + 8), l.headerHeight);
        }
    }
    const uint8_t* bar = ButtonBarControls(r.view);
    ASSERT_NE(bar, nullptr);
    std::vector<ControlView> buttons = Controls(bar, r.view.barControlCount);
    // Stops here on a wrong count, since the checks below index three buttons in the order Back,
    // Next, Cancel.
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0].id, ID_BACK);
    EXPECT_EQ(buttons[1].id, ID_NEXT);
    EXPECT_EQ(buttons[2].id, ID_CANCEL);
    // The low four bits of a Win32 button style hold the button's type, and 1 is BS_DEFPUSHBUTTON.
    EXPECT_EQ(buttons[1].style & 0xF, 1u) << "Next is the default button";
    EXPECT_EQ(buttons[2].right, p.wizardWidth - 11);
    EXPECT_EQ(buttons[0].right, buttons[1].left) << "Back and Next side by side";
    // Button positions count from the top of the bar, not of the wizard, which is why bottom is
    // held against barHeight alone.
    for (const auto& b : buttons) {
        EXPECT_EQ(b.kind, CTRL_PUSHBUTTON);
        EXPECT_EQ(b.bottom - b.top, 23);
        EXPECT_GE(b.top, 2);
        EXPECT_LE(b.bottom, p.barHeight);
    }
}

TEST(Look, EveryScreenHasItsControlsInsideItsPanelsWithoutOverlap) {
    PackageSpec p = TwoSets();
    Look look = ResolveLook(p);
    // The exact ids for each screen, compared as whole sets: an id too many fails just as one too
    // few does. A control added to a default layout has to be added here as well.
    const std::map<int, std::set<uint16_t>> required = {
        {SCREEN_WELCOME, {1000, 1001, 1002, 1003}},
        {SCREEN_INFORMATION, {1000, 1002, 1003}},
        {SCREEN_LICENSE, {1000, 1001, 1002, 1003}},
        {SCREEN_DIRECTORY, {1000, 1001, 1002, 1003, 1004, 1005, 1016, 1017, 1018, 1019}},
        {SCREEN_CONFIRMATION, {1000, 1001, 1002, 1003}},
        {SCREEN_INSTALLING, {1000, 1001, 1008, 1009, 1010, 1011}},
        {SCREEN_FINISH, {1000, 1001, 1002, 1003, 1014, 1015}},
        {SCREEN_VERSION, {1000, 1001, 1002, 1003, 1021, 1022}},
        {SCREEN_LANGUAGE, {1000, 1001, 1002, 1003}},
    };
    for (const auto& [type, ids] : required) {
        ASSERT_TRUE(look.layouts[type]) << type;
        const ScreenLayoutSpec& l = *look.layouts[type];
        std::vector<ControlView> cs;
        // Turns the specs into views so that Find and Overlap can work on them. The values in
        // braces must follow the order of ControlView's fields.
        for (const auto& c : l.controls) cs.push_back({c.kind, c.id, c.style, c.exStyle, c.flags, c.left, c.top, c.right, c.bottom});
        std::set<uint16_t> have;
        for (const auto& c : cs) have.insert(c.id);
        EXPECT_EQ(have, ids) << ScreenName(type);
        // Welcome and finish have a side panel and no header; the other screens have a header and
        // no side panel.
        bool exterior = type == SCREEN_WELCOME || type == SCREEN_FINISH;
        EXPECT_EQ(l.sideWidth > 0, exterior);
        EXPECT_EQ(l.headerHeight > 0, !exterior);
        // Control positions are relative to the area left over by the panels. A wizard 490 wide
        // with a side panel of 164 leaves 326, so with the margin of 20 a control may reach to 306
        // at most.
        int width = p.wizardWidth - l.sideWidth, height = p.wizardHeight - p.barHeight - l.headerHeight;
        for (const auto& c : cs) {
            EXPECT_TRUE(c.left >= 20 && c.right <= width - 20 && c.top >= 12 && c.bottom <= height - 12 && c.top < c.bottom)
                << ScreenName(type) << " control " << c.id << " [" << c.left << " " << c.top << " " << c.right << " "
                << c.bottom << "] in " << width << "x" << height;
            // Guards against a text box squeezed to almost nothing, which the check above would
            // accept as long as top is less than bottom.
            if (c.kind == CTRL_STATIC || c.kind == CTRL_RICHTEXT) EXPECT_GE(c.bottom - c.top, 14) << c.id;
        }
        // The texts share one left edge; group boxes frame controls, and the
        // finish screen's view button and check box are hidden unless offered.
        for (uint16_t id = 1000; id <= 1003; id++)
            if (const ControlView* c = Find(cs, id))
                if (!(type == SCREEN_INSTALLING && id == 1000)) EXPECT_EQ(c->left, 20) << ScreenName(type) << " " << id;
        // The inner loop stops before i, so a pair is compared once and no control is compared
        // with itself.
        for (size_t i = 0; i < cs.size(); i++)
            for (size_t j = 0; j < i; j++) {
                if (cs[i].kind == CTRL_GROUPBOX || cs[j].kind == CTRL_GROUPBOX) continue;
                auto optional = [](uint16_t id) { return id == 1014 || id == 1015; };
                if (type == SCREEN_FINISH && (optional(cs[i].id) || optional(cs[j].id))) continue;
                EXPECT_FALSE(Overlap(cs[i], cs[j])) << ScreenName(type) << ": " << cs[i].id << " and " << cs[j].id;
            }
        // Header controls are placed relative to the header. On the welcome and finish screens its
        // height is 0, so a header control with a positive bottom would fail there.
        for (const auto& c : l.headerControls) EXPECT_LE(c.bottom, l.headerHeight) << ScreenName(type);
    }
}

TEST(Look, TaggedTextsGetRichTextAndPlainOnesStatic) {
    // group and index pick a message the way SetMessage does; screen and id name the control that
    // shows it.
    struct Case {
        unsigned group, index;
        int screen;
        uint16_t id;
    };
    const Case cases[] = {
        {0, 3, SCREEN_WELCOME, 1001},      {3, 2, SCREEN_DIRECTORY, 1000}, {3, 8, SCREEN_DIRECTORY, 1016},
        {6, 10, SCREEN_FINISH, 1001},      {5, 3, SCREEN_INSTALLING, 1001}, {4, 3, SCREEN_CONFIRMATION, 1001},
        {3, 1, SCREEN_DIRECTORY, ID_HEADER_SUBTITLE},
    };
    for (const Case& c : cases) {
        for (bool tagged : {false, true}) {
            // A new spec for each round, so a tagged text from the round before cannot decide the
            // kind of another control.
            PackageSpec p = TwoSets();
            // In the second set only: any set's text decides.
            SetMessage(p.languages[1], c.group, c.index, tagged ? "Read <link=readme.txt>this</link> first" : "Plain < text");
            // The plain text holds a lone '<' on purpose: the character by itself must not turn
            // the control into rich text.
            Look look = ResolveLook(p);
            const ScreenLayoutSpec& l = *look.layouts[c.screen];
            // The subtitle is the one case that lives among the header's controls; the others are
            // on the screen itself.
            const auto& list = c.id == ID_HEADER_SUBTITLE ? l.headerControls : l.controls;
            auto it = std::find_if(list.begin(), list.end(), [&](const ControlSpec& s) { return s.id == c.id; });
            ASSERT_NE(it, list.end());
            EXPECT_EQ(it->kind, tagged ? CTRL_RICHTEXT : CTRL_STATIC) << c.group << "," << c.index;
        }
    }
    // The header title is made bold by the runtime, so it is always rich text;
    // the default welcome heading carries tags.
    Look look = ResolveLook(DefaultPackage("Hello"));
    EXPECT_EQ(look.layouts[SCREEN_DIRECTORY]->headerControls[0].kind, CTRL_RICHTEXT);
    EXPECT_EQ(look.layouts[SCREEN_WELCOME]->controls[0].kind, CTRL_RICHTEXT);
    // A tag counts in upper case and also without its closing half, as the next line shows.
    EXPECT_TRUE(CarriesTags("<B>x</B>"));
    EXPECT_TRUE(CarriesTags("a <fontsize=9>b"));
    // Neither a '<' followed by a space nor an unknown name in angle brackets is taken for a tag,
    // so such texts stay in plain static controls.
    EXPECT_FALSE(CarriesTags("a < b and <c>"));
}

TEST(Look, LongTextsGrowTheirControlsAndTooLongOnesAreRefused) {
    PackageSpec p = DefaultPackage("Hello");
    // Returns a copy, so a result does not depend on the Look staying alive. An unknown id gives a
    // default ControlSpec instead of stopping the test.
    auto control = [](const Look& l, int type, uint16_t id) {
        for (const auto& c : l.layouts[type]->controls)
            if (c.id == id) return c;
        return ControlSpec{};
    };
    Look before = ResolveLook(p);
    std::string sentence = "This sentence is here to make the text longer than one line. ";
    // Five times 61 characters, about 300 in all, must wrap to several lines in a box that is at
    // most 286 wide (326 less two margins of 20).
    SetMessage(p.languages[0], 0, 3, sentence + sentence + sentence + sentence + sentence);
    Look after = ResolveLook(p);
    // The gain in height of control 1001 on screen 0, the welcome screen. The control below must
    // move by exactly this much: if the box grows by 52, the next top is 52 lower and the gap
    // between them is kept.
    int grown = (control(after, 0, 1001).bottom - control(after, 0, 1001).top) -
                (control(before, 0, 1001).bottom - control(before, 0, 1001).top);
    EXPECT_GT(grown, 40);
    EXPECT_EQ(control(after, 0, 1002).top - control(before, 0, 1002).top, grown) << "the next text moves down";
    // A long header subtitle makes every header taller, alike.
    SetMessage(p.languages[0], 3, 1, sentence + sentence + sentence);
    // The subtitle belongs to the directory screen, yet the licence header must come out equally
    // tall, so that the header does not jump in height from one screen to the next.
    after = ResolveLook(p);
    EXPECT_GT(after.layouts[SCREEN_DIRECTORY]->headerHeight, before.layouts[SCREEN_DIRECTORY]->headerHeight);
    EXPECT_EQ(after.layouts[SCREEN_LICENSE]->headerHeight, after.layouts[SCREEN_DIRECTORY]->headerHeight);

    // About 2400 characters, far more than the confirmation screen can hold.
    std::string book;
    for (int i = 0; i < 40; i++) book += sentence;
    SetMessage(p.languages[0], 4, 2, book);
    // Caught by hand, not with EXPECT_THROW, because the message has to name the screen that has
    // no room.
    try {
        ResolveLook(p);
        ADD_FAILURE() << "a text taller than the screen was laid out";
    } catch (const BuildError& e) {
        EXPECT_NE(std::string(e.what()).find("confirmation screen"), std::string::npos) << e.what();
    }
    p.layouts[SCREEN_CONFIRMATION] = ScreenLayoutSpec{};  // a layout of its own needs no room
    EXPECT_NO_THROW(ResolveLook(p));
}

TEST(Look, FollowsTheWizardSizeAndGivesWayToOwnParts) {
    PackageSpec p = DefaultPackage("Hello");
    p.wizardWidth = 640;
    p.wizardHeight = 480;
    p.barHeight = 52;
    Look big = ResolveLook(p);
    // Cancel stays 11 from the right edge at any width, here at 629; the side picture below must
    // be 480 - 52 = 428 tall.
    EXPECT_EQ(big.barControls[2].right, 640 - 11);
    EXPECT_EQ(GetU32(&big.images[0][8]), 480u - 52u) << "side picture as tall as the panel";
    // On a screen with a header and no side panel the limit is 640 - 0 - 20 = 620.
    for (uint8_t t : kScreenTypes)
        for (const auto& c : big.layouts[t]->controls) EXPECT_LE(c.right, 640 - big.layouts[t]->sideWidth - 20);

    // Too narrow for the default controls, so laying them out must fail rather than squeeze or cut
    // them.
    p.wizardWidth = 300;
    EXPECT_THROW(ResolveLook(p), BuildError);

    // Own parts stay as given; the drawn pictures follow the spec's own.
    p = DefaultPackage("Hello");
    // The spec's picture is number 1, which own.sideImage refers to. Drawn pictures must be
    // appended behind it, or that number would point to another picture.
    p.images = {EncodeDib(Image(3, 3), 0)};
    ScreenLayoutSpec own;
    own.sideWidth = 10;
    own.sideImage = 1;
    p.layouts[SCREEN_WELCOME] = own;
    // An optional that holds an empty list differs from one that holds nothing: the former asks
    // for a bar without buttons, the latter for the default ones.
    p.barControls = std::vector<ControlSpec>{};
    Look mixed = ResolveLook(p);
    EXPECT_EQ(mixed.layouts[SCREEN_WELCOME]->sideWidth, 10);
    EXPECT_TRUE(mixed.barControls.empty());
    // The emblem becomes number 2 and the side picture number 3. The latter is still drawn
    // although the welcome screen has its own, because the finish screen uses it.
    EXPECT_EQ(mixed.layouts[SCREEN_DIRECTORY]->headerImage, 2u);
    EXPECT_EQ(mixed.layouts[SCREEN_FINISH]->sideImage, 3u);
    ASSERT_EQ(mixed.images.size(), 3u);

    // With the default look off nothing is drawn or laid out: the spec's one picture remains and
    // the finish screen, for which no layout was given, has none.
    p.defaultLook = false;
    Look bare = ResolveLook(p);
    EXPECT_EQ(bare.images.size(), 1u);
    EXPECT_FALSE(bare.layouts[SCREEN_FINISH]);
}

// ---- the manifest's [look] ------------------------------------------------------

namespace {

// The file name given here is what error messages and warnings begin with, and dir is where the
// pictures a manifest names are looked for.
PackageSpec ParseIn(const TempDir& dir, const std::string& toml) {
    return ParseManifest(toml, "setup.toml", dir.path);
}

// The same search as Find, for specs instead of views: null if no control has the id, otherwise a
// pointer into cs.
const ControlSpec* Control(const std::vector<ControlSpec>& cs, uint16_t id) {
    for (const auto& c : cs)
        if (c.id == id) return &c;
    return nullptr;
}

}  // namespace

TEST(ManifestLook, OverridesReachTheLayouts) {
    TempDir dir;
    // A 2x2 picture: one transparent pixel, which takes its panel's colour.
    dir.Write("side.png", [] {
        // Four RGBA pixels, row by row: red, transparent, green and blue. The transparent one is
        // at (1, 0), which is the pixel checked further down.
        Bytes png = PngFile(2, 2, {255, 0, 0, 255, 0, 0, 0, 0, 0, 255, 0, 255, 0, 0, 255, 255});
        return std::string(png.begin(), png.end());
    }());
    dir.Write("logo.bmp", [] {
        Bytes bmp = BmpFile(EncodeDib(Image(4, 4), 0));
        return std::string(bmp.begin(), bmp.end());
    }());
    // Entries of [look.welcome] edit the default controls by id: 1000 moves, 1001 changes its
    // kind, 1003 goes, and 2000, which is no default control, is added from its kind and rect. The
    // licence screen instead drops both default lists and keeps what is written.
    PackageSpec p = ParseIn(dir, R"(
product = "Hello"
[look]
text_colour = "#102030"
header_image = "logo.bmp"

[look.welcome]
side_background = "#00FF00"
side_image = "side.png"
side_image_framed = true
[[look.welcome.control]]
id = 1000
rect = [20, 30, 250, 70]
[[look.welcome.control]]
id = 1001
kind = "richtext"
field = true
[[look.welcome.control]]
id = 1003
remove = true
[[look.welcome.control]]
id = 2000
kind = "button"
rect = [20, 200, 120, 223]
style = 0x50010001

[look.finish]
side_image = "side.png"

[look.licence]
background = "system"
header_height = 70
replace_controls = true
replace_header_controls = true
[[look.licence.control]]
id = 1001
kind = "static"
rect = [10, 10, 400, 100]
[[look.licence.header_control]]
id = 1046
kind = "richtext"
rect = [10, 10, 300, 30]

[[look.bar_control]]
id = 1045
remove = true
)");
    // The manifest did not turn the default look off. Parsing has already merged it into
    // p.layouts, and the cleared flag keeps a later ResolveLook from adding it again.
    ASSERT_FALSE(p.defaultLook);
    const ScreenLayoutSpec& w = *p.layouts[SCREEN_WELCOME];
    // Colours are kept as a COLORREF, with red in the lowest byte: "#102030" becomes 0x302010.
    // Pure green reads the same both ways.
    EXPECT_EQ(w.textColour, 0x302010u);
    EXPECT_EQ(w.sideBackground, 0x00FF00u);
    EXPECT_EQ(w.flags & SLF_SIDE_IMAGE_FRAMED, SLF_SIDE_IMAGE_FRAMED);
    const ControlSpec* heading = Control(w.controls, 1000);
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->kind, CTRL_RICHTEXT) << "kept";
    EXPECT_EQ((std::vector<int>{heading->left, heading->top, heading->right, heading->bottom}),
              (std::vector<int>{20, 30, 250, 70}));
    const ControlSpec* text = Control(w.controls, 1001);
    EXPECT_EQ(text->kind, CTRL_RICHTEXT);
    EXPECT_EQ(text->style, DefaultStyle(CTRL_RICHTEXT)) << "a new kind takes its own style";
    EXPECT_EQ(text->flags, CF_FIELD);
    EXPECT_EQ(Control(w.controls, 1003), nullptr);
    ASSERT_NE(Control(w.controls, 2000), nullptr);
    EXPECT_EQ(Control(w.controls, 2000)->style, 0x50010001u);

    // side.png twice, on green and on white; the drawn side picture, replaced
    // on both screens, leaves the table; the header picture is the logo everywhere.
    EXPECT_EQ(p.images.size(), 3u);
    // One file gives two pictures, because its transparent pixel is filled with the panel's colour
    // when it is read: green for welcome, white for finish.
    EXPECT_NE(p.layouts[SCREEN_FINISH]->sideImage, w.sideImage);
    EXPECT_NE(p.layouts[SCREEN_FINISH]->sideImage, 0u);
    // Image numbers count from 1 and 0 means no picture, hence the - 1. Pixel (1, 0) was the
    // transparent one and must now be the welcome panel's green.
    Image green = DecodeImage(BmpFile(p.images[w.sideImage - 1]));
    EXPECT_EQ((std::vector<int>{green.At(1, 0)[0], green.At(1, 0)[1], green.At(1, 0)[2]}), (std::vector<int>{0, 255, 0}));
    uint32_t logo = p.layouts[SCREEN_DIRECTORY]->headerImage;
    for (uint8_t t : kScreenTypes)
        if (p.layouts[t]->headerHeight) EXPECT_EQ(p.layouts[t]->headerImage, logo) << (int)t;
    EXPECT_EQ(GetU32(&p.images[logo - 1][4]), 4u);

    const ScreenLayoutSpec& l = *p.layouts[SCREEN_LICENSE];
    // "system" is stored as no colour at all.
    EXPECT_EQ(l.background, COLOUR_NOT_SET);
    EXPECT_EQ(l.headerHeight, 70);
    ASSERT_EQ(l.controls.size(), 1u);
    EXPECT_EQ(l.controls[0].kind, CTRL_STATIC);
    ASSERT_EQ(l.headerControls.size(), 1u);
    // The default bar has three buttons and the manifest removes 1045, which is ID_BACK.
    ASSERT_EQ(p.barControls->size(), 2u);
    EXPECT_EQ(Control(*p.barControls, ID_BACK), nullptr);

    // The package carries what the manifest says.
    Read r = Built(p);
    ScreenLayoutView v;
    ASSERT_TRUE(ParseScreenLayout(r.view, SCREEN_LICENSE, &v));
    EXPECT_EQ(v.headerHeight, 70);
    EXPECT_EQ(r.view.barControlCount, 2u);
}

TEST(ManifestLook, DefaultOffTakesOnlyWhatIsWritten) {
    TempDir dir;
    // Without the default look the manifest has to bring the button bar and a layout for each
    // screen that is shown. Limiting the screens to welcome makes one layout and one button
    // enough.
    PackageSpec p = ParseIn(dir, R"(
product = "Hello"
screens = ["welcome"]
[look]
default = false
[look.welcome]
background = "#FFFFFF"
[[look.welcome.control]]
id = 1000
kind = "static"
rect = [10, 10, 200, 30]
[[look.bar_control]]
id = 1
kind = "button"
rect = [400, 10, 475, 33]
)");
    EXPECT_TRUE(p.images.empty());
    ASSERT_TRUE(p.layouts[SCREEN_WELCOME]);
    EXPECT_EQ(p.layouts[SCREEN_WELCOME]->controls.size(), 1u);
    EXPECT_EQ(p.layouts[SCREEN_WELCOME]->sideWidth, 0);
    // Starts at 1 because welcome is type 0.
    for (int t = 1; t < SCREEN_TYPE_COUNT; t++) EXPECT_FALSE(p.layouts[t]) << t;
    EXPECT_EQ(p.barControls->size(), 1u);
}

TEST(ManifestLook, MistakesAreNamedByTheirKey) {
    TempDir dir;
    dir.Write("notes.txt", "not a picture");
    // A manifest that must be refused, with the pieces its error message must contain. The pieces
    // are searched for one by one, so their order and the words between them are free.
    struct Case {
        std::string toml;
        std::vector<std::string> expected;  // all appear in the message
    };
    const std::string head = "product = \"A\"\n";
    // The numbers follow from the default wizard, 490 wide: a side panel may take 0 to 489, and
    // the usual one of 164 leaves the welcome screen 326 by 300, too little for a right edge of
    // 900. The index in control[1] counts the entries as written, from 0.
    const Case cases[] = {
        {head + "[look]\nshade = 1\n", {"setup.toml:3", "unknown key 'look.shade'"}},
        {head + "[look.welcome]\nbackground = \"green\"\n", {"look.welcome.background", "#RRGGBB"}},
        {head + "[look.licence]\nside_width = 900\n", {"look.licence.side_width", "outside 0 to 489"}},
        {head + "[look.welcome]\nside_image = \"notes.txt\"\n", {"look.welcome.side_image", "notes.txt", "neither a PNG nor a BMP"}},
        {head + "[look.welcome]\nside_image = \"gone.png\"\n", {"look.welcome.side_image", "does not exist"}},
        {head + "[[look.welcome.control]]\nid = 1000\nkind = \"slider\"\n", {"look.welcome.control[0].kind", "richtext"}},
        {head + "[[look.welcome.control]]\nid = 1000\nrect = [1, 2, 3]\n", {"look.welcome.control[0].rect", "four numbers"}},
        {head + "[[look.welcome.control]]\nid = 1000\nrect = [20, 20, 900, 40]\n", {"look.welcome", "the box of text1 (1000) of the welcome screen", "does not fit the screen", "326 by 300"}},
        {head + "[[look.welcome.control]]\nid = 4000\nremove = true\n", {"look.welcome.control[0]", "no control 4000"}},
        {head + "[[look.welcome.control]]\nid = 4000\nkind = \"static\"\n", {"look.welcome.control[0]", "needs kind and rect"}},
        {head + "[[look.welcome.control]]\nkind = \"static\"\n", {"look.welcome.control[0]", "needs the control's id"}},
        {head + "[[look.welcome.control]]\nid = 2000\nkind = \"static\"\nrect = [20, 20, 60, 40]\n[[look.welcome.control]]\nid = 2000\nremove = true\nkind = \"static\"\n",
         {"look.welcome.control[1]", "no other keys"}},
        {head + "[[look.bar_control]]\nid = 2\nrect = [400, 30, 475, 60]\n", {"look", "the Cancel button (2)", "does not fit the button bar"}},
        {head + "[look]\ndefault = false\n", {"look", "[[look.bar_control]]"}},
        {head + "[look]\ndefault = false\n[[look.bar_control]]\nid = 1\nkind = \"button\"\nrect = [400, 10, 475, 33]\n",
         {"welcome screen of language set 0", "[look.welcome]"}},
        {head + "[messages.welcome]\ntext2 = \"" + std::string(3000, 'x') + "\"\n", {"welcome screen", "[look.welcome]"}},
    };
    for (const Case& c : cases) {
        // ADD_FAILURE does not end the test, so a manifest that is wrongly accepted is printed and
        // the remaining ones are still tried.
        try {
            ParseIn(dir, c.toml);
            ADD_FAILURE() << "accepted:\n" << c.toml;
        } catch (const BuildError& e) {
            std::string msg = e.what();
            for (const auto& part : c.expected) EXPECT_NE(msg.find(part), std::string::npos) << "'" << part << "' not in: " << msg;
        }
    }
}

TEST(ManifestLook, BackgroundTakesPicturesTitleAndStyle) {
    TempDir dir;
    dir.Write("back.png", [] {
        // Six pixels of four bytes each make the 24 bytes, all with the value 200.
        Bytes png = PngFile(3, 2, std::vector<uint8_t>(24, 200));
        return std::string(png.begin(), png.end());
    }());
    PackageSpec p = ParseIn(dir, R"(
product = "Hello"
[background]
fullscreen = true
title = "Hello 2.0"
[background.title_style]
colour = "#FFFF00"
align = "right"
font = "Georgia"
height = -36
italic = false
[[background.image]]
file = "back.png"
)");
    ASSERT_EQ(p.backgrounds.size(), 1u);
    EXPECT_EQ(p.backgrounds[0].width, 3);
    // A background is kept as a whole BMP file, starting with 'B', unlike p.images, which hold
    // bare DIBs. CheckDib therefore gets the part from BACKGROUND_DIB_OFFSET on, and the size less
    // that offset.
    Bytes& bmp = p.backgrounds[0].image;
    ASSERT_EQ(bmp[0], 'B');
    uint32_t bits;
    EXPECT_TRUE(CheckDib(&bmp[BACKGROUND_DIB_OFFSET], (uint32_t)bmp.size() - BACKGROUND_DIB_OFFSET, &bits));
    EXPECT_EQ(p.backgroundTitle, "Hello 2.0");
    ASSERT_TRUE(p.titleStyle);
    // "#FFFF00" with red in the lowest byte is 0x00FFFF; the package must carry the same value.
    EXPECT_EQ(p.titleStyle->textColour, 0x00FFFFu);
    EXPECT_TRUE(p.titleStyle->right);
    EXPECT_FALSE(p.titleStyle->italic);
    EXPECT_EQ(p.titleStyle->font.face, "Georgia");

    WalkedPackage w = Walk(BuildPackage(p));
    // The title is stored with its terminating zero, which has to be added as a character because
    // a string's size leaves it out.
    EXPECT_EQ(Bodies(w, BLOCK_BACKGROUND_TITLE)[0], ToBytes(std::string("Hello 2.0") + '\0'));
    Bytes style = Bodies(w, BLOCK_TITLE_STYLE)[0];
    ASSERT_EQ(style.size(), (size_t)TS_SIZE);
    EXPECT_EQ(GetU32(&style[TS_TEXT_COLOUR]), 0x00FFFFu);
    EXPECT_EQ(GetU32(&style[TS_ALIGNMENT]), 1u);
    // The font is laid out like a Win32 LOGFONTA: the height comes first, and the face name
    // follows five 4-byte and eight 1-byte fields, at 28. The height is negative, so it is read
    // back as signed.
    EXPECT_EQ((int32_t)GetU32(&style[TS_FONT]), -36);
    EXPECT_STREQ((const char*)&style[TS_FONT + 28], "Georgia");

    // A title alone still gets drawn: it takes the default style.
    p = ParseIn(dir, "product = \"A\"\n[background]\ntitle = \"T\"\n");
    EXPECT_TRUE(p.titleStyle);
}

TEST(ManifestLook, NewPanelSizesLayTheDefaultControlsOutAnew) {
    TempDir dir;
    // Welcome gets a wider side panel. The licence screen swaps its header for a side panel, so
    // its controls must be laid out for a narrower but taller area.
    PackageSpec p = ParseIn(dir, R"(
product = "Hello"
[look.welcome]
side_width = 220
[look.licence]
side_width = 120
header_height = 0
)");
    const ScreenLayoutSpec& w = *p.layouts[SCREEN_WELCOME];
    const ScreenLayoutSpec& l = *p.layouts[SCREEN_LICENSE];
    EXPECT_EQ(w.sideWidth, 220);
    EXPECT_EQ(l.sideWidth, 120);
    EXPECT_EQ(l.headerHeight, 0);
    EXPECT_TRUE(l.headerControls.empty());
    // The right edges may reach 490 - 220 - 20 = 250 on the welcome screen and 490 - 120 - 20 =
    // 350 on the licence screen.
    for (const auto* layout : {&w, &l})
        for (const auto& c : layout->controls) EXPECT_LE(c.right, p.wizardWidth - layout->sideWidth - 20) << c.id;
    // A side picture drawn for each width: 220, 164 (finish) and 120.
    auto width = [&](uint32_t n) { return (int)GetU32(&p.images.at(n - 1)[4]); };
    EXPECT_EQ(width(w.sideImage), 220);
    EXPECT_EQ(width(p.layouts[SCREEN_FINISH]->sideImage), 164);
    EXPECT_EQ(width(l.sideImage), 120);
    EXPECT_EQ(l.controls.front().top, 20) << "without a header the texts start lower";
}

TEST(ManifestLook, TheDrawnEmblemTakesTheColourOfItsHeader) {
    TempDir dir;
    // The key under [look] holds for all headers and the one under [look.licence] overrides it for
    // that screen, so two emblems of different colours are needed.
    PackageSpec p = ParseIn(dir, "product = \"Hello\"\n[look]\nheader_background = \"#204060\"\n"
                                 "[look.licence]\nheader_background = \"#FFFFFF\"\n");
    uint32_t blue = p.layouts[SCREEN_DIRECTORY]->headerImage, white = p.layouts[SCREEN_LICENSE]->headerImage;
    ASSERT_NE(blue, white);
    EXPECT_EQ(p.images.size(), 3u) << "the side picture and two emblems";
    // The emblem leaves its corner free, so pixel (0, 0) shows the colour it was drawn on.
    Image corner = DecodeImage(BmpFile(p.images[blue - 1]));
    EXPECT_EQ((std::vector<int>{corner.At(0, 0)[0], corner.At(0, 0)[1], corner.At(0, 0)[2]}),
              (std::vector<int>{0x20, 0x40, 0x60}));
    corner = DecodeImage(BmpFile(p.images[white - 1]));
    // One channel is enough to tell the two apart: red is 0xFF on white but 0x20 on the other
    // header.
    EXPECT_EQ(corner.At(0, 0)[0], 0xFF);
}

// A control of the default look made too wide by a text is named by its
// role, with the text and its message.
TEST(ManifestLook, TextsTooWideForTheirControlsAreNamed) {
    struct Case {
        std::string toml;
        std::vector<std::string> expected;
    };
    // In the first case the long text is Cancel's but the Back button is named: Cancel's right
    // edge is fixed, so a wider Cancel pushes its neighbours left until Back no longer fits in
    // 320. The message must still quote buttons.cancel, the text to shorten.
    const Case cases[] = {
        {"product = \"A\"\nwizard.width = 320\n[messages.buttons]\ncancel = \"Cancel the whole installation\"\n",
         {"the Back button (1045) of the button bar", "buttons.cancel = \"Cancel the whole installation\"", "320 wide"}},
        {"product = \"A\"\n[messages.directory]\n"
         "space_available = \"Space that is still free on the drive of the folder you have chosen above:\"\n",
         {"the label of the space available (1018) of the directory screen", "directory.space_available",
          "no room for the figure"}},
        {"product = \"A\"\n[messages.installing]\n"
         "file_label = \"The file that is being copied to your computer right at this moment:\"\n",
         {"the file label (1000) of the installing screen", "installing.file_label"}},
        {"product = \"A\"\n[options]\nview_button = true\n[messages.finish]\nview_button = \"" + std::string(60, 'W') +
             "\"\n",
         {"the view button (1014) of the finish screen", "finish.view_button"}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        try {
            ParseIn(dir, c.toml);
            ADD_FAILURE() << "accepted:\n" << c.toml;
        } catch (const BuildError& e) {
            for (const std::string& want : c.expected)
                EXPECT_NE(std::string(e.what()).find(want), std::string::npos) << c.toml << "\ngave: " << e.what();
        }
    }
}

// The default pictures' sizes, which README gives, fit; larger ones and one
// under the header's texts are warnings naming the picture, its size and
// the room it has.
TEST(ManifestLook, PicturesLargerThanTheirPlaceAreWarnings) {
    TempDir dir;
    // The size is part of each file's name, so the cases below can be read without looking
    // anything up.
    for (auto [w, h] : {std::pair{164, 300}, {165, 300}, {200, 400}, {48, 48}, {70, 58}, {120, 50}, {40, 80}})
        dir.Write("p" + std::to_string(w) + "x" + std::to_string(h) + ".bmp", Bmp(w, h));
    struct Case {
        std::string look;
        std::vector<std::string> warnings;  // each a part of one warning, in order
    };
    // 164 by 300 fills the side panel exactly and passes, while 165 is one too wide. In the
    // header, 70 by 58 is just the room beside the texts: 120 by 50 is low enough but reaches
    // under the title, and 40 by 80 is taller than the header's 58.
    const Case cases[] = {
        {"side_image = \"p164x300.bmp\"\nheader_image = \"p48x48.bmp\"\n", {}},
        {"header_image = \"p70x58.bmp\"\n", {}},
        {"side_image = \"p165x300.bmp\"\n",
         {"setup.toml:3: look.side_image: 'p165x300.bmp' (165 by 300 pixels) on the welcome and finish screens is "
          "larger than the side panel (164 by 300 pixels)"}},
        {"[look.welcome]\nside_image = \"p200x400.bmp\"\n", {"look.welcome.side_image", "on the welcome screen", "(164 by 300 pixels)"}},
        {"header_image = \"p120x50.bmp\"\n",
         {"look.header_image: 'p120x50.bmp' (120 by 50 pixels) on the directory and installing screens lies under the "
          "title (1046) of the header", "room for 70 by 58 pixels"}},
        {"header_image = \"p40x80.bmp\"\n", {"'p40x80.bmp' (40 by 80 pixels)", "larger than the header (490 by 58 pixels)"}},
        // A screen no set shows says nothing.
        {"[look.licence]\nheader_image = \"p120x50.bmp\"\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.look);
        // Warnings are collected here while parsing goes on; a picture that is too large does not
        // make the manifest fail.
        BuildInputs inputs;
        ParseManifest("product = \"Hello\"\n[look]\n" + c.look, "setup.toml", dir.path, &inputs);
        if (c.warnings.empty()) {
            // The message reads warnings[0], which is evaluated only if the check fails, and then
            // there is at least one warning.
            EXPECT_TRUE(inputs.warnings.empty()) << inputs.warnings[0];
            continue;
        }
        // Exactly one warning, even where a picture is used on several screens: these are listed
        // together in one message.
        ASSERT_EQ(inputs.warnings.size(), 1u);
        for (const std::string& part : c.warnings)
            EXPECT_NE(inputs.warnings[0].find(part), std::string::npos) << inputs.warnings[0] << "\nwanted: " << part;
    }
}
