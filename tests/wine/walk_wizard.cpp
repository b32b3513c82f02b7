// Test helper: walks a setup's wizard to its end as a person would, with a
// look into the folder browser on the way, for tests that watch what the
// program does meanwhile (tests/e2e/test_gui_startup.py).
//   SETUPKIT_WALK_SETUP  the setup program (a Windows path)
// Without it the walk is skipped. Questions are answered Yes (or OK); a
// licence screen would wait for its agreement. On the folder screen the browser is opened and
// closed with Cancel: where Wine's browser starts depends on the access
// times of the folders on its way (see tests/gui), and OK could send the
// installation anywhere. Prints "folder: DIR" for the folder the wizard
// went on with and "exit code N".
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tests/gui/driver.h"

TEST(Walk, ThroughTheWizardAndTheFolderBrowser) {
    const char* setup = getenv("SETUPKIT_WALK_SETUP");
    if (!setup) GTEST_SKIP() << "SETUPKIT_WALK_SETUP names no setup program";
    SetupRun run(setup);
    ASSERT_TRUE(run.Main());
    bool browsed = false;
    // Each pass answers a question, or leaves the screen shown.
    for (int pass = 0; pass < 16 && run.WaitExit(0) == STILL_ACTIVE; pass++) {
        if (HWND box = run.WaitForMessageBox(500)) {
            printf("message box: %s\n", run.MessageBoxText(box).c_str());
            ASSERT_TRUE(run.Answer(box, GetDlgItem(box, IDYES) ? IDYES : IDOK));
            continue;
        }
        if (!browsed && run.Visible(ID_BROWSE)) {
            ASSERT_TRUE(run.Click(ID_BROWSE));
            HWND browser = run.WaitForFolderBrowser();
            ASSERT_TRUE(browser) << "no folder browser";
            ASSERT_TRUE(run.Answer(browser, IDCANCEL));
            ASSERT_TRUE(WaitFor([&] { return !IsWindow(browser); }));
            browsed = true;
            printf("folder: %s\n", run.Text(ID_FOLDER).c_str());
        }
        std::string shown = run.ScreenTitle();
        if (!run.Visible(ID_NEXT)) {  // the finish screen: Cancel ends the wizard
            ASSERT_TRUE(run.Click(ID_CANCEL));
            break;
        }
        ASSERT_TRUE(WaitFor([&] { return run.Enabled(ID_NEXT); })) << "Next stays disabled on '" << shown << "'";
        run.Click(ID_NEXT);
        WaitFor([&] { return run.ScreenTitle() != shown || run.WaitForMessageBox(0); });
    }
    EXPECT_TRUE(browsed) << "the wizard showed no folder screen";
    DWORD code = run.WaitExit();
    printf("exit code %ld\n", (long)code);
    EXPECT_EQ(code, 0u);
}
