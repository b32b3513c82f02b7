// The directory screen as a person uses it: typing a folder and watching
// the space figures, the folder browser, and the checks of Next that keep
// the screen (a missing folder, a missing required file, a file in use,
// too little space on a small drive).
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/gui/driver.h"

using namespace setupkit;

namespace {

const std::vector<uint8_t> kFromDirectory = {SCREEN_DIRECTORY, SCREEN_CONFIRMATION, SCREEN_INSTALLING, SCREEN_FINISH};

// A package of `files` that starts at the directory screen with `dir`.
PackageSpec DirectoryPackage(const std::string& product, const fs::path& dir, std::vector<FileSpec> files) {
    PackageSpec package = SmallPackage(product, dir, kFromDirectory);
    package.languages[0].files = std::move(files);
    return package;
}

bool SameNoCase(const std::string& a, const std::string& b) { return _stricmp(a.c_str(), b.c_str()) == 0; }

// The figure of a "%d MB" text, or -1.
long long Megabytes(const std::string& text) {
    char* end = nullptr;
    long long n = strtoll(text.c_str(), &end, 10);
    return end != text.c_str() && std::string(end) == " MB" ? n : -1;
}

// The child of `parent` that shows `text`, or null.
HWND ChildWithText(HWND parent, const std::string& text) {
    struct Search {
        std::string text;
        HWND found;
    } search{text, nullptr};
    EnumChildWindows(
        parent,
        [](HWND w, LPARAM l) WINAPI -> BOOL {
            auto* s = (Search*)l;
            if (WindowText(w) != s->text) return TRUE;
            s->found = w;
            return FALSE;
        },
        (LPARAM)&search);
    return search.found;
}

// Wine's browser finds its start folder by comparing the folder's shell
// items byte for byte, access times included; its own look into the path
// moves the access time of a folder that changed since it was last read
// (relatime), and the start is lost. Reading each folder of the path first
// settles the times, as they are settled on any folder in use.
void SettleAccessTimes(const fs::path& folder) {
    fs::path partial;
    for (const fs::path& part : folder) {
        partial /= part;
        std::error_code ec;
        if (fs::is_directory(partial, ec))
            for (auto it = fs::directory_iterator(partial, ec); !ec && it != fs::directory_iterator();
                 it.increment(ec)) {
            }
    }
}

// A drive letter that names no drive.
std::string MissingDrive() {
    DWORD drives = GetLogicalDrives();
    for (int i = 'Q' - 'A'; i < 26; i++)
        if (!(drives & (1u << i))) return std::string(1, (char)('A' + i)) + ":";
    return "";
}

// Next that meets a message box: the box's text, answered with `button`.
std::string NextMeets(SetupRun& run, int button) { return ClickAndAnswer(run, ID_NEXT, button); }

}  // namespace

TEST(Directory, NeededSpaceRoundsUpToWholeMegabytes) {
    struct Case {
        size_t bytes;
        const char* shown;
    };
    const Case cases[] = {{1, "1 MB"}, {3u << 20, "3 MB"}, {(3u << 20) + 1, "4 MB"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        GuiTemp temp;
        SetupRun run(WriteSetup(DirectoryPackage("Round", temp.path / "Round", {FileOf("data.bin", Bytes(c.bytes))}),
                                temp.path / "round.exe"));
        ASSERT_TRUE(run.WaitForScreen("Destination Folder"));
        EXPECT_EQ(run.Text(ID_SPACE_NEEDED), c.shown);
    }
}

TEST(Directory, TypedFolderUpdatesBothFiguresAndADriveRootKeepsItsBackslash) {
    GuiTemp temp;
    std::string missing = MissingDrive();
    ASSERT_FALSE(missing.empty());
    SetupRun run(WriteSetup(DirectoryPackage("Typed", temp.path / "Typed", {FileOf("data.bin", Bytes((3u << 20) + 1))}),
                            temp.path / "typed.exe"));
    ASSERT_TRUE(run.WaitForScreen("Destination Folder"));
    EXPECT_EQ(run.Text(ID_FOLDER), (temp.path / "Typed").string());
    EXPECT_EQ(run.Text(ID_SPACE_NEEDED_LABEL), "Space required:");
    EXPECT_EQ(run.Text(ID_SPACE_AVAILABLE_LABEL), "Space available:");
    EXPECT_EQ(run.Text(ID_SPACE_NEEDED), "4 MB");
    EXPECT_GT(Megabytes(run.Text(ID_SPACE_AVAILABLE)), 0) << run.Text(ID_SPACE_AVAILABLE);

    // Both figures follow each key at once, without Next.
    ASSERT_TRUE(run.Type(ID_FOLDER, missing + "\\Typed"));
    EXPECT_EQ(run.Text(ID_SPACE_AVAILABLE), "0 MB") << "no drive, no space";
    EXPECT_EQ(run.Text(ID_SPACE_NEEDED), "4 MB");

    ASSERT_TRUE(run.Type(ID_FOLDER, "C:\\"));
    EXPECT_EQ(run.Text(ID_FOLDER), "C:\\");
    ULARGE_INTEGER free{}, total{}, all{};
    ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\", &free, &total, &all));
    long long expected = (long long)((free.QuadPart + (1u << 20) - 1) >> 20),
              shown = Megabytes(run.Text(ID_SPACE_AVAILABLE));
    // Other tests write meanwhile: within a percent.
    EXPECT_NEAR((double)shown, (double)expected, expected / 100.0 + 1) << run.Text(ID_SPACE_AVAILABLE);
    EXPECT_EQ(run.Text(ID_SPACE_NEEDED), "4 MB");

    // The root keeps its backslash through the checks of Next.
    run.Click(ID_NEXT);
    ASSERT_TRUE(run.WaitForScreen("Ready to Install"));
    std::string confirmation = run.Text(1001);
    EXPECT_EQ(confirmation.substr(confirmation.find("C:")), "C:\\") << confirmation;
    // Not into C:\ for real.
    CancelWizard(run);
    EXPECT_FALSE(fs::exists("C:\\data.bin"));
}

TEST(Directory, BrowsingStartsAtTheFolderAndAddsTheProductNameOnce) {
    GuiTemp temp;
    fs::path apps = temp.path / "Apps";
    fs::create_directories(apps / "BROWSE");
    SetupRun run(WriteSetup(DirectoryPackage("Browse", temp.path / "Typed", {FileOf("data.bin", Bytes(10))}),
                            temp.path / "browse.exe"));
    ASSERT_TRUE(run.WaitForScreen("Destination Folder"));
    SettleAccessTimes(apps / "BROWSE");
    struct Case {
        fs::path typed;
        bool confirm;       // OK, else Cancel
        std::string field;  // after browsing
    };
    const Case cases[] = {
        // The browser starts at the typed folder: OK at once chooses it.
        {apps / "BROWSE", true, (apps / "BROWSE").string()},  // ends in the name already (any case)
        {apps, true, (apps / "Browse").string()},
        {apps / "Other", false, (apps / "Other").string()},  // cancelled: as it was
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.string() + (c.confirm ? " OK" : " Cancel"));
        ASSERT_TRUE(run.Type(ID_FOLDER, c.typed.string()));
        run.Click(ID_BROWSE);
        HWND browser = run.WaitForFolderBrowser();
        ASSERT_TRUE(browser);
        EXPECT_TRUE(ChildWithText(browser, "Select the destination folder:")) << "the title";
        ASSERT_TRUE(run.Answer(browser, c.confirm ? IDOK : IDCANCEL));
        EXPECT_TRUE(WaitFor([&] { return SameNoCase(run.Text(ID_FOLDER), c.field); })) << run.Text(ID_FOLDER);
        std::string field = run.Text(ID_FOLDER), name = c.field.substr(c.field.rfind('\\'));
        EXPECT_EQ(field.substr(field.size() - std::min(field.size(), name.size())), name)
            << "the name as it is written";
    }
}

TEST(Directory, MissingFolderIsCreatedAfterYesAndNotAfterNo) {
    GuiTemp temp;
    fs::path folder = temp.path / "New" / "Sub" / "Dir";
    SetupRun run(WriteSetup(DirectoryPackage("Create", temp.path / "Typed", {FileOf("data.bin", Bytes(10))}),
                            temp.path / "create.exe"));
    ASSERT_TRUE(run.WaitForScreen("Destination Folder"));
    ASSERT_TRUE(run.Type(ID_FOLDER, folder.string()));
    EXPECT_EQ(NextMeets(run, IDNO), "The destination folder does not exist. Do you want Setup to create it?");
    EXPECT_EQ(run.WaitForMessageBox(300), nullptr) << "no message after No";
    EXPECT_EQ(run.ScreenTitle(), "Destination Folder");
    EXPECT_FALSE(fs::exists(temp.path / "New"));

    EXPECT_EQ(NextMeets(run, IDYES), "The destination folder does not exist. Do you want Setup to create it?");
    ASSERT_TRUE(run.WaitForScreen("Ready to Install"));
    EXPECT_TRUE(fs::is_directory(folder));
}

// The refusals in the order Next meets them; each keeps the screen until
// its cause is gone.
TEST(Directory, RequiredFileAndFileInUseKeepTheScreen) {
    GuiTemp temp;
    fs::path folder = temp.path / "App";
    fs::create_directories(folder);
    FileSpec held = FileOf("held.dll", Bytes(100, 'n')), forbidden = FileOf("engine.dll", Bytes(100, 'n'));
    forbidden.flags2 = IN_USE_FORBIDDEN;
    PackageSpec package = DirectoryPackage("Checks", folder, {held, forbidden});
    package.requiredFile = (temp.path / "base" / "need*.dll").string();  // a pattern, as a search takes it
    SetupRun run(WriteSetup(package, temp.path / "checks.exe"));
    // Both targets held open without sharing; only the forbidden one refuses.
    auto hold = [&](const char* name) {
        PutFile(folder / name, std::string(50, 'o'));
        return CreateFileA((folder / name).string().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    };
    HANDLE heldOpen = hold("held.dll"), forbiddenOpen = hold("engine.dll");
    ASSERT_NE(heldOpen, INVALID_HANDLE_VALUE);
    ASSERT_NE(forbiddenOpen, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(run.WaitForScreen("Destination Folder"));
    const std::string texts = run.Text(1001) + "|" + run.Text(1002) + "|" + run.Text(1003);

    EXPECT_EQ(NextMeets(run, IDOK), "Setup cannot continue because a required file is missing.");
    EXPECT_EQ(run.ScreenTitle(), "Destination Folder");
    fs::create_directories(temp.path / "base");
    PutFile(temp.path / "base" / "needed.dll", "base");

    EXPECT_EQ(NextMeets(run, IDOK), "The following file is in use:\n\n" + (folder / "engine.dll").string() +
                                        "\n\nClose the program that is using it, then try again.");
    EXPECT_EQ(run.ScreenTitle(), "Destination Folder");
    EXPECT_EQ(run.Text(1001) + "|" + run.Text(1002) + "|" + run.Text(1003), texts)
        << "the texts are back after the check";
    // The screen tests again: the file is found still held.
    EXPECT_EQ(NextMeets(run, IDOK).find("The following file is in use:"), 0u);
    CloseHandle(forbiddenOpen);

    run.Click(ID_NEXT);
    ASSERT_TRUE(run.WaitForScreen("Ready to Install"));
    CloseHandle(heldOpen);
}

// A small drive of the session (tests/wine/session.sh, as root): the
// available figure rounds up, and too little space asks first.
TEST(Directory, TooLittleSpaceAsksAndNoKeepsTheScreen) {
    const char* drive = getenv("SETUPKIT_SMALL_DRIVE");
    if (!drive || !*drive) GTEST_SKIP() << "no small drive: the session mounts one only when run as root";
    GuiTemp temp;
    fs::path folder = fs::path(std::string(drive) + "\\Small-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(folder);
    struct Cleanup {
        fs::path path;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } cleanup{folder};
    ULARGE_INTEGER free{}, total{}, all{};
    ASSERT_TRUE(GetDiskFreeSpaceExA(folder.string().c_str(), &free, &total, &all));
    const size_t size = 3u << 20;
    ASSERT_LT(free.QuadPart, size) << drive << " is not small";
    SetupRun run(
        WriteSetup(DirectoryPackage("Small", folder, {FileOf("data.bin", Bytes(size))}), temp.path / "small.exe"));
    ASSERT_TRUE(run.WaitForScreen("Destination Folder"));
    EXPECT_EQ(Megabytes(run.Text(ID_SPACE_AVAILABLE)), (long long)((free.QuadPart + (1u << 20) - 1) >> 20));

    const std::string question = "There is not enough free disk space in the destination folder. Do you want to continue anyway?";
    EXPECT_EQ(NextMeets(run, IDNO), question);
    EXPECT_EQ(run.WaitForMessageBox(300), nullptr) << "no message after No";
    EXPECT_EQ(run.ScreenTitle(), "Destination Folder");
    EXPECT_EQ(NextMeets(run, IDYES), question);
    ASSERT_TRUE(run.WaitForScreen("Ready to Install"));
    CancelWizard(run);
    EXPECT_TRUE(fs::is_empty(folder));
}
