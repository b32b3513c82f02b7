// Questions the installation asks with the builder's default texts: an
// existing file newer than the packaged one is asked about, not kept silently.
#include <gtest/gtest.h>

#include "tests/gui/driver.h"

using namespace setupkit;

TEST(Questions, ANewerExistingFileIsAskedAboutWithTheDefaultText) {
    char system[MAX_PATH];
    GetSystemDirectoryA(system, MAX_PATH);
    // Each answer gets its own temporary folder and setup run, so the file replaced after Yes
    // cannot affect the No case.
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "replace it" : "keep it");
        GuiTemp temp;
        fs::path dir = temp.path / "Newer";
        fs::create_directories(dir);
        // A file with a version resource, newer than the packaged 0.0.0.1.
        fs::copy_file(fs::path(system) / "kernel32.dll", dir / "engine.dll");
        // Read before the setup starts, because the No case compares the whole file with these
        // bytes afterwards.
        std::string before = FileContents(dir / "engine.dll");
        PackageSpec spec = SmallPackage("Newer", dir, {SCREEN_WELCOME, SCREEN_INSTALLING, SCREEN_FINISH});
        // Three plain bytes hold no version resource, so the packaged version has to be given in
        // the spec below.
        FileSpec engine = FileOf("engine.dll", {'n', 'e', 'w'});
        engine.flags |= EF_CHECK_VERSION;
        engine.version = VersionSpec{0, 1};
        spec.languages[0].files.push_back(engine);
        SetupRun run(WriteSetup(spec, temp.path / "newer.exe"));
        ASSERT_TRUE(run.WaitForScreen("Welcome to the Newer Setup Wizard"));
        run.Click(ID_NEXT);
        // The sequence goes from the welcome screen straight to installing, so this box interrupts
        // the installation, which needs the answer before the finish screen can come.
        HWND question = run.WaitForMessageBox();
        ASSERT_TRUE(question);
        EXPECT_EQ(run.MessageBoxText(question), (dir / "engine.dll").string() +
                                                    "\n\nThe existing file is newer than the one Setup would install."
                                                    "\n\nDo you want to replace it anyway?");
        run.Answer(question, answer);
        // Keeping the old file is no failure: both answers must lead to the normal finish screen
        // and exit code 0.
        ASSERT_TRUE(run.WaitForScreen("Completing the Newer Setup Wizard"));
        EXPECT_EQ(FileContents(dir / "engine.dll"), answer == IDYES ? "new" : before);
        run.Click(ID_CANCEL);
        EXPECT_EQ(run.WaitExit(), 0u);
    }
}
