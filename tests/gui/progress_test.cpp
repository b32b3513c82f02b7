// The installing screen while files are written: the file being installed,
// the percentage as text and bar, and Cancel in the middle of a large file.
#include <gtest/gtest.h>

#include <set>

#include "tests/gui/driver.h"

using namespace setupkit;

namespace {

// Bytes that do not compress: the package stores them as they are and the
// installation copies every one.
Bytes Incompressible(size_t size, uint32_t seed) {
    Bytes data(size);
    uint32_t x = seed | 1;
    for (size_t i = 0; i < size; i += 4) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        for (size_t k = 0; k < 4 && i + k < size; k++) data[i + k] = (uint8_t)(x >> (8 * k));
    }
    return data;
}

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The temporary files of an installation in `folder`.
std::vector<fs::path> TemporaryFiles(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (it->path().extension() == ".$$A") found.push_back(it->path());
    return found;
}

// A shortened path as the screen shows it: the start of `full` up to a
// backslash, "...", and the last backslash with the file name.
bool IsShortenedFrom(const std::string& shown, const std::string& full) {
    size_t dots = shown.find("...\\");
    std::string name = full.substr(full.rfind('\\'));
    return dots != std::string::npos && dots > 0 && shown[dots - 1] == '\\' &&
           full.compare(0, dots, shown, 0, dots) == 0 && shown.substr(dots + 3) == name;
}

}  // namespace

TEST(Progress, TextAndBarReachAHundredAndShowEachFile) {
    GuiTemp temp;
    fs::path folder = temp.path / "Progress";
    fs::create_directories(folder);
    // Only the installing screen: with no finish screen to go on to, it
    // stays when the installation is done, and its last state can be read.
    PackageSpec package = SmallPackage("Progress", folder, {SCREEN_INSTALLING});
    const int n = 40;
    std::vector<FileSpec>& files = package.languages[0].files;
    files.clear();
    for (int i = 0; i < n; i++)
        files.push_back(FileOf("files\\file" + std::to_string(i) + ".txt", Incompressible(64 << 10, i + 1)));
    std::set<std::string> percents = {""};  // before the first file
    for (int i = 0; i < n; i++) percents.insert(std::to_string((i * 100 + 100) / n) + "%");
    SetupRun run(WriteSetup(package, temp.path / "progress.exe"));
    ASSERT_TRUE(run.Main());

    // What the screen shows while the files go in, as often as it can be read.
    std::vector<std::string> texts, shownFiles;
    std::vector<int> positions;
    bool done = WaitFor(
        [&] {
            std::string text = run.Text(ID_PROGRESS_PERCENT), file = run.Text(ID_PROGRESS_FILE);
            int pos = run.ProgressPos(ID_PROGRESS_BAR);
            if (texts.empty() || texts.back() != text) texts.push_back(text);
            if (pos >= 0 && (positions.empty() || positions.back() != pos)) positions.push_back(pos);
            if (!file.empty() && (shownFiles.empty() || shownFiles.back() != file)) shownFiles.push_back(file);
            return text == "100%";
        },
        60000);
    ASSERT_TRUE(done) << "the text shows '" << run.Text(ID_PROGRESS_PERCENT) << "'";
    EXPECT_TRUE(WaitFor([&] { return run.ProgressPos(ID_PROGRESS_BAR) == 100; })) << run.ProgressPos(ID_PROGRESS_BAR);

    int last = -1;
    for (const std::string& t : texts) {
        EXPECT_TRUE(percents.count(t)) << "'" << t << "' is no percentage of " << n << " files";
        int p = t.empty() ? 0 : std::stoi(t);
        EXPECT_GE(p, last) << "the text went back";
        last = p;
    }
    for (size_t i = 1; i < positions.size(); i++) EXPECT_GE(positions[i], positions[i - 1]) << "the bar went back";

    // The last file stays shown, shortened to about 30 characters.
    std::string lastFile = (folder / "files" / ("file" + std::to_string(n - 1) + ".txt")).string();
    ASSERT_GT(lastFile.size(), 30u);
    EXPECT_TRUE(IsShortenedFrom(run.Text(ID_PROGRESS_FILE), lastFile)) << run.Text(ID_PROGRESS_FILE);
    EXPECT_LE(run.Text(ID_PROGRESS_FILE).size(), 33u) << "about 30, and the dots";
    for (const std::string& shown : shownFiles) {
        bool known = false;
        for (const FileSpec& f : files) known = known || IsShortenedFrom(shown, (folder / f.path).string());
        EXPECT_TRUE(known) << "'" << shown << "' is none of the files";
    }
    for (const FileSpec& f : files) EXPECT_EQ(FileContents(folder / f.path), Text(f.data)) << f.path;
    EXPECT_TRUE(TemporaryFiles(folder / "files").empty());

    // Nothing is being installed any more: Cancel just ends the wizard.
    run.Click(ID_CANCEL);
    EXPECT_FALSE(run.WaitForMessageBox(1000)) << "no question about cancelling an installation";
    EXPECT_EQ(run.WaitExit(), 0u);
}

// Cancel while a large file is written: the question holds the copy where
// it is, Yes stops it, and everything written before stays as it was.
TEST(Progress, CancelInALargeFileKeepsWhatWasThere) {
    GuiTemp temp;
    fs::path folder = temp.path / "Large";
    fs::create_directories(folder);
    PutFile(folder / "notes.txt", "the user's own notes");
    PutFile(folder / "big.bin", "the version installed before");
    PackageSpec package = SmallPackage("Large", folder, {SCREEN_INSTALLING, SCREEN_FINISH});
    std::vector<FileSpec>& files = package.languages[0].files;
    files.clear();
    for (int i = 0; i < 5; i++)
        files.push_back(FileOf("small" + std::to_string(i) + ".txt", Incompressible(4096, i + 1)));
    // Kept under its temporary name until the end of the installation:
    // only the abort can take it away.
    files.push_back(FileOf("component.dll", Bytes(100, 'c')));
    files.back().flags |= EF_REGISTER;
    // About 0.6 s of copying here, against the tens of milliseconds Cancel
    // takes to reach the program.
    const size_t bigSize = 100u << 20;
    files.push_back(FileOf("big.bin", Incompressible(bigSize, 99)));
    files.push_back(FileOf("after.txt", Bytes(10, 'a')));
    SetupRun run(WriteSetup(package, temp.path / "large.exe"));
    ASSERT_TRUE(run.Main());

    fs::path partial;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const fs::path& p : TemporaryFiles(folder))
                if (p.stem() == "big") partial = p;
            return !partial.empty();
        },
        60000))
        << "the large file was never begun";
    run.Click(ID_CANCEL);
    HWND question = run.WaitForMessageBox();
    ASSERT_TRUE(question);
    EXPECT_EQ(run.MessageBoxText(question),
              "The installation is not complete. If you cancel now, Large will not be installed correctly.\n\n"
              "Are you sure you want to cancel?");
    // While it asks, the copy waits in the middle of the file.
    std::error_code ec;
    uintmax_t written = fs::file_size(partial, ec);
    ASSERT_FALSE(ec) << "the large file was complete before Cancel came";
    EXPECT_LT(written, bigSize);
    EXPECT_EQ(TemporaryFiles(folder).size(), 2u) << "the kept file and the large one";
    run.Answer(question, IDYES);
    HWND told = run.WaitForMessageBox();
    ASSERT_TRUE(told);
    EXPECT_EQ(run.MessageBoxText(told), "The installation of Large was not completed.");
    run.Answer(told, IDOK);
    EXPECT_EQ(run.WaitExit(), 0u) << "a cancel is no failure";

    EXPECT_TRUE(TemporaryFiles(folder).empty()) << "the temporary files are deleted";
    EXPECT_FALSE(fs::exists(folder / "component.dll"));
    for (int i = 0; i < 5; i++) EXPECT_EQ(FileContents(folder / files[i].path), Text(files[i].data)) << files[i].path;
    EXPECT_EQ(FileContents(folder / "big.bin"), "the version installed before");
    EXPECT_EQ(FileContents(folder / "notes.txt"), "the user's own notes");
    EXPECT_FALSE(fs::exists(folder / "after.txt"));
}
