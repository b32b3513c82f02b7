// The command line of an unattended installation, met through the windows
// the program shows or does not show: /Q, the folder of /T, /K against the
// restart question, and the help for /? and for what is not understood.
#include <gtest/gtest.h>

#include <set>

#include "app/command_line.h"
#include "tests/gui/driver.h"

using namespace setupkit;

namespace {

// Watches the program until it ends or shows a window; the classes of the
// visible top-level windows it showed. A window that came is left open
// (the run ends with the test), so nothing is answered by mistake.
std::set<std::string> WindowsUntilExit(SetupRun& run) {
    std::set<std::string> seen;
    WaitFor(
        [&] {
            for (HWND w : run.TopWindows()) seen.insert(ClassOf(w));
            return !seen.empty() || run.WaitExit(0) != STILL_ACTIVE;
        },
        4 * kWaitMs);
    return seen;
}

const std::set<std::string> kNoWindow;

// SmallPackage with screens and a caption named here, so that the steps do
// not hang on the default texts.
PackageSpec Package(const std::string& product, const fs::path& dir,
                    std::vector<uint8_t> screens = {SCREEN_WELCOME, SCREEN_LICENSE, SCREEN_DIRECTORY,
                                                    SCREEN_CONFIRMATION, SCREEN_INSTALLING, SCREEN_FINISH}) {
    PackageSpec spec = SmallPackage(product, dir, std::move(screens));
    LanguageSpec& l = spec.languages[0];
    for (unsigned screen : {SCREEN_WELCOME, SCREEN_DIRECTORY, SCREEN_FINISH, SCREEN_VERSION}) {
        SetMessage(l, screen, 0, "Screen " + std::to_string(screen));
        SetMessage(l, screen, 2, "Screen " + std::to_string(screen));
    }
    SetMessage(l, 7, 0, product + " Setup");
    return spec;
}

const std::string kWelcome = "Screen 0", kDirectory = "Screen 3", kFinish = "Screen 6", kVersion = "Screen 10";

}  // namespace

TEST(CommandLine, QuietInstallsAnInteractiveSetupWithoutAnyWindow) {
    GuiTemp temp;
    fs::path target = temp.path / "Quiet";  // missing: the wizard would ask to create it
    SetupRun run(WriteSetup(Package("Quiet", target), temp.path / "quiet.exe"), "/Q");
    EXPECT_EQ(WindowsUntilExit(run), kNoWindow);
    EXPECT_EQ(run.WaitExit(), 0u);
    EXPECT_EQ(FileContents(target / "readme.txt"), "Read me\n");
    EXPECT_TRUE(fs::exists(target / "bin" / "tool.txt"));
}

// Every language set takes the folder, also one chosen after the start.
TEST(CommandLine, TheFolderOfTIsTheOneTheWizardProposesInEveryLanguageSet) {
    GuiTemp temp;
    PackageSpec spec = Package("Aim", temp.path / "Aim", {SCREEN_VERSION, SCREEN_DIRECTORY, SCREEN_INSTALLING,
                                                           SCREEN_FINISH});
    LanguageSpec second = spec.languages[0];
    second.name = "Second";
    second.installDir = (temp.path / "Second").string();
    spec.languages.push_back(second);
    fs::path target = temp.path / "My Target Folder";
    SetupRun run(WriteSetup(spec, temp.path / "aim.exe"), "/T\"" + target.string() + "\"");
    ASSERT_TRUE(run.WaitForScreen(kVersion));
    run.Click(1022);
    ASSERT_TRUE(WaitFor([&] { return run.Checked(1022); }));
    run.Click(ID_NEXT);
    ASSERT_TRUE(run.WaitForScreen(kDirectory));
    EXPECT_EQ(run.Text(ID_FOLDER), target.string());
    run.Click(ID_NEXT);
    HWND question = run.WaitForMessageBox();  // the folder does not exist yet
    ASSERT_TRUE(question);
    run.Answer(question, IDYES);
    ASSERT_TRUE(run.WaitForScreen(kFinish));
    run.Click(ID_CANCEL);
    EXPECT_EQ(run.WaitExit(), 0u);
    EXPECT_TRUE(fs::exists(target / "readme.txt"));
    EXPECT_FALSE(fs::exists(temp.path / "Aim"));
    EXPECT_FALSE(fs::exists(temp.path / "Second"));
}

// The finish screen of this package always asks for a restart; /K keeps
// the question away, and the exit code still says a restart is needed.
TEST(CommandLine, KNeverAsksToRestart) {
    GuiTemp temp;
    fs::path target = temp.path / "Stay";
    fs::create_directories(target);
    PackageSpec spec = Package("Stay", target, {SCREEN_WELCOME, SCREEN_INSTALLING, SCREEN_FINISH});
    SetMessage(spec.languages[0], 6, 9, "always");
    SetupRun run(WriteSetup(spec, temp.path / "stay.exe"), "/K");
    ASSERT_TRUE(run.WaitForScreen(kWelcome));
    run.Click(ID_NEXT);
    ASSERT_TRUE(run.WaitForScreen(kFinish));
    HWND main = run.Main();
    run.Click(ID_CANCEL);
    // The wizard's window goes first; the question would come after it.
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(main) || !IsWindowVisible(main); }));
    EXPECT_EQ(WindowsUntilExit(run), kNoWindow) << "the restart question came";
    EXPECT_EQ(run.WaitExit(), (DWORD)-2);
    EXPECT_TRUE(fs::exists(target / "readme.txt"));
}

TEST(CommandLine, WhatIsNotUnderstoodShowsTheHelpAndInstallsNothing) {
    GuiTemp temp;
    fs::path target = temp.path / "Odd";
    fs::path exe = WriteSetup(Package("Odd", target), temp.path / "odd.exe");
    struct Case {
        std::string arguments, named, caption;
    };
    const Case cases[] = {
        {"/X", "/X", "Odd Setup"},
        // /SILENT reads the package from the file ILENT: there is none.
        {"/SILENT /DIR=\"C:\\Apps\"", "/DIR=\"C:\\Apps\"", "Setup"},
        {"/H /", "/", "Odd Setup"},
        {"/T C:\\Apps", "/T", "Odd Setup"},
        {"/V C:\\Program Files\\Odd", "C:\\Program", "Odd Setup"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        SetupRun run(exe, c.arguments);
        HWND box = run.WaitForMessageBox();
        ASSERT_TRUE(box);
        EXPECT_EQ(run.TopWindows(), std::vector<HWND>{box}) << "the help comes alone, before any wizard";
        EXPECT_EQ(WindowText(box), c.caption);
        std::string text = run.MessageBoxText(box);
        EXPECT_EQ(text.rfind("Not understood: " + c.named + "\n\n", 0), 0u) << text;
        EXPECT_NE(text.find("/Q\tinstall without any window or question"), std::string::npos) << text;
        run.Answer(box, IDOK);
        EXPECT_EQ(run.WaitExit(), (DWORD)EXIT_NOT_UNDERSTOOD);
        EXPECT_FALSE(fs::exists(target));
    }
}

// A run that is to be quiet shows no help: /Q, or a package that installs
// silently.
TEST(CommandLine, AQuietRunEndsWithoutTheHelp) {
    GuiTemp temp;
    fs::path target = temp.path / "Hush";
    PackageSpec spec = Package("Hush", target);
    fs::path interactive = WriteSetup(spec, temp.path / "hush.exe");
    spec.flags |= SIF_SILENT;
    fs::path silent = WriteSetup(spec, temp.path / "hush-silent.exe");
    struct Case {
        fs::path exe;
        std::string arguments;
    };
    const Case cases[] = {{interactive, "/Q /X"}, {interactive, "/X /Q"}, {silent, "/X"}, {silent, "/Tfolder"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exe.filename().string() + " " + c.arguments);
        SetupRun run(c.exe, c.arguments);
        EXPECT_EQ(WindowsUntilExit(run), kNoWindow);
        EXPECT_EQ(run.WaitExit(), (DWORD)EXIT_NOT_UNDERSTOOD);
        EXPECT_FALSE(fs::exists(target));
    }
}

TEST(CommandLine, QuestionMarkListsEveryOptionAndTheExitCodes) {
    GuiTemp temp;
    fs::path target = temp.path / "Ask";
    SetupRun run(WriteSetup(Package("Ask", target), temp.path / "ask.exe"), "/?");
    HWND box = run.WaitForMessageBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(run.TopWindows(), std::vector<HWND>{box});
    EXPECT_EQ(WindowText(box), "Setup");
    std::string text = run.MessageBoxText(box);
    EXPECT_EQ(text.find("Not understood"), std::string::npos) << text;
    for (const char* line : {"\n/Q\t", "\n/T\"folder\"\t", "\n/L\"file\"\t", "\n/K\t", "\n/V\t", "\n/A\t", "\n/F\t",
                             "\n/N\t", "\n/R\t", "\n/H\t", "\n/S\"file\"\t", "\n/DEL\t", "\n/B<n>\t", "\n/?\t"})
        EXPECT_NE(text.find(line), std::string::npos) << "no line for " << line + 1 << " in:\n" << text;
    for (const char* code : {"0 done", "-1 setup could not start", "-2 Windows must be restarted",
                             "-3 command line not understood", "1000 a Windows error"})
        EXPECT_NE(text.find(code), std::string::npos) << code << " in:\n" << text;
    run.Answer(box, IDOK);
    EXPECT_EQ(run.WaitExit(), 0u);
    EXPECT_FALSE(fs::exists(target));
}
