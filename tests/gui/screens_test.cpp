// What the standard screens show: the version choice switching the texts,
// tagged text in rich and plain controls, the header title, the finish
// screen's error report and the restart question after the wizard.
#include <gtest/gtest.h>

#include "builder/look.h"
#include "tests/gui/driver.h"

using namespace setupkit;

namespace {

// Pixels in a control's rectangle that are much darker than its background:
// the ink of its text.
int InkOf(HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    Capture c = CaptureScreen(r);
    uint32_t back = c.pixels.empty() ? 0 : c.pixels.back();
    auto light = [](uint32_t p) { return (int)((p >> 16) & 0xFF) + (int)((p >> 8) & 0xFF) + (int)(p & 0xFF); };
    int ink = 0;
    for (uint32_t p : c.pixels) ink += light(back) - light(p) > 200;
    return ink;
}

// The ink once the control has been drawn and stays the same.
int InkWhenDrawn(HWND control) {
    int last = -1, ink = 0;
    WaitFor([&] {
        last = ink;
        ink = InkOf(control);
        return ink > 0 && ink == last;
    });
    return ink;
}

}  // namespace

TEST(Screens, VersionChoiceSwitchesEveryTextAtOnce) {
    GuiTemp temp;
    PackageSpec spec = SmallPackage("Two", temp.path / "Two", {SCREEN_VERSION, SCREEN_WELCOME});
    LanguageSpec de = spec.languages[0];
    de.name = "Deutsch";
    SetMessage(de, 10, 0, "Version wählen");
    SetMessage(de, 10, 2, "Wählen Sie eine Version.");
    SetMessage(de, 8, 1, "&Weiter >");
    SetMessage(de, 8, 2, "&Beenden");
    SetMessage(de, 7, 0, "Two Installation");
    spec.languages.push_back(de);
    SetupRun run(WriteSetup(spec, temp.path / "two.exe"));
    ASSERT_TRUE(run.WaitForScreen("Select Version"));
    EXPECT_EQ(run.Text(1021), "English");
    EXPECT_EQ(run.Text(1022), "Deutsch");
    EXPECT_TRUE(run.Checked(1021));
    EXPECT_EQ(run.Text(1000), "Select the version you want to install, then click Next.");

    run.Click(1022);
    ASSERT_TRUE(run.WaitForScreen("Version wählen"));
    EXPECT_EQ(run.Text(1000), "Wählen Sie eine Version.");
    EXPECT_EQ(run.Text(ID_NEXT), "&Weiter >");
    EXPECT_EQ(run.Text(ID_CANCEL), "&Beenden");
    EXPECT_EQ(WindowText(run.Main()), "Two Installation");
    EXPECT_TRUE(run.Checked(1022));

    run.Click(1021);
    ASSERT_TRUE(run.WaitForScreen("Select Version"));
    EXPECT_EQ(run.Text(ID_NEXT), "&Next >");
}

TEST(Screens, TaggedTextIsFormattedInRichTextAndPlainInStatics) {
    GuiTemp temp;
    PackageSpec spec = SmallPackage("Tags", temp.path / "Tags", {SCREEN_WELCOME, SCREEN_LICENSE, SCREEN_DIRECTORY});
    LanguageSpec& l = spec.languages[0];
    const std::string tagged = "<b>Heavy words</b> in a line";
    SetMessage(l, 0, 3, tagged);
    SetMessage(l, 0, 4, tagged);
    SetMessage(l, 0, 5, "See <link=http://127.0.0.1/>the site</link>.");
    SetMessage(l, 2, 0, "Same Title");
    SetMessage(l, 3, 0, "<i></i>Same Title");  // begins with "<": shown as it is, not bold
    // The welcome screen's text 1001 a plain static, 1002 rich text, side by side in size.
    Look look = ResolveLook(spec);
    ScreenLayoutSpec welcome = *look.layouts[SCREEN_WELCOME];
    for (ControlSpec& c : welcome.controls) {
        if (c.id == 1001) c.kind = CTRL_STATIC, c.style = DefaultStyle(CTRL_STATIC);
        if (c.id == 1002) c.kind = CTRL_RICHTEXT, c.style = DefaultStyle(CTRL_RICHTEXT);
    }
    ASSERT_EQ(welcome.controls.back().id, 1003);
    ASSERT_EQ(welcome.controls.back().kind, CTRL_RICHTEXT) << "its text carries a tag";
    spec.layouts[SCREEN_WELCOME] = welcome;

    SetupRun run(WriteSetup(spec, temp.path / "tags.exe"));
    ASSERT_TRUE(run.WaitForScreen("Welcome to the Tags Setup Wizard"));
    EXPECT_EQ(ClassOf(run.Control(1001)), "Static");
    EXPECT_EQ(run.Text(1001), "Heavy words in a line") << "a static shows the text without its tags";
    EXPECT_EQ(run.Text(1002), "Heavy words in a line");
    int plain = InkWhenDrawn(run.Control(1001)), bold = InkWhenDrawn(run.Control(1002));
    EXPECT_GT(plain, 50);
    EXPECT_GT(bold, plain * 21 / 20) << "bold words carry more ink";
    // Read-only rich text without a link takes no focus: it is disabled, yet
    // drawn in its colours; with a link it takes clicks.
    EXPECT_FALSE(IsWindowEnabled(run.Control(1002)));
    EXPECT_TRUE(IsWindowEnabled(run.Control(1003)));
    EXPECT_EQ(run.Text(1003), "See the site.");

    run.Click(ID_NEXT);
    ASSERT_TRUE(run.WaitForScreen("Same Title"));
    int boldTitle = InkWhenDrawn(run.Control(ID_HEADER_TITLE));
    run.Click(1002);
    ASSERT_TRUE(WaitFor([&] { return run.Enabled(ID_NEXT); }));
    run.Click(ID_NEXT);
    ASSERT_TRUE(WaitFor([&] { return run.Visible(1004) || run.Text(1000).find("will be installed") != std::string::npos; }));
    ASSERT_EQ(run.ScreenTitle(), "Same Title");
    int plainTitle = InkWhenDrawn(run.Control(ID_HEADER_TITLE));
    EXPECT_GT(boldTitle, plainTitle * 21 / 20) << "a title is bold unless it starts with a tag";
}

TEST(Screens, FinishScreenReportsTheInstallationError) {
    GuiTemp temp;
    PackageSpec spec = SmallPackage("Err", temp.path / "Err", {SCREEN_WELCOME, SCREEN_INSTALLING, SCREEN_FINISH});
    spec.requiredFile = "C:\\no such folder\\needed.dll";
    SetupRun run(WriteSetup(spec, temp.path / "err.exe"));
    ASSERT_TRUE(run.WaitForScreen("Welcome to the Err Setup Wizard"));
    run.Click(ID_NEXT);
    ASSERT_TRUE(WaitFor([&] { return run.Text(1000).find("could not install") != std::string::npos; }))
        << run.Text(1000);
    EXPECT_EQ(run.Text(1000), "Setup could not install Err:\r\n\r\nSetup cannot continue because a required file is missing.");
    EXPECT_FALSE(run.Visible(1001));
    EXPECT_FALSE(run.Visible(1002));
    EXPECT_FALSE(run.Visible(ID_NEXT));
    // The report has the room of the texts it replaces.
    RECT report;
    GetWindowRect(run.Control(1000), &report);
    EXPECT_GT(report.bottom - report.top, 200);
    run.Click(ID_CANCEL);
    EXPECT_EQ(run.WaitExit(), 35u) << "the exit code is the failure text's number";
    EXPECT_FALSE(fs::exists(temp.path / "Err" / "readme.txt"));
}

TEST(Screens, RestartQuestionComesAfterTheWizard) {
    GuiTemp temp;
    PackageSpec spec = SmallPackage("Boot", temp.path / "Boot", {SCREEN_WELCOME, SCREEN_FINISH});
    SetMessage(spec.languages[0], 6, 9, "always");  // every run asks for a restart
    spec.preview = PreviewSpec{SCREEN_FINISH, 0};   // nothing is installed, nothing restarted
    SetupRun run(WriteSetup(spec, temp.path / "boot.exe"));
    ASSERT_TRUE(run.WaitForScreen("Completing the Boot Setup Wizard"));
    run.Click(ID_CANCEL);
    HWND dialog = run.WaitForDialogWith(1000);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(WindowText(dialog), "Boot Setup");
    EXPECT_EQ(WindowText(GetDlgItem(dialog, 1000)),
              "To complete the installation of Boot, Setup must restart your computer.\n\nDo you want to restart now?");
    EXPECT_EQ(WindowText(GetDlgItem(dialog, 1)), "&Restart now");
    EXPECT_EQ(WindowText(GetDlgItem(dialog, 2)), "&Later");
    EXPECT_TRUE(run.Answer(dialog, 2));
    EXPECT_EQ(run.WaitExit(), (DWORD)-2) << "a restart is still needed";
}
