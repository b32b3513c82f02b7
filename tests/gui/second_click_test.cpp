// A second click on Next or Back that comes while its screen is being left
// or the next one built, as a double click brings it: it acts on the screen
// that is shown, or it is dropped. A screen that was not there yet when the
// click came is not passed, the installing screen is never skipped, and
// every run ends as the run with single clicks does: the same questions,
// the same finish screen, the files installed, the same exit code.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/gui/driver.h"

using namespace setupkit;

namespace {

// The screens of the package, in the order of its sequence.
enum Place { WELCOME, LICENCE, FOLDER, CONFIRMATION, INSTALLING, FINISH };
const char* const kTitles[FINISH] = {"Welcome to the Twice Setup Wizard", "License Agreement", "Destination Folder",
                                     "Ready to Install", "Installing"};
// From the second click in the same instant to one that comes when the
// next screen has long been there.
const DWORD kDelays[] = {0, 25, 50, 100, 200, 300, 400};

// What a person saw and did from the first screen to the end of the setup.
struct Journey {
    std::vector<int> screens;            // the screens acted on, in order
    std::vector<std::string> questions;  // the message boxes, each answered Yes (or OK)
    std::string finish;                  // the finish screen's main text
    DWORD exitCode = STILL_ACTIVE;
};

// One run of the setup, installing into a folder that is not there yet:
// Next on the directory screen asks whether to create it.
struct Trial {
    GuiTemp temp;
    fs::path folder;
    SetupRun run;
    Trial() : folder(temp.path / "Twice"), run(WriteSetup(SmallPackage("Twice", folder), temp.path / "twice.exe")) {}
};

// The screen shown, or -1 between screens. Only the finish screen hides Next.
int Shown(SetupRun& run) {
    if (!run.Visible(ID_NEXT)) return run.Control(ID_NEXT) ? FINISH : -1;
    std::string title = run.ScreenTitle();
    for (int place = WELCOME; place < FINISH; place++)
        if (title == kTitles[place]) return place;
    return -1;
}

// What a person does on a screen before its Next.
void Prepare(Trial& t, int place) {
    if (place == LICENCE) {
        t.run.Click(1002);
        EXPECT_TRUE(WaitFor([&] { return t.run.Enabled(ID_NEXT); })) << "the agreement gives Next";
    }
    if (place == FOLDER) t.run.Type(ID_FOLDER, t.folder.string());
}

// Goes on as a person does: acts once on each screen that comes, from the
// screen `from` on, answers every question with Yes and leaves the finish
// screen with Exit. Stops without acting when the screen `until` comes.
void GoOn(Trial& t, Journey& j, int from, int until = -1) {
    SetupRun& run = t.run;
    for (;;) {
        HWND box = nullptr;
        int shown = -1;
        bool came = WaitFor([&] {
            if (run.WaitExit(0) != STILL_ACTIVE) return true;
            box = run.WaitForMessageBox(0);
            shown = box ? -1 : Shown(run);
            return box || (shown >= from && shown != INSTALLING);
        });
        if (run.WaitExit(0) != STILL_ACTIVE) {
            j.exitCode = run.WaitExit(0);
            ADD_FAILURE() << "the setup ended before its finish screen, exit code " << j.exitCode;
            return;
        }
        if (!came) {
            ADD_FAILURE() << "nothing to do on '" << run.ScreenTitle() << "'";
            return;
        }
        if (box) {
            j.questions.push_back(run.MessageBoxText(box));
            run.Answer(box, GetDlgItem(box, IDYES) ? IDYES : IDOK);
            continue;
        }
        if (shown == until) return;
        j.screens.push_back(shown);
        if (shown == FINISH) {
            j.finish = run.Text(ID_TEXT_FIRST);
            run.Click(ID_CANCEL);
            j.exitCode = run.WaitExit();
            return;
        }
        Prepare(t, shown);
        run.Click(ID_NEXT);
        from = shown + 1;
    }
}

Journey WithSingleClicks() {
    Trial t;
    Journey j;
    GoOn(t, j, WELCOME);
    return j;
}

// The screens of a journey that goes on from `place` to the end.
std::vector<int> From(int place) {
    std::vector<int> screens;
    for (int p = place; p < INSTALLING; p++) screens.push_back(p);
    screens.push_back(FINISH);
    return screens;
}

std::vector<int> Join(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string Listed(const std::vector<int>& screens) {
    std::string s;
    for (int p : screens) s += (s.empty() ? "" : ", ") + std::string(p == FINISH ? "finish" : kTitles[p]);
    return s;
}

// On the screen at `place`, `button` is clicked, and again `delay` ms later,
// then the walk goes on with single clicks. The second click may act on
// the screen that the first one brought, but only if that screen had
// started when the click came and offers the button: the screen still
// showing its title after the second click was sent, a disabled button
// and the installing screen keep it from acting.
void ExpectLikeSingleClicks(int place, int button) {
    Journey single = WithSingleClicks();
    ASSERT_EQ(single.screens, From(WELCOME)) << Listed(single.screens);
    ASSERT_EQ(single.exitCode, 0u);
    int step = button == ID_NEXT ? 1 : -1;
    int next = place + step, afterNext = next + step;
    // A screen on which the button is usable as soon as it is there.
    bool passable = button == ID_NEXT ? next == FOLDER || next == CONFIRMATION : next > WELCOME;
    for (DWORD delay : kDelays) {
        SCOPED_TRACE(testing::Message() << "second click " << delay << " ms after the first");
        Trial t;
        Journey j;
        GoOn(t, j, WELCOME, place);
        ASSERT_EQ(Shown(t.run), place);
        Prepare(t, place);
        HWND target = t.run.Control(button);
        j.screens.push_back(place);
        t.run.Click(button);
        if (delay) Sleep(delay);
        ClickOnItsWay(target);
        // Still this screen's title after the click was sent: the next
        // screen had not started when it came.
        bool early = t.run.ScreenTitle() == kTitles[place];
        ASSERT_TRUE(t.run.CatchUp()) << "the program took no more messages; it shows '" << t.run.ScreenTitle()
                                     << "', exit code " << t.run.WaitExit(0);
        GoOn(t, j, button == ID_NEXT ? next : WELCOME);

        std::vector<int> upTo = From(WELCOME);
        upTo.resize(place + 1);
        std::vector<int> expected = Join(upTo, From(next));
        std::vector<int> passed = passable ? Join(upTo, From(afterNext)) : expected;
        if (early || !passable) {
            EXPECT_EQ(j.screens, expected) << Listed(j.screens);
        } else {
            EXPECT_TRUE(j.screens == expected || j.screens == passed) << Listed(j.screens);
        }
        EXPECT_EQ(j.questions, single.questions);
        EXPECT_EQ(j.finish, single.finish) << "the finish screen";
        EXPECT_EQ(j.exitCode, single.exitCode);
        EXPECT_EQ(FileContents(t.folder / "readme.txt"), "Read me\n") << "the installation was skipped";
        EXPECT_EQ(FileContents(t.folder / "bin" / "tool.txt"), "Read me\n");
        if (testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace

TEST(SecondClick, NextOnTheWelcomeScreen) { ExpectLikeSingleClicks(WELCOME, ID_NEXT); }
TEST(SecondClick, NextOnTheLicenceScreen) { ExpectLikeSingleClicks(LICENCE, ID_NEXT); }
TEST(SecondClick, NextOnTheDirectoryScreen) { ExpectLikeSingleClicks(FOLDER, ID_NEXT); }
TEST(SecondClick, StartOnTheConfirmationScreen) { ExpectLikeSingleClicks(CONFIRMATION, ID_NEXT); }
TEST(SecondClick, BackOnTheLicenceScreen) { ExpectLikeSingleClicks(LICENCE, ID_BACK); }
TEST(SecondClick, BackOnTheDirectoryScreen) { ExpectLikeSingleClicks(FOLDER, ID_BACK); }
TEST(SecondClick, BackOnTheConfirmationScreen) { ExpectLikeSingleClicks(CONFIRMATION, ID_BACK); }
