// Drives real setup programs as a person would: starts them, finds their
// windows, reads what the controls say, clicks buttons, answers message
// boxes and reads the pixels on the screen. Runs under Wine with a display.
#pragma once
#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "builder/package.h"

namespace fs = std::filesystem;

// How long a test waits for a window or an effect before it fails.
const DWORD kWaitMs = 15000;

// Polls `done` until it holds or `ms` pass; true when it held.
bool WaitFor(const std::function<bool()>& done, DWORD ms = kWaitMs);

// A folder of the test's own below the temporary folder, removed at the end.
struct GuiTemp {
    GuiTemp();
    ~GuiTemp();
    fs::path path;
};

// A file's whole contents, written and read as they are.
void PutFile(const fs::path& file, const std::string& contents);
std::string FileContents(const fs::path& file);

// A file-list entry of `data` installed as `path`.
setupkit::FileSpec FileOf(const std::string& path, setupkit::Bytes data);

// A setup program built from `spec` with the stub beside the test program.
fs::path WriteSetup(const setupkit::PackageSpec& spec, const fs::path& file);

// The default package of `product` installing two small files into `dir`.
setupkit::PackageSpec SmallPackage(const std::string& product, const fs::path& dir,
                                   std::vector<uint8_t> screens = {0, 2, 3, 4, 5, 6});

// What a screenshot holds: pixels of a screen rectangle, 0x00RRGGBB.
struct Capture {
    RECT rect{};
    std::vector<uint32_t> pixels;
    uint32_t At(int screenX, int screenY) const;
    bool Save(const fs::path& bmp) const;  // a 24-bit .bmp file
};
Capture CaptureScreen(const RECT& r);

class SetupRun {
public:
    explicit SetupRun(const fs::path& exe, const std::string& arguments = "");
    ~SetupRun();  // ends the program if it still runs
    SetupRun(const SetupRun&) = delete;
    SetupRun& operator=(const SetupRun&) = delete;

    bool Started() const { return process_ != nullptr; }
    DWORD Id() const { return id_; }
    // The main window (class "RozeRoClass"), waited for; null when none came.
    HWND Main();
    // A visible control of the wizard with this id: screen, header or bar.
    HWND Control(int id);
    std::string Text(int id);
    bool Enabled(int id);
    bool Visible(int id);
    bool Checked(int id);
    // Clicks a visible, enabled button; false (and a test failure) otherwise.
    bool Click(int id);
    // Waits until the program has taken every message posted to it before
    // and has gone on from there: a click that was on its way has then been
    // done or dropped. False when the program stopped taking messages.
    bool CatchUp();
    // Types into a visible, enabled edit field as a person does, replacing
    // its text: one character at a time, each handled before the next, so
    // the program has seen every change when this returns.
    bool Type(int id, const std::string& text);
    // The position of a progress bar, or -1 when it is not there.
    int ProgressPos(int id);
    // Waits until the header title, or else text 1000, reads `title`.
    bool WaitForScreen(const std::string& title);
    std::string ScreenTitle();

    // A message box of the program: its text, and a click on one of its buttons.
    HWND WaitForMessageBox(DWORD ms = kWaitMs);
    std::string MessageBoxText(HWND box);
    bool Answer(HWND box, int button);
    // A dialog of the program that holds control `id` (the restart question has 1000).
    HWND WaitForDialogWith(int id, DWORD ms = kWaitMs);
    // The shell's folder browser the program opened: the dialog with the tree.
    HWND WaitForFolderBrowser(DWORD ms = kWaitMs);

    // Waits for the end of the program: its exit code, or STILL_ACTIVE.
    DWORD WaitExit(DWORD ms = kWaitMs);
    std::vector<HWND> TopWindows() const;  // visible top-level windows of the program

private:
    HANDLE process_ = nullptr;
    DWORD id_ = 0;
    HWND main_ = nullptr;
};

// Clicks button `id`, which brings a message box: the box's text, once it
// is answered with `button` ("" and a test failure when none came).
std::string ClickAndAnswer(SetupRun& run, int id, int button);

// Ends the wizard from a screen before the installation: Cancel, Yes, OK,
// and the program's end with exit code 0.
void CancelWizard(SetupRun& run);

// A click posted to a button whatever has become of it since: a second
// click that was already on its way when the first one changed the screen.
void ClickOnItsWay(HWND button);

// Text of any window, read across processes.
std::string WindowText(HWND w);
std::string ClassOf(HWND w);
// A child (at any depth) with this id, visible ones first.
HWND FindChild(HWND parent, int id);
// A child (at any depth) of this window class, or null.
HWND FindChildOfClass(HWND parent, const std::string& windowClass);
