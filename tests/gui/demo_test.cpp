// `make demo` runs this to click through the example's wizard to a finished
// installation and keep a picture of every screen; without its two
// variables it is skipped.
//   SETUPKIT_DEMO_SETUP  the setup program (a Windows path)
//   SETUPKIT_SCREENS     the folder for the pictures: 01-welcome.bmp, ...
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>

#include "tests/gui/driver.h"

using namespace setupkit;

namespace {

std::string FileNameOf(int n, const std::string& title) {
    std::string name;
    for (char c : title) {
        if (isalnum((unsigned char)c)) name += (char)tolower((unsigned char)c);
        else if (!name.empty() && name.back() != '-') name += '-';
        if (name.size() >= 32) break;
    }
    while (!name.empty() && name.back() == '-') name.pop_back();
    char prefix[8];
    snprintf(prefix, sizeof prefix, "%02d-", n);
    return prefix + name + ".bmp";
}

// The program's windows once they have stood still for a moment: what a
// person sees.
void Settle(SetupRun& run) {
    std::string last;
    int same = 0;
    WaitFor([&] {
        std::string now = run.ScreenTitle() + "|" + run.Text(ID_NEXT) + "|" + run.Text(1001);
        same = now == last ? same + 1 : 0;
        last = now;
        return same >= 5;
    });
}

}  // namespace

TEST(Demo, ClickThroughTheExampleKeepingEveryScreen) {
    const char* setup = getenv("SETUPKIT_DEMO_SETUP");
    const char* folder = getenv("SETUPKIT_SCREENS");
    if (!setup || !folder) GTEST_SKIP() << "make demo sets SETUPKIT_DEMO_SETUP and SETUPKIT_SCREENS";
    fs::create_directories(folder);
    SetupRun run(setup);
    ASSERT_TRUE(run.Main());
    int n = 0;
    auto keep = [&](const std::string& title) {
        RECT r;
        GetWindowRect(run.Main(), &r);
        std::string file = FileNameOf(++n, title);
        ASSERT_TRUE(CaptureScreen(r).Save(fs::path(folder) / file));
        printf("screen %d: %s -> %s\n", n, title.c_str(), file.c_str());
    };
    for (int step = 0; step < 20; step++) {
        Settle(run);
        std::string title = run.ScreenTitle();
        // A question on top of the screen: keep it with the screen, then say yes.
        if (HWND box = run.WaitForMessageBox(300)) {
            keep(title + " " + run.MessageBoxText(box));
            ASSERT_TRUE(run.Answer(box, GetDlgItem(box, IDYES) ? IDYES : IDOK));
            continue;
        }
        keep(title);
        if (!run.Visible(ID_NEXT)) {  // the finish screen: Cancel ends the wizard
            run.Click(ID_CANCEL);
            break;
        }
        if (run.Visible(1002) && run.Visible(1003) && ClassOf(run.Control(1002)) == "Button" && !run.Enabled(ID_NEXT))
            run.Click(1002);  // the licence: agree
        ASSERT_TRUE(WaitFor([&] { return run.Enabled(ID_NEXT); })) << "Next stays disabled on '" << title << "'";
        run.Click(ID_NEXT);
        ASSERT_TRUE(WaitFor([&] { return run.ScreenTitle() != title || run.WaitForMessageBox(0); }))
            << "Next did not leave '" << title << "'";
    }
    DWORD code = run.WaitExit();
    printf("exit code %ld\n", (long)code);
    EXPECT_EQ(code, 0u);
}
