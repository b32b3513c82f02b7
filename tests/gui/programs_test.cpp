// Programs a setup runs while its wizard is up, from manifests with [[run]]
// tables: a waited program keeps the wizard painting and answering with its
// buttons out of reach, the finish screen's stage and its run check box and
// view button, the ask-first questions, nothing after a cancel, a failure
// or in a preview, and no window in the run after a restart. The programs
// are copies of run-recorder, which writes down how it was started.
#include <gtest/gtest.h>

#include <functional>

#include "builder/manifest.h"
#include "builder/output.h"
#include "format/bytes.h"
#include "tests/gui/driver.h"
#include "tests/wine/run_records.h"

using namespace setupkit;

namespace {

// An extension and a type name of the tests' own, so that registering and deleting them leaves
// real file associations alone.
const char kDocExtension[] = ".skgui";
const char kDocType[] = "setupkit.guidoc";

// Resolves against the folder of the running test program, not the working directory, so the tests
// can be started from anywhere.
fs::path Beside(const char* name) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    return fs::path(self).parent_path() / name;
}

// Makes a TOML basic string: a backslash or a quote gets a backslash before it, so C:\a becomes
// "C:\\a". Other characters pass unchanged, so the text must not hold line breaks.
std::string Quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) out += c == '\\' || c == '"' ? std::string("\\") + c : std::string(1, c);
    return out + "\"";
}

// A wizard setup of the recorder under each program name, plus text files
// for the documents, built from a manifest with `tables` after the top.
struct ProgramSetup {
    // Stays the first member: the paths below are computed from it as the members are initialised
    // in order, and it is destroyed after them, once the destructor body has written the release
    // file.
    GuiTemp temp;
    fs::path target = temp.path / "Runs";
    fs::path record = temp.path / "record.txt";
    fs::path release = temp.path / "release";  // ends the recorders that hold

    // The recorders learn from this variable where to write. It reaches them by inheritance
    // through the setup program, so a ProgramSetup must exist before the SetupRun that starts the
    // setup.
    ProgramSetup() { SetEnvironmentVariableA("SETUPKIT_RECORD", record.string().c_str()); }
    // Creates the release file even when an assertion left the test early, so that no recorder
    // stays behind holding. The null value removes the variable again for later tests.
    ~ProgramSetup() {
        PutFile(release, "");
        SetEnvironmentVariableA("SETUPKIT_RECORD", nullptr);
    }

    // Lays out the source folder, parses a manifest that refers to it and writes the setup. Each
    // program is the same recorder under another name, and that name is how the records tell them
    // apart. `adjust` changes the parsed package just before it is written, for settings such as
    // the preview.
    fs::path Build(const std::vector<std::string>& programs, const std::vector<std::string>& documents,
                   const std::string& screens, const std::string& tables,
                   const std::function<void(PackageSpec&)>& adjust = nullptr) {
        Bytes recorder = ReadFile(Beside("run-recorder.exe"));
        for (const std::string& p : programs) {
            fs::create_directories((temp.path / "files" / p).parent_path());
            PutFile(temp.path / "files" / p, std::string(recorder.begin(), recorder.end()));
        }
        for (const std::string& d : documents) PutFile(temp.path / "files" / d, "a document\n");
        // `tables` follows the top-level keys directly, so it may begin with further top-level
        // keys, as the failure case does, provided they stand before its first table header.
        std::string manifest = "product = \"Runs\"\nsource = \"files\"\ninstall_dir = " + Quoted(target.string()) +
                               "\nscreens = " + screens + "\n" + tables;
        PackageSpec spec = ParseManifest(manifest, "setup.toml", temp.path);
        if (adjust) adjust(spec);
        fs::create_directories(target);  // no question about making it
        return WriteSetup(spec, temp.path / "runs.exe");
    }
    std::vector<std::string> Ran() const { return RunNames(ReadRunRecords(record.string())); }
    // Holds as soon as there are at least `n` records, so it does not notice surplus programs;
    // tests compare Ran() with the exact list for that.
    bool WaitForRuns(size_t n) const {
        return WaitFor([&] { return ReadRunRecords(record.string()).size() >= n; });
    }
    // Lets the next count start from nothing when one setup is run several times with the same
    // record file.
    void Forget() const { DeleteFileA(record.string().c_str()); }
};

// .skgui documents open with a recorder named opener.exe.
struct DocumentType {
    // Registers in two steps, as the shell looks it up: the extension's default value names the
    // type, and the type's shell\open\command holds the command line. The quotes around %1 keep a
    // document path with spaces in one argument.
    explicit DocumentType(const fs::path& folder) {
        fs::path opener = folder / "opener.exe";
        Bytes recorder = ReadFile(Beside("run-recorder.exe"));
        PutFile(opener, std::string(recorder.begin(), recorder.end()));
        RegSetValueA(HKEY_CLASSES_ROOT, kDocExtension, REG_SZ, kDocType, 0);
        std::string command = "\"" + opener.string() + "\" \"%1\"";
        RegSetValueA(HKEY_CLASSES_ROOT, (std::string(kDocType) + "\\shell\\open\\command").c_str(), REG_SZ,
                     command.c_str(), 0);
    }
    // Both keys go with everything below them, since the type holds the nested command key.
    ~DocumentType() {
        RegDeleteTreeA(HKEY_CLASSES_ROOT, kDocExtension);
        RegDeleteTreeA(HKEY_CLASSES_ROOT, kDocType);
    }
};

// The copy a setup registers to run after a restart: its image and package
// blocks, without the files' data.
fs::path AfterRestartCopy(const fs::path& setup, const fs::path& copy) {
    Bytes data = ReadFile(setup);
    size_t at = 0;
    // Finds the first place from PACKAGE_FIRST_SIGNATURE on where the six magic bytes stand, and
    // leaves `at` just behind them: a match at 1000 gives 1006. Zero means not found, and also
    // serves as the condition that keeps the loop going.
    for (size_t i = PACKAGE_FIRST_SIGNATURE; i + 6 <= data.size() && !at; i++)
        if (std::equal(PACKAGE_MAGIC, PACKAGE_MAGIC + 6, data.begin() + i)) at = i + 6;
    // Steps from block to block: each header gives the length of its contents, so a block with 100
    // bytes of contents moves `at` by BLOCK_HEADER_SIZE + 100. The bound is checked before the
    // header is read, so a file that ends early stops the walk without a read past its end.
    while (at && at + BLOCK_HEADER_SIZE + FILE_DATA_PREFIX <= data.size() && GetU16(&data[at]) != BLOCK_FILE_DATA)
        at += BLOCK_HEADER_SIZE + GetU32(&data[at + BH_SIZE]);
    EXPECT_TRUE(at && at + BLOCK_HEADER_SIZE + FILE_DATA_PREFIX <= data.size()) << "no file data block in " << setup;
    // Keeps the file data block's header and prefix and cuts off only what follows. The min keeps
    // resize from lengthening a file that is shorter than that.
    data.resize(std::min(data.size(), at + BLOCK_HEADER_SIZE + FILE_DATA_PREFIX));
    WriteFileAtomically(copy, {&data});
    return copy;
}

// A plain window of one colour over a part of the screen, while it lives.
struct Cover {
    HWND window = nullptr;
    HBRUSH brush;
    // Needs no paint code: DefWindowProcA erases the window with the class's background brush,
    // which fills it with the colour. The brush must therefore exist before the class is
    // registered.
    Cover(const RECT& r, COLORREF colour) : brush(CreateSolidBrush(colour)) {
        WNDCLASSA c = {};
        c.lpfnWndProc = DefWindowProcA;
        c.hInstance = GetModuleHandleA(nullptr);
        c.hbrBackground = brush;
        c.lpszClassName = "setupkit-test-cover";
        RegisterClassA(&c);
        // Topmost, so that the cover lies above the wizard whichever window is active.
        window = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, c.lpszClassName, "", WS_POPUP | WS_VISIBLE, r.left,
                                 r.top, r.right - r.left, r.bottom - r.top, nullptr, nullptr, c.hInstance, nullptr);
        EXPECT_TRUE(window);
        UpdateWindow(window);
    }
    ~Cover() {
        // The window goes first, because a class cannot be unregistered while a window of it
        // exists.
        DestroyWindow(window);
        Pump();
        UnregisterClassA("setupkit-test-cover", GetModuleHandleA(nullptr));
        DeleteObject(brush);
    }
    // The test thread has no message loop, so the cover is only painted when someone calls this.
    // It handles what is waiting and returns at once when the queue is empty.
    void Pump() {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    }
};

// `more` holds further key lines, each with its own line break, so that several tables can be
// joined by plain concatenation.
std::string RunTable(const std::string& file, const std::string& stage, const std::string& more = "") {
    return "[[run]]\nfile = " + Quoted(file) + "\nstage = \"" + stage + "\"\n" + more;
}

}  // namespace

// The recorder is told to hold until the release file exists, so the wizard stays in its waiting
// state for as long as the checks need. Creating the file lets the program end and the wizard go
// on to its finish screen.
TEST(Programs, AWaitedProgramKeepsTheWizardAnsweringAndItsButtonsOutOfReach) {
    ProgramSetup s;
    fs::path exe = s.Build({"hold.exe"}, {}, "[\"installing\", \"finish\"]",
                           RunTable("hold.exe", "after_install", "wait = true\narguments = " +
                                                                      Quoted("hold=" + s.release.string()) + "\n"));
    SetupRun run(exe);
    ASSERT_TRUE(run.Main());
    ASSERT_TRUE(s.WaitForRuns(1)) << "the program did not start";
    HWND cancel = run.Control(ID_CANCEL);
    ASSERT_TRUE(cancel);
    // The check is on the parent because the bar is disabled as a whole: a disabled parent keeps
    // mouse clicks from its buttons, whatever their own state says.
    EXPECT_FALSE(IsWindowEnabled(GetParent(cancel))) << "the button bar is disabled while the program runs";
    DWORD_PTR answer = 0;
    // WM_NULL does nothing but must be answered by the window's thread. A wizard that simply
    // blocked until the program ended would not reply within the two seconds.
    EXPECT_TRUE(SendMessageTimeoutA(run.Main(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &answer));
    EXPECT_EQ(run.Text(ID_PROGRESS_PERCENT), "100%");

    // A window of ours over the wizard, then gone: the wizard paints what it uncovers.
    RECT bar;
    GetWindowRect(run.Control(ID_PROGRESS_BAR), &bar);
    int midX = (bar.left + bar.right) / 2, midY = (bar.top + bar.bottom) / 2;
    // Red and blue are equal here, so the value is the same in the capture's 0x00RRGGBB order and
    // in the reversed order of a COLORREF.
    const uint32_t magenta = 0xFF00FF;
    {
        Cover cover(bar, RGB(255, 0, 255));
        // The comma operator pumps the cover's messages before each capture; without that the
        // cover might never be drawn while the test waits.
        EXPECT_TRUE(WaitFor([&] { return cover.Pump(), CaptureScreen(bar).At(midX, midY) == magenta; }))
            << "the cover is not drawn";
    }
    // The cover is destroyed at the end of the block above. Pixels nobody repaints could stay
    // magenta, so any other colour shows that the area was painted again.
    EXPECT_TRUE(WaitFor([&] { return CaptureScreen(bar).At(midX, midY) != magenta; }))
        << "the wizard did not paint its progress bar again";
    EXPECT_EQ(run.WaitExit(300), (DWORD)STILL_ACTIVE);
    EXPECT_EQ(run.ScreenTitle(), "Installing") << "the wizard waits for the program";

    PutFile(s.release, "");
    ASSERT_TRUE(run.WaitForScreen("Completing the Runs Setup Wizard"));
    EXPECT_TRUE(IsWindowEnabled(GetParent(run.Control(ID_CANCEL))));
    run.Click(ID_CANCEL);
    EXPECT_EQ(run.WaitExit(), 0u);
}

// One setup is run four times. The stage programs are all waited for, so the records can be read
// as soon as the setup has exited; the document is opened only by the view button.
TEST(Programs, FinishScreenStageRunCheckBoxAndViewButton) {
    ProgramSetup s;
    DocumentType documents(s.temp.path);
    fs::path exe = s.Build({"finish.exe", "wizard.exe", "optional.exe"}, {"readme.skgui"},
                           "[\"installing\", \"finish\"]",
                           "[options]\nrun_checkbox = true\nview_button = true\n" +
                               RunTable("finish.exe", "finish_screen", "wait = true\n") +
                               RunTable("wizard.exe", "after_wizard", "wait = true\n") +
                               RunTable("optional.exe", "optional", "wait = true\n") +
                               RunTable("readme.skgui", "optional", "document = true\n"));
    struct Case {
        const char* arguments;
        bool checked, click, view;
        std::vector<std::string> after;  // what runs once the wizard has ended
    };
    // optional.exe runs exactly when the box ends up checked, that is when `checked` and `click`
    // differ. The first row leaves a checked box alone and gets it, the second unchecks the box
    // and does not, and /N starts unchecked, which turns both results round.
    const Case cases[] = {
        {"", true, false, true, {"wizard.exe", "optional.exe"}},
        {"", true, true, false, {"wizard.exe"}},
        {"/N", false, false, false, {"wizard.exe"}},
        {"/N", false, true, false, {"wizard.exe", "optional.exe"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("arguments '") + c.arguments + "'" + (c.click ? ", box clicked" : ""));
        s.Forget();
        SetupRun run(exe, c.arguments);
        ASSERT_TRUE(run.WaitForScreen("Completing the Runs Setup Wizard"));
        // The screen shows once it is set up, after its stage has run.
        ASSERT_TRUE(WaitFor([&] { return run.Visible(1015); }));
        EXPECT_EQ(s.Ran(), std::vector<std::string>{"finish.exe"}) << "stage 2 runs as the finish screen opens";
        ASSERT_TRUE(run.Visible(1015));
        EXPECT_EQ(run.Text(1015), "&Launch Runs");
        EXPECT_EQ(run.Checked(1015), c.checked);
        if (c.click) {
            run.Click(1015);
            EXPECT_TRUE(WaitFor([&] { return run.Checked(1015) != c.checked; }));
        }
        if (c.view) {
            ASSERT_TRUE(run.Visible(1014));
            run.Click(1014);
            ASSERT_TRUE(s.WaitForRuns(2)) << "the view button opens the optional document";
            std::vector<RunRecord> records = ReadRunRecords(s.record.string());
            // Record 0 is finish.exe from the opening of the screen, so the document's opener
            // comes second.
            EXPECT_EQ(records[1].run, "opener.exe");
            ASSERT_EQ(records[1].files.size(), 1u);
            EXPECT_EQ(fs::path(records[1].files[0]).filename(), "readme.skgui");
            // Drops both records so far, so that the list read after the exit starts with
            // wizard.exe. Without the view button finish.exe is still in front and is erased below
            // instead.
            s.Forget();
        }
        run.Click(ID_CANCEL);
        EXPECT_EQ(run.WaitExit(), 0u);
        std::vector<std::string> ran = s.Ran();
        if (!c.view) ran.erase(ran.begin());  // finish.exe
        EXPECT_EQ(ran, c.after);
    }
}

TEST(Programs, AskFirstRunsOnlyWhatTheUserAgreesTo) {
    struct Case {
        const char* name;
        const char* messages;  // manifest lines
        std::vector<int> answers;  // none: no question expected
        std::vector<std::string> ran;
    };
    // Refusing both questions runs nothing and agreeing runs both. An empty message text removes
    // the question and counts as agreement, so the third case expects both programs without a box
    // to answer.
    const Case cases[] = {
        {"no", "", {IDNO, IDNO}, {}},
        {"yes", "", {IDYES, IDYES}, {"ask.exe", "opener.exe"}},
        {"no questions", "[messages.general]\nask_run = \"\"\nask_view = \"\"\n", {}, {"ask.exe", "opener.exe"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramSetup s;
        DocumentType documents(s.temp.path);
        fs::path exe = s.Build({"ask.exe"}, {"notes.skgui"}, "[\"installing\", \"finish\"]",
                               std::string(c.messages) + RunTable("ask.exe", "after_install", "wait = true\nask_first = true\n") +
                                   RunTable("notes.skgui", "after_install", "document = true\nask_first = true\n"));
        SetupRun run(exe);
        ASSERT_TRUE(run.Main());
        if (!c.answers.empty()) {
            HWND box = run.WaitForMessageBox();
            ASSERT_TRUE(box);
            EXPECT_EQ(run.MessageBoxText(box), "Do you want to run ask.exe?");
            run.Answer(box, c.answers[0]);
            box = run.WaitForMessageBox();
            ASSERT_TRUE(box);
            EXPECT_EQ(run.MessageBoxText(box), "Do you want to open notes.skgui?");
            run.Answer(box, c.answers[1]);
        }
        ASSERT_TRUE(run.WaitForScreen("Completing the Runs Setup Wizard"));
        // The document's table has no `wait`, so the wizard may reach its finish screen before the
        // opener has written its record. Polling here keeps the exact comparison at the end from
        // coming too early.
        if (!c.ran.empty()) EXPECT_TRUE(s.WaitForRuns(c.ran.size()));
        // A zero wait: at this point no question may be open, neither a third one nor one in the
        // case that expects none.
        EXPECT_EQ(run.WaitForMessageBox(0), nullptr);
        run.Click(ID_CANCEL);
        EXPECT_EQ(run.WaitExit(), 0u);
        EXPECT_EQ(s.Ran(), c.ran);
    }
}

TEST(Programs, NothingRunsAfterACancelAFailureOrInAPreview) {
    // The programs are in place from before: only the rules keep them from running.
    for (const char* how : {"cancel", "failure", "preview"}) {
        SCOPED_TRACE(how);
        ProgramSetup s;
        std::string tables = RunTable("finish.exe", "finish_screen", "wait = true\n") +
                             RunTable("wizard.exe", "after_wizard", "wait = true\n") +
                             RunTable("optional.exe", "optional", "wait = true\n");
        // Put in front because a top-level key must precede the first table. The four backslashes
        // become two in the manifest and one in the path; the folder does not exist, so the
        // installation fails on the required file.
        if (std::string(how) == "failure") tables = "required_file = \"C:\\\\no such folder\\\\needed.dll\"\n" + tables;
        fs::path exe = s.Build({"finish.exe", "wizard.exe", "optional.exe"}, {}, "[\"welcome\", \"installing\", \"finish\"]",
                               tables, [&](PackageSpec& spec) {
                                   if (std::string(how) == "preview") spec.preview = PreviewSpec{SCREEN_FINISH, 0};
                               });
        // Build has already made the target folder, which these copies need. With the programs in
        // place, an empty record cannot be put down to a file that was not installed.
        for (const char* p : {"finish.exe", "wizard.exe", "optional.exe"}) fs::copy_file(s.temp.path / "files" / p, s.target / p);
        SetupRun run(exe);
        ASSERT_TRUE(run.Main());
        if (std::string(how) == "cancel") {
            ASSERT_TRUE(run.WaitForScreen("Welcome to the Runs Setup Wizard"));
            CancelWizard(run);
        } else {
            if (std::string(how) == "failure") {
                ASSERT_TRUE(run.WaitForScreen("Welcome to the Runs Setup Wizard"));
                run.Click(ID_NEXT);
                // Waits for the failure text, not a title, so the click that follows meets the
                // finish screen in its failed form.
                ASSERT_TRUE(WaitFor([&] { return run.Text(1000).find("could not install") != std::string::npos; }));
            } else {
                ASSERT_TRUE(run.WaitForScreen("Completing the Runs Setup Wizard"));
                // The title can be there before the screen is ready, so a control of the screen is
                // awaited as well before the wizard is closed.
                ASSERT_TRUE(WaitFor([&] { return run.Visible(1000); })) << "the screen is set up";
            }
            run.Click(ID_CANCEL);
        }
        // The three ways out need not share an exit code, so only the end itself is checked. The
        // record is read after it, when the setup can no longer start anything.
        DWORD code = run.WaitExit();
        EXPECT_NE(code, (DWORD)STILL_ACTIVE);
        EXPECT_EQ(s.Ran(), std::vector<std::string>{});
    }
}

TEST(Programs, TheRunAfterARestartShowsNoWindow) {
    ProgramSetup s;
    fs::path exe = s.Build({"held.exe", "finish.exe"}, {}, "[\"installing\", \"finish\"]",
                           RunTable("held.exe", "after_install",
                                    "wait = true\nafter_restart = true\narguments = " +
                                        Quoted("hold=" + s.release.string()) + "\n") +
                               RunTable("finish.exe", "finish_screen", "wait = true\n"));
    // The copy made for after the restart carries no file data and cannot install the programs, so
    // they have to be in the target folder beforehand.
    for (const char* p : {"held.exe", "finish.exe"}) fs::copy_file(s.temp.path / "files" / p, s.target / p);
    SetupRun run(AfterRestartCopy(exe, s.temp.path / "after-restart.exe"), "/B1");
    ASSERT_TRUE(s.WaitForRuns(1)) << "the held-back program did not start";
    // held.exe holds until the release file appears, so both window checks fall in the time when
    // the setup is waiting for it. The second check looks for the wizard's window class on the
    // whole desktop, not just among this process's visible windows.
    EXPECT_EQ(run.TopWindows(), std::vector<HWND>{}) << "no window while the program runs";
    EXPECT_EQ(FindWindowA("RozeRoClass", nullptr), nullptr);
    PutFile(s.release, "");
    EXPECT_EQ(run.WaitExit(), 0u);
    // Only held.exe is marked after_restart. finish.exe lies ready in the target folder too, so
    // its absence from the record comes from the stage rules.
    EXPECT_EQ(s.Ran(), std::vector<std::string>{"held.exe"}) << "the finish screen's program is not held back";
}
