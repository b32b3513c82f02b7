// Walking through the wizard as a person does: the buttons, the licence
// choice, the questions of Cancel, the end of the sequence.
#include <gtest/gtest.h>

#include "tests/gui/driver.h"

using namespace setupkit;

// Walks the six default screens. Each step waits for the expected title before it reads or clicks,
// because the same button ids serve every screen. The installing screen gets no check of its own:
// it moves on without a click, so the next title waited for is that of the finish screen.
TEST(Navigation, EveryScreenToAFinishedInstallation) {
    GuiTemp temp;
    fs::path target = temp.path / "Navi";
    SetupRun run(WriteSetup(SmallPackage("Navi", target), temp.path / "navi.exe"));
    ASSERT_TRUE(run.Main());
    ASSERT_TRUE(run.WaitForScreen("Welcome to the Navi Setup Wizard"));
    EXPECT_FALSE(run.Enabled(ID_BACK)) << "no Back on the first screen";
    EXPECT_TRUE(run.Enabled(ID_NEXT));
    EXPECT_EQ(run.Text(ID_BACK), "< &Back");
    EXPECT_EQ(run.Text(ID_NEXT), "&Next >");
    EXPECT_EQ(run.Text(ID_CANCEL), "Cancel");
    EXPECT_EQ(WindowText(run.Main()), "Navi Setup");

    run.Click(ID_NEXT);
    ASSERT_TRUE(run.WaitForScreen("License Agreement"));
    EXPECT_EQ(run.Text(1001), "You may use Navi as you like.\r\nThere is no warranty.");
    EXPECT_TRUE(run.Enabled(ID_BACK));
    // 1003 is the refusing choice and starts out checked, which is why Next is still disabled
    // here; 1002 is the agreeing one.
    EXPECT_TRUE(run.Checked(1003));
    EXPECT_FALSE(run.Enabled(ID_NEXT)) << "not before the agreement";
    run.Click(1002);
    // Polled instead of read at once, so the test does not depend on how soon the wizard acts on
    // the click.
    EXPECT_TRUE(WaitFor([&] { return run.Enabled(ID_NEXT); }));
    run.Click(1003);
    EXPECT_TRUE(WaitFor([&] { return !run.Enabled(ID_NEXT); })) << "the refusal takes Next away again";
    run.Click(1002);
    ASSERT_TRUE(WaitFor([&] { return run.Enabled(ID_NEXT); }));

    run.Click(ID_NEXT);
    ASSERT_TRUE(run.WaitForScreen("Destination Folder"));
    // Going back drops the agreement given before, so 1002 has to be clicked a second time to get
    // past this screen.
    run.Click(ID_BACK);
    ASSERT_TRUE(run.WaitForScreen("License Agreement"));
    EXPECT_FALSE(run.Enabled(ID_NEXT)) << "the screen starts anew";
    run.Click(1002);
    ASSERT_TRUE(WaitFor([&] { return run.Enabled(ID_NEXT); }));
    run.Click(ID_NEXT);
    ASSERT_TRUE(run.WaitForScreen("Destination Folder"));
    run.Click(ID_NEXT);
    // The proposed folder does not exist yet: it is made without a question.
    ASSERT_TRUE(run.WaitForScreen("Ready to Install"));
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(run.Text(ID_NEXT), "&Install");
    // Only the target path is searched for, so the wording around it in the summary may change
    // freely.
    EXPECT_NE(run.Text(1001).find(target.string()), std::string::npos) << run.Text(1001);
    run.Click(ID_NEXT);

    ASSERT_TRUE(run.WaitForScreen("Completing the Navi Setup Wizard"));
    // Of the three bar buttons only Cancel remains, relabelled as Finish; a click on ID_CANCEL
    // therefore ends a completed setup with code 0.
    EXPECT_FALSE(run.Visible(ID_BACK));
    EXPECT_FALSE(run.Visible(ID_NEXT));
    EXPECT_EQ(run.Text(ID_CANCEL), "&Finish");
    run.Click(ID_CANCEL);  // no question any more
    EXPECT_EQ(run.WaitExit(), 0u);
    EXPECT_TRUE(fs::exists(target / "readme.txt"));
    EXPECT_TRUE(fs::exists(target / "bin" / "tool.txt"));
}

// With the welcome screen alone there is no installing screen to reach, so Next ends the program
// with code 0 and the target folder is never made.
TEST(Navigation, NextPastTheLastScreenEndsTheWizard) {
    GuiTemp temp;
    SetupRun run(WriteSetup(SmallPackage("Short", temp.path / "Short", {SCREEN_WELCOME}), temp.path / "short.exe"));
    ASSERT_TRUE(run.WaitForScreen("Welcome to the Short Setup Wizard"));
    run.Click(ID_NEXT);
    EXPECT_EQ(run.WaitExit(), 0u);
    EXPECT_FALSE(fs::exists(temp.path / "Short"));
}

TEST(Navigation, CancelAsksFirstAndNoKeepsTheScreen) {
    GuiTemp temp;
    SetupRun run(WriteSetup(SmallPackage("Stay", temp.path / "Stay"), temp.path / "stay.exe"));
    ASSERT_TRUE(run.WaitForScreen("Welcome to the Stay Setup Wizard"));
    run.Click(ID_CANCEL);
    HWND question = run.WaitForMessageBox();
    ASSERT_TRUE(question);
    EXPECT_EQ(run.MessageBoxText(question), "Setup is not complete. If you exit now, Stay will not be installed.\n\nAre you sure you want to exit Setup?");
    run.Answer(question, IDNO);
    // The 300 ms give a wrongly ended program time to exit; only after that is the title worth
    // reading.
    EXPECT_EQ(run.WaitExit(300), (DWORD)STILL_ACTIVE);
    EXPECT_EQ(run.ScreenTitle(), "Welcome to the Stay Setup Wizard");

    run.Click(ID_CANCEL);
    question = run.WaitForMessageBox();
    ASSERT_TRUE(question);
    run.Answer(question, IDYES);
    // Yes brings a second box, and the program ends only once that is answered too. The exit code
    // of a cancelled wizard is still 0.
    HWND told = run.WaitForMessageBox();
    ASSERT_TRUE(told);
    EXPECT_EQ(run.MessageBoxText(told), "The installation of Stay was not completed.");
    run.Answer(told, IDOK);
    EXPECT_EQ(run.WaitExit(), 0u);
    EXPECT_FALSE(fs::exists(temp.path / "Stay"));
}

// The preview opens directly on the licence screen although the package lists the welcome screen
// first. No message box is answered here, so a question after Cancel would keep the program
// running and fail the exit code check.
TEST(Navigation, PreviewShowsOneScreenAndCancelEndsItAtOnce) {
    GuiTemp temp;
    PackageSpec spec = SmallPackage("Look", temp.path / "Look");
    spec.preview = PreviewSpec{SCREEN_LICENSE, 0};
    SetupRun run(WriteSetup(spec, temp.path / "preview.exe"));
    ASSERT_TRUE(run.WaitForScreen("License Agreement"));
    run.Click(ID_CANCEL);
    EXPECT_EQ(run.WaitExit(), 0u);
    EXPECT_FALSE(fs::exists(temp.path / "Look"));
}
