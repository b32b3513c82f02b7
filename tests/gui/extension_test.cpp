// The extension DLL in the wizard, worked as a person would: the sample of
// examples/extension records every call in a log, rewrites a target path,
// refuses a folder with the package's message or stops the installation
// with one of its own, as the package's extension data tells it.
#include <gtest/gtest.h>

#include "tests/gui/driver.h"
#include "tests/wine/extension_log.h"

using namespace setupkit;

namespace {

Bytes BesideThisProgram(const char* name) {
    char path[MAX_PATH];
    GetModuleFileNameA(0, path, MAX_PATH);
    std::string file = (fs::path(path).parent_path() / name).string();
    std::string bytes = FileContents(file);
    if (bytes.empty()) ADD_FAILURE() << file << " is missing (build the win32 tree)";
    return Bytes(bytes.begin(), bytes.end());
}

// A wizard of the folder, installing and finish screens whose package
// carries `dll` with `settings`, its log at `log`.
PackageSpec ExtendedPackage(const std::string& product, const fs::path& dir, const char* dll,
                            const std::string& settings, const fs::path& log) {
    PackageSpec p = SmallPackage(product, dir, {SCREEN_DIRECTORY, SCREEN_INSTALLING, SCREEN_FINISH});
    p.extensionDll = BesideThisProgram(dll);
    std::string data = "log=" + log.string() + "\r\n" + settings;
    p.extensionData = Bytes(data.begin(), data.end());
    SetMessage(p.languages[0], 7, 40, "The sample refuses this folder.");
    return p;
}

std::vector<std::string> LogLines(const fs::path& log) { return ExtensionLogLines(log.string()); }
std::string Hooks(const fs::path& log) { return ExtensionHooks(log.string()); }

}  // namespace

TEST(ExtensionWizard, TheWizardCallsEveryHookInItsOrderAndTheFileGoesWhereTheDllSays) {
    GuiTemp temp;
    fs::path target = temp.path / "Hooked", elsewhere = temp.path / "Elsewhere" / "moved.txt", log = temp.path / "calls.log";
    SetupRun run(WriteSetup(ExtendedPackage("Hooked", target, "sample-extension.dll",
                                            "target=readme.txt|" + elsewhere.string() + "\r\n", log),
                            temp.path / "hooked.exe"));
    ASSERT_TRUE(run.WaitForScreen("Destination Folder"));
    std::vector<std::string> lines = LogLines(log);
    ASSERT_EQ(lines.size(), 1u) << "the DLL is loaded before the first screen";
    EXPECT_EQ(HookOf(lines[0]), "EXT_LOADED");
    EXPECT_EQ(FieldOf(lines[0], "mainWindow"), "yes");
    EXPECT_EQ(FieldOf(lines[0], "frameDialog"), "yes");
    EXPECT_EQ(FieldOf(lines[0], "silentMode"), "0");
    std::string module = FieldOf(lines[0], "module");
    EXPECT_TRUE(fs::exists(module)) << module;

    run.Click(ID_NEXT);  // the proposed folder of a first installation is made without a question
    ASSERT_TRUE(run.WaitForScreen("Completing the Hooked Setup Wizard"));
    run.Click(ID_CANCEL);
    EXPECT_EQ(run.WaitExit(), 0u);

    EXPECT_EQ(Hooks(log), "EXT_LOADED EXT_CHECK_FOLDER EXT_TARGET_PATH EXT_BEFORE_INSTALL EXT_TARGET_PATH "
                          "EXT_INSTALL_DONE EXT_UNLOADING");
    lines = LogLines(log);
    EXPECT_EQ(FieldOf(lines[1], "installDir"), target.string());
    EXPECT_EQ(FieldOf(lines[lines.size() - 2], "argument"), "0") << "the installation's result";
    EXPECT_EQ(FileContents(elsewhere), "Read me\n");
    EXPECT_FALSE(fs::exists(target / "readme.txt"));
    EXPECT_TRUE(fs::exists(target / "bin" / "tool.txt"));
    EXPECT_FALSE(fs::exists(module)) << "the temporary DLL is left behind";
}

TEST(ExtensionWizard, ARefusedFolderShowsThePackagesMessageAndKeepsTheScreen) {
    struct Case {
        const char* answer;
        const char* shown;  // null: no message
    };
    const Case cases[] = {{"40", "The sample refuses this folder."}, {"-1", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        GuiTemp temp;
        fs::path log = temp.path / "calls.log";
        SetupRun run(WriteSetup(ExtendedPackage("Refuse", temp.path / "Fine", "sample-extension.dll",
                                                std::string("refuse=Refused|") + c.answer + "\r\n", log),
                                temp.path / "refuse.exe"));
        ASSERT_TRUE(run.WaitForScreen("Destination Folder"));
        fs::path refused = temp.path / "Refused";
        ASSERT_TRUE(run.Type(ID_FOLDER, refused.string()));
        run.Click(ID_NEXT);
        HWND box = run.WaitForMessageBox(c.shown ? kWaitMs : 1500);
        if (c.shown) {
            ASSERT_TRUE(box);
            EXPECT_EQ(run.MessageBoxText(box), c.shown);
            run.Answer(box, IDOK);
        } else {
            EXPECT_FALSE(box) << run.MessageBoxText(box);
        }
        EXPECT_TRUE(run.WaitForScreen("Destination Folder"));
        EXPECT_FALSE(fs::exists(refused)) << "the refused folder was created";
        EXPECT_EQ(FieldOf(LogLines(log).back(), "installDir"), refused.string());

        // Another folder passes the DLL and comes to the usual question.
        ASSERT_TRUE(run.Type(ID_FOLDER, (temp.path / "Other").string()));
        EXPECT_EQ(ClickAndAnswer(run, ID_NEXT, IDNO),
                  "The destination folder does not exist. Do you want Setup to create it?");
        EXPECT_TRUE(run.WaitForScreen("Destination Folder"));
        CancelWizard(run);
    }
}

// A DLL that exports nothing but the folder check: every other hook is
// absent, and its answer 5 shows the invalid-folder text.
TEST(ExtensionWizard, AFolderCheckAloneIsCalledAndEveryOtherHookIsAbsent) {
    GuiTemp temp;
    fs::path log = temp.path / "calls.log", target = temp.path / "Alone";
    SetupRun run(WriteSetup(ExtendedPackage("Alone", target, "extension-folder-only.dll", "refuse=|5\r\n", log),
                            temp.path / "alone.exe"));
    ASSERT_TRUE(run.WaitForScreen("Destination Folder"));
    EXPECT_EQ(ClickAndAnswer(run, ID_NEXT, IDOK), "The folder name is not valid. Please choose another folder.");
    EXPECT_TRUE(run.WaitForScreen("Destination Folder"));
    EXPECT_FALSE(fs::exists(target));
    CancelWizard(run);
    EXPECT_EQ(Hooks(log), "EXT_CHECK_FOLDER");
}

// The installation the DLL stops: its own message, then a finish screen
// that says the installation did not complete, no file, and an exit code
// that is no success.
TEST(ExtensionWizard, AStoppedInstallationSaysItDidNotComplete) {
    GuiTemp temp;
    fs::path log = temp.path / "calls.log", target = temp.path / "Stopped";
    fs::create_directories(target);
    SetupRun run(WriteSetup(ExtendedPackage("Stopped", target, "sample-extension.dll",
                                            "stop=This copy has no licence key.\r\n", log),
                            temp.path / "stopped.exe"));
    ASSERT_TRUE(run.WaitForScreen("Destination Folder"));
    EXPECT_EQ(ClickAndAnswer(run, ID_NEXT, IDOK), "This copy has no licence key.");
    ASSERT_TRUE(run.WaitForScreen("The installation of Stopped was not completed."));
    EXPECT_FALSE(run.Visible(ID_NEXT));
    run.Click(ID_CANCEL);
    EXPECT_EQ(run.WaitExit(), 15u);
    EXPECT_TRUE(fs::is_empty(target)) << "a file was written";
    EXPECT_EQ(Hooks(log), "EXT_LOADED EXT_CHECK_FOLDER EXT_TARGET_PATH EXT_BEFORE_INSTALL EXT_UNLOADING");
}
