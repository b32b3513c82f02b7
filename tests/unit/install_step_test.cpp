/*
 * These tests run installations of small generated packages in a real target folder and compare
 * the files, the entries' statuses and the error state in gSetup with what the package asked for.
 * A test builds FileSpec values and loads them through p. It may then alter loaded entries, the
 * setup file on disk or the target folder. After that it calls Install, or drives
 * PrepareInstallation and InstallStep itself when something has to happen between two steps.
 * Changes to entries have to come after p.Load, which fills them. Entries that end as STATUS_KEPT
 * need CommitKeptFiles or DiscardKeptFiles afterwards.
 */
#include <gtest/gtest.h>
#include "app/context.h"
#include "app/memory.h"
#include "format/checksum.h"
#include "install/install.h"
#include "install/prepare.h"
#include "package/file_io.h"
#include "tests/unit/install_fixture.h"
#include <algorithm>
#include <fstream>
#include <functional>

using namespace setupkit;

namespace {

// Contents of files that were in the target before the installation. Its 6000 bytes match the
// length of no packaged file it is compared with, so finding it again proves that the old file was
// left alone.
const std::vector<uint8_t> kOld = Pattern(6000, 11);

// Starts from File, so the entry differs from the others only in the compression of its data.
FileSpec Bz(const std::string& path, const std::vector<uint8_t>& data) {
    FileSpec f = File(path, data);
    f.compression = Compression::Bzip2;
    return f;
}

struct EngineInstall : testing::Test, EngineRun {
    // Tests also call this in their middle to end one installation before the next, and the
    // framework calls it once more at the end, so Close has to bear being repeated.
    void TearDown() override { Close(); }
    // Overwrites bytes of the setup file on disk (the file data is read from
    // there during the installation).
    void Damage(uint32_t entry, uint32_t at, uint8_t x) {
        // The byte is found through the loaded entry, so Load has to come first, and a changed
        // FE_DATA_OFFSET would move the place that gets damaged.
        uint32_t offset = gSetup.fileDataOffset + GetU32(p.Entry(entry) + FE_DATA_OFFSET) + at;
        std::fstream f(p.setup->path, std::ios::binary | std::ios::in | std::ios::out);
        f.seekg(offset);
        char c;
        f.get(c);
        // A stream open for both directions needs a seek between reading and writing. It also
        // brings the position back to the byte just read.
        f.seekp(offset);
        // XOR with a nonzero x changes the byte whatever its value was, which writing a fixed
        // value could not promise.
        f.put((char)(c ^ x));
    }
    // Patches the 32-bit field of the entry in memory. The setup file keeps the old value, so the
    // next p.Load undoes the change.
    void SetField(uint32_t entry, uint32_t field, uint32_t value) { PutU32(p.Entry(entry) + field, value); }
};

TEST_F(EngineInstall, SilentInstallWritesEveryFileExactly) {
    FileSpec folder;
    folder.path = "empty folder";
    folder.folder = true;
    // The mix covers both compressions, a file of more than 64 KB, an empty file two folders deep,
    // a folder entry and a name without extension.
    std::vector<FileSpec> files = {File("readme.txt", Pattern(3000, 1)), Bz("bin\\tool.exe", Pattern(70000, 2)),
                                   File("data\\deep\\empty.dat", {}), folder, File("noext", Pattern(40, 3))};
    p.Load(PackageWith(files));
    RunInstallWithoutScreen();
    EXPECT_EQ(gSetup.errorState, 0);
    EXPECT_FALSE(gSetup.installRunning);
    for (uint32_t i = 0; i < files.size(); i++) {
        SCOPED_TRACE(files[i].path);
        if (files[i].folder) {
            EXPECT_TRUE(GetFileAttributesA((p.target / files[i].path).c_str()) & FILE_ATTRIBUTE_DIRECTORY);
            // A folder entry ends without a status even though its folder now exists.
            EXPECT_EQ(p.Status(i), STATUS_NONE);
        } else {
            EXPECT_TRUE(ReadAll(p.target / files[i].path) == files[i].data);
            EXPECT_EQ(p.Status(i), STATUS_NEW);
        }
    }
    // No entry names "bin", "data" or "data\\deep", so the list shows that parent folders are made
    // on the way. As it is complete, it would also show a stray temporary file.
    EXPECT_EQ(ListFiles(p.target.path),
              (std::vector<std::string>{"bin", "bin\\tool.exe", "data", "data\\deep", "data\\deep\\empty.dat",
                                        "empty folder", "noext", "readme.txt"}));
    EXPECT_EQ(gSetup.restartState, RESTART_NONE);
}

TEST_F(EngineInstall, FoldersOneInstallationMadeAreLookedIntoByTheNext) {
    FileSpec keep = File("new\\deep\\keep.ini", Pattern(300, 90));
    keep.flags |= EF_ONLY_IF_ABSENT;
    const std::vector<FileSpec> files = {File("new\\deep\\a.txt", Pattern(300, 91)),
                                         File("new\\deep\\b.txt", Pattern(300, 92)), keep};
    p.Load(PackageWith(files));
    EXPECT_EQ(Install(), 0);
    for (uint32_t i = 0; i < files.size(); i++) EXPECT_EQ(p.Status(i), STATUS_NEW) << files[i].path;
    // There is no second Load. The same loaded entries go through another installation, so
    // statuses from the first run must not carry over.
    TearDown();
    WriteAll(p.target / "new\\deep\\keep.ini", kOld);  // the user's own settings by now
    EXPECT_EQ(Install(), 0);
    // The flag is judged by what is on disk now: the first run wrote this file as new, the second
    // finds it and leaves it.
    EXPECT_EQ(p.Status(2), STATUS_SKIPPED);
    EXPECT_TRUE(ReadAll(p.target / "new\\deep\\keep.ini") == kOld);
    for (uint32_t i = 0; i < 2; i++) {
        EXPECT_EQ(p.Status(i), STATUS_REPLACED) << files[i].path;
        EXPECT_TRUE(ReadAll(p.target / files[i].path) == files[i].data) << files[i].path;
    }
    EXPECT_TRUE(NoTemporaryFiles());
}

TEST_F(EngineInstall, AFileThatTurnsUpInAFolderTheInstallationMadeIsStillAnExistingFile) {
    auto other = Pattern(3000, 94);
    p.Load(PackageWith({File("new\\first.txt", {1}), File("new\\protected.txt", other), File("new\\held.dll", other),
                        File("new\\last.txt", {2})}));
    // The steps are driven by hand here because files have to appear between two of them, which
    // Install leaves no room for.
    ASSERT_NE(PrepareInstallation(), 0);
    ASSERT_EQ(InstallStep(), 1);  // makes the folder
    // Put there by someone else after the installation looked at the folder.
    WriteAll(p.target / "new\\protected.txt", kOld);
    SetFileAttributesA((p.target / "new\\protected.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    WriteAll(p.target / "new\\held.dll", kOld);
    // Share mode 0 refuses other opens of the file, so it can be neither replaced nor deleted
    // until the handle is closed.
    HANDLE held = CreateFileA((p.target / "new\\held.dll").c_str(), GENERIC_READ, 0, 0, OPEN_EXISTING, 0, 0);
    // Each step returns nonzero while there is more to do. The handle stays open across the whole
    // loop, so held.dll is still locked when its entry comes up.
    while (InstallStep()) {}
    CloseHandle(held);
    EXPECT_EQ(gSetup.errorState, 0);
    EXPECT_EQ(p.Status(1), STATUS_REPLACED);
    EXPECT_TRUE(ReadAll(p.target / "new\\protected.txt") == other);
    // The file was replaced although it was read-only, and the new one carries the attribute on.
    EXPECT_TRUE(GetFileAttributesA((p.target / "new\\protected.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(p.Status(2), STATUS_DEFERRED);
    EXPECT_TRUE(ReadAll(p.target / "new\\held.dll") == kOld);
    // The new contents wait under the temporary name beside the locked file. STATUS_DEFERRED
    // stands for this state, and the run still counts as free of errors.
    EXPECT_TRUE(ReadAll(p.target / "new\\held.$$A") == other);
    EXPECT_EQ(p.Status(3), STATUS_NEW);
}

TEST_F(EngineInstall, ExistingFilesAreReplacedOrKeptAsTheEntrySays) {
    FileSpec keep = File("settings.ini", Pattern(100, 5));
    keep.flags |= EF_ONLY_IF_ABSENT;
    FileSpec fresh = File("fresh.ini", Pattern(100, 6));
    fresh.flags |= EF_ONLY_IF_ABSENT;
    FileSpec otherSystem = File("win95.dll", Pattern(100, 7));
    // A plain assignment drops the flags File gave and leaves Windows 95 as the only system. The
    // entry does not apply here, so it gets no status and no file.
    otherSystem.flags = OS_WIN95;
    FileSpec protectedFile = File("protected.txt", Pattern(100, 8));
    protectedFile.flags2 = EF2_READ_ONLY;
    FileSpec timed = File("timed.txt", Pattern(100, 9));
    // A Windows file time counts in units of 100 ns. The low half 0x12345670 only survives on a
    // file system that keeps this precision, such as NTFS, because the check below wants the exact
    // value.
    timed.fileTime = 0x01D0000012345670ull;
    p.Load(PackageWith({File("app.exe", Pattern(9000, 4)), keep, fresh, otherSystem, protectedFile, timed}));
    WriteAll(p.target / "app.exe", kOld);
    WriteAll(p.target / "settings.ini", kOld);
    EXPECT_EQ(Install(), 0);
    struct Expect { const char* name; uint16_t status; bool exists; };
    // The rows follow the order of the entries in the package, because i indexes both.
    const Expect expected[] = {{"app.exe", STATUS_REPLACED, true},   {"settings.ini", STATUS_SKIPPED, true},
                               {"fresh.ini", STATUS_NEW, true},      {"win95.dll", STATUS_NONE, false},
                               {"protected.txt", STATUS_NEW, true},  {"timed.txt", STATUS_NEW, true}};
    for (uint32_t i = 0; i < 6; i++) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(p.Status(i), expected[i].status);
        EXPECT_EQ(Exists(p.target / expected[i].name), expected[i].exists);
    }
    EXPECT_TRUE(ReadAll(p.target / "app.exe") == Pattern(9000, 4));
    EXPECT_TRUE(ReadAll(p.target / "settings.ini") == kOld);
    EXPECT_TRUE(GetFileAttributesA((p.target / "protected.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
    WIN32_FILE_ATTRIBUTE_DATA data;
    GetFileAttributesExA((p.target / "timed.txt").c_str(), GetFileExInfoStandard, &data);
    // The two 32-bit halves are joined again: high 0x01D00000 and low 0x12345670 give the value
    // set above.
    EXPECT_EQ(((uint64_t)data.ftLastWriteTime.dwHighDateTime << 32) | data.ftLastWriteTime.dwLowDateTime,
              0x01D0000012345670ull);
    EXPECT_TRUE(NoTemporaryFiles());
}

TEST_F(EngineInstall, DamagedOrMisdescribedDataStopsAndLosesNothing) {
    const std::vector<std::vector<uint8_t>> data = {Pattern(500, 20), Pattern(20000, 21), Pattern(20000, 22),
                                                    Pattern(500, 23)};
    // What errorDetail should hold after the stop: the entry's name as the package gives it, the
    // full path of the target, or the path of a further volume.
    enum Detail { NAME, TARGET, VOLUME };
    using Damage = std::function<void(EngineInstall&, uint32_t)>;
    // Both helpers wrap a change into the same function type, so that one table can hold damage to
    // the file and damage to an entry. They capture by value because the arguments are gone when
    // the change runs.
    auto flip = [](uint32_t at, uint8_t x) { return Damage([=](EngineInstall& t, uint32_t i) { t.Damage(i, at, x); }); };
    auto set = [](uint32_t field, uint32_t v) { return Damage([=](EngineInstall& t, uint32_t i) { t.SetField(i, field, v); }); };
    struct Case { const char* what; uint32_t entry; Damage damage; int state; Detail detail; };
    // Three kinds of failure are told apart. State 31 is for data that does not unpack to the
    // declared size: 20000 bytes against 19999 is already enough. State 21 is for data that
    // unpacks well but has another checksum, and state 18 is for reading past the end of the data.
    const Case cases[] = {
        {"corrupt zlib data", 1, flip(200, 0x55), 31, NAME},
        {"corrupt bzip2 data", 2, flip(200, 0x55), 31, NAME},
        {"invalid method byte", 1, flip(0, 0x07), 31, NAME},
        {"checksum not the entry's", 1, set(FE_FILE_CHECKSUM, 1), 21, TARGET},
        {"zlib stream longer than declared", 1, set(FE_FILE_SIZE, 19999), 31, NAME},
        {"bzip2 stream longer than declared", 2, set(FE_FILE_SIZE, 100), 31, NAME},
        {"data offset past the data", 1, set(FE_DATA_OFFSET, 0x7FFFFFF0), 18, VOLUME},
        {"stored size past the data", 3, set(FE_STORED_SIZE, 0x10000000), 18, VOLUME},  // read on into setup.D01
        {"no stored data", 1, set(FE_STORED_SIZE, 0), 31, NAME},
    };
    const char* names[] = {"first.txt", "second.dat", "third.dat", "last.txt"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p.Load(PackageWith({File(names[0], data[0]), File(names[1], data[1]), Bz(names[2], data[2]),
                            File(names[3], data[3])}));
        // The case before left its finished files behind. Without this, the check that later
        // entries have no file would find them.
        for (const char* name : names) DeleteFileA((p.target / name).c_str());
        WriteAll(p.target / names[c.entry], kOld);
        // Needs the loaded entry and the setup file, so it comes after Load and before the
        // installation reads either.
        c.damage(*this, c.entry);
        EXPECT_EQ(Install(), c.state);
        std::string detail = gSetup.errorDetail;
        std::string expected = c.detail == NAME ? names[c.entry] : c.detail == TARGET ? p.target / names[c.entry] : "";
        // The last four characters of the setup path give way to the volume's extension, so
        // setup.exe becomes setup.D01.
        if (c.detail == VOLUME) expected = std::string(p.setup->path).substr(0, p.setup->path.size() - 4) + ".D01";
        EXPECT_EQ(detail, expected);
        // Earlier files stay, the old file of the failed entry is untouched
        // and later entries never come.
        for (uint32_t i = 0; i < 4; i++) {
            SCOPED_TRACE(names[i]);
            // With entry 1 failing, first.txt has its new contents, second.dat is still the old
            // file, and third.dat and last.txt do not exist.
            if (i > c.entry) EXPECT_FALSE(Exists(p.target / names[i]));
            else EXPECT_TRUE(ReadAll(p.target / names[i]) == (i < c.entry ? data[i] : kOld));
        }
        EXPECT_TRUE(NoTemporaryFiles());
        TearDown();
    }
}

TEST_F(EngineInstall, TheDataOptionAcceptsAWrongChecksum) {
    p.Load(PackageWith({File("a.txt", Pattern(800, 1))}));
    SetField(0, FE_FILE_CHECKSUM, 12345);
    // The same mismatch ends with state 21 when this is off. Only the checksum is wrong here, so
    // the file still comes out exact.
    gSetup.ignoreDataErrors = true;
    EXPECT_EQ(Install(), 0);
    EXPECT_EQ(p.Status(0), STATUS_NEW);
    EXPECT_TRUE(ReadAll(p.target / "a.txt") == Pattern(800, 1));
}

TEST_F(EngineInstall, LockedTargetsAreSkippedDeferredOrRenamedAside) {
    auto same = Pattern(3000, 31), other = Pattern(3000, 32);
    FileSpec aside = File("aside.dll", other);
    // This entry asks for the old file to be renamed out of the way, while deferred.dll has no
    // such flag and waits for the restart.
    aside.flags2 = IN_USE_RENAME_ASIDE;
    p.Load(PackageWith({File("same.dll", same), File("deferred.dll", other), aside, File("after.txt", {1, 2})}));
    WriteAll(p.target / "same.dll", same);
    WriteAll(p.target / "deferred.dll", kOld);
    WriteAll(p.target / "aside.dll", kOld);
    // Held the way Windows holds a running program's files.
    std::vector<HANDLE> held;
    // This sharing lets others read, rename or delete the file but not open it for writing. That
    // is what makes renaming aside possible while overwriting fails.
    for (const char* name : {"same.dll", "deferred.dll", "aside.dll"})
        held.push_back(CreateFileA((p.target / name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, 0,
                                   OPEN_EXISTING, 0, 0));
    EXPECT_EQ(Install(), 0);
    for (HANDLE h : held) CloseHandle(h);
    // The locked file already has the contents of the entry, so there is nothing to replace and
    // nothing to wait for.
    EXPECT_EQ(p.Status(0), STATUS_SKIPPED);
    EXPECT_EQ(p.Status(1), STATUS_DEFERRED);
    EXPECT_EQ(p.Status(3), STATUS_NEW);
    // Comes from deferred.dll, whose new contents are not in place yet.
    EXPECT_EQ(gSetup.restartState, RESTART_NEEDED);
    EXPECT_TRUE(ReadAll(p.target / "deferred.dll") == kOld);
    EXPECT_TRUE(ReadAll(p.target / "deferred.$$A") == other);  // waits for the restart
    EXPECT_TRUE(ReadAll(p.target / "aside.dll") == other);
    // The old contents move to a numbered name, which leaves the real name free for the new file
    // at once.
    EXPECT_TRUE(ReadAll(p.target / "aside_000.dll") == kOld);
    EXPECT_TRUE(gSetup.filesInUse);
    EXPECT_EQ(ListFiles(p.target.path), (std::vector<std::string>{"after.txt", "aside.dll", "aside_000.dll",
                                                                  "deferred.$$A", "deferred.dll", "same.dll"}));
}

TEST_F(EngineInstall, KeptFilesArePlacedOnlyAfterSuccess) {
    FileSpec component = File("component.dll", Pattern(4000, 41));
    component.flags |= EF_REGISTER;
    // The failing round has to come first. A component.dll placed by the other round would still
    // be there, and the check that the target does not exist before the commit would fail.
    for (bool success : {false, true}) {
        SCOPED_TRACE(success);
        p.Load(PackageWith({component, File("plain.txt", {7})}));
        EXPECT_EQ(Install(), 0);
        // EF_REGISTER holds the entry back: Install reports success, but the file has only its
        // temporary name until one of the two calls below decides.
        EXPECT_EQ(p.Status(0), STATUS_KEPT);
        EXPECT_FALSE(Exists(p.target / "component.dll"));
        EXPECT_TRUE(Exists(p.target / "component.$$A"));
        if (success) {
            CommitKeptFiles();
            EXPECT_EQ(p.Status(0), STATUS_NEW);
            EXPECT_TRUE(ReadAll(p.target / "component.dll") == Pattern(4000, 41));
        } else {
            DiscardKeptFiles();
            EXPECT_FALSE(Exists(p.target / "component.dll"));
        }
        // Both ways out clear the path remembered in the entry, so no reference to a temporary
        // file stays behind.
        EXPECT_EQ(GetU32(p.Entry(0) + FE_KEPT_TEMP_PATH), 0u);
        EXPECT_TRUE(NoTemporaryFiles());
        TearDown();
    }
}

// An installation stopped in the middle of a file leaves its temporary file
// (name.$$A); the next one takes the next letter and, once the target is in
// place, deletes the leftovers of the letters before it. Files that are
// still needed share those names: targets of the same name with another
// extension that wait for the end or for the restart, a target whose own
// name has that form, and a leftover some program holds open.
TEST_F(EngineInstall, LeftoversOfAStoppedInstallationGoOnceTheirTargetIsPlaced) {
    const std::vector<uint8_t> stale = Pattern(700, 100);
    FileSpec component = File("comp.dll", Pattern(900, 101)), keptFirst = File("y.ocx", Pattern(900, 102));
    component.flags |= EF_REGISTER;
    keptFirst.flags |= EF_REGISTER;
    // Files named in planted are written with stale contents before the run, and those in gone
    // must have vanished after it.
    struct Case { FileSpec spec; std::vector<const char*> planted, gone; };
    // The order counts where names are shared. x.exe comes before x.dll and so takes x.$$A, which
    // pushes x.dll on to x.$$B; y.ocx and y.txt do the same. For busy.dll the planted $$A is
    // taken, so the new contents wait as $$B and the leftover $$A goes.
    const std::vector<Case> cases = {
        {File("new.dll", Pattern(800, 103)), {"new.$$A", "new.$$B"}, {"new.$$A", "new.$$B"}},
        {File("replaced.dll", Pattern(800, 104)), {"replaced.dll", "replaced.$$A"}, {"replaced.$$A"}},
        {File("held.dll", Pattern(800, 105)), {"held.$$A", "held.$$B"}, {"held.$$B"}},
        {File("busy.dll", Pattern(800, 106)), {"busy.dll", "busy.$$A"}, {"busy.$$A"}},  // deferred
        {component, {"comp.$$A"}, {"comp.$$A"}},  // placed at the end
        {File("x.exe", Pattern(800, 107)), {"x.exe"}, {}},  // deferred as x.$$A
        {File("x.dll", Pattern(800, 108)), {}, {}},         // x.$$B
        {keptFirst, {}, {}},                                // y.$$A until the end
        {File("y.txt", Pattern(800, 109)), {}, {}},         // y.$$B
        {File("z.$$A", Pattern(800, 110)), {"z.$$A"}, {}},  // replaced through z.$$B
    };
    std::vector<FileSpec> specs;
    for (const Case& c : cases) {
        specs.push_back(c.spec);
        for (const char* name : c.planted) WriteAll(p.target / name, stale);
    }
    p.Load(PackageWith(specs));
    std::vector<HANDLE> held;
    // Opened without sharing, so this leftover cannot be deleted and has to survive, while
    // held.$$B beside it goes.
    held.push_back(CreateFileA((p.target / "held.$$A").c_str(), GENERIC_READ, 0, 0, OPEN_EXISTING, 0, 0));
    for (const char* name : {"busy.dll", "x.exe"})
        held.push_back(CreateFileA((p.target / name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, 0,
                                   OPEN_EXISTING, 0, 0));
    // A file that is not really held would be replaced or deleted normally, and the checks below
    // would then fail for the wrong reason.
    for (HANDLE h : held) ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Install(), 0);
    // Has to be checked before the commit, which gives the file its final name. By now y.txt has
    // been placed and its cleanup has passed over this name.
    EXPECT_TRUE(ReadAll(p.target / "y.$$A") == Pattern(900, 102));  // kept, not a leftover
    CommitKeptFiles();
    for (HANDLE h : held) CloseHandle(h);
    EXPECT_EQ(gSetup.errorState, 0);

    // These are the names that are not simply a placed target: the two locked files, their waiting
    // contents and the leftover that was held open. The loop adds the targets that were placed.
    std::vector<std::string> expected = {"busy.$$B", "busy.dll", "held.$$A", "x.$$A", "x.exe"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec.path);
        bool deferred = c.spec.path == "busy.dll" || c.spec.path == "x.exe";
        if (!deferred) {
            EXPECT_TRUE(ReadAll(p.target / c.spec.path) == c.spec.data);
            expected.push_back(c.spec.path);
        }
        for (const char* name : c.gone) EXPECT_FALSE(Exists(p.target / name)) << name;
    }
    EXPECT_TRUE(ReadAll(p.target / "held.$$A") == stale);
    EXPECT_TRUE(ReadAll(p.target / "x.$$A") == Pattern(800, 107));  // waits for the restart
    EXPECT_TRUE(ReadAll(p.target / "busy.$$B") == Pattern(800, 106));
    // ListFiles is compared element by element, so the names collected in case order are sorted
    // first.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListFiles(p.target.path), expected);
}

// A target that is not placed keeps the folder as it was, leftovers too.
TEST_F(EngineInstall, LeftoversStayWhenTheirTargetIsNotPlaced) {
    struct Case { const char* what; std::function<void(EngineInstall&)> spoil; int state; };
    const Case cases[] = {
        {"damaged data", [](EngineInstall& t) { t.Damage(0, 200, 0x55); }, 31},
        {"a folder in the target's place", [](EngineInstall& t) { CreateDirectoryA((t.p.target / "a.dll").c_str(), 0); }, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p.Load(PackageWith({File("a.dll", Pattern(20000, 120))}));
        WriteAll(p.target / "a.$$A", kOld);
        // Runs after Load because Damage finds its byte through the loaded entry.
        c.spoil(*this);
        EXPECT_EQ(Install(), c.state);
        EXPECT_TRUE(ReadAll(p.target / "a.$$A") == kOld);
        // With a.$$A taken, $$B is the next letter. The failed run must not leave it behind.
        EXPECT_FALSE(Exists(p.target / "a.$$B"));
        TearDown();
        // Clears the folder the second case made. In the first case there is no such folder and
        // the call simply fails.
        RemoveDirectoryA((p.target / "a.dll").c_str());
    }
}

TEST_F(EngineInstall, KeptFieldsFromThePackageAreNeverTrusted) {
    p.Load(PackageWith({File("a.txt", {1})}));
    // A nonzero value that no installation wrote. Neither discarding before the run nor committing
    // after it may act on it.
    SetField(0, FE_KEPT_TEMP_PATH, 0x12345678);
    DiscardKeptFiles();  // before any installation: nothing of ours to discard
    EXPECT_EQ(Install(), 0);
    CommitKeptFiles();
    EXPECT_EQ(p.Status(0), STATUS_NEW);
}

TEST_F(EngineInstall, EntriesThisProgramCannotInstallYetStopWithTheirName) {
    FileSpec patch = File("patched.dll", Pattern(100, 51));
    patch.kind = KIND_PATCH;
    p.Load(PackageWith({File("before.txt", {1}), patch}));
    // The entry before the patch is finished and stays. The stop comes at the patch itself, and
    // the list below shows that it left neither a target nor a temporary file.
    EXPECT_EQ(Install(), 31);
    EXPECT_STREQ(gSetup.errorDetail, patch.path.c_str());
    EXPECT_EQ(ListFiles(p.target.path), (std::vector<std::string>{"before.txt"}));
}

TEST_F(EngineInstall, ExternalFilesComeFromBesideTheSetup) {
    FileSpec external = File("", {});
    external.flags |= EF_EXTERNAL;
    char name[64];
    // The file lies in the shared temporary folder, so the process id keeps test programs running
    // at the same time apart.
    wsprintfA(name, "setupkit-external-%lu.bin", GetCurrentProcessId());
    external.path = name;
    p.Load(PackageWith({external}));
    std::string beside = TempFolder() + name;
    WriteAll(beside, Pattern(2500, 61));
    EXPECT_EQ(Install(), 0);
    // Deleted straight after the run, so that the second installation below finds the source
    // missing.
    DeleteFileA(beside.c_str());
    EXPECT_TRUE(ReadAll(p.target / name) == Pattern(2500, 61));
    EXPECT_EQ(p.Status(0), STATUS_NEW);

    p.Load(PackageWith({external}));
    // A missing source is reported as a system error together with the code Windows gave, not as
    // damaged data.
    EXPECT_EQ(Install(), ERROR_STATE_SYSTEM);
    EXPECT_EQ(gSetup.systemErrorCode, (uint32_t)ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(NoTemporaryFiles());
}

TEST_F(EngineInstall, TheUninstallerIsItsProgramFollowedByTheEntrysData) {
    const std::vector<uint8_t> program = Pattern(5000, 71), trailer = {0x7F, 0x7F, 0x02, 0, 0, 0, 0, 0};
    FileSpec uninstaller = File("uninst.exe", trailer);
    uninstaller.kind = KIND_UNINSTALLER;
    PackageSpec spec = PackageWith({uninstaller});
    spec.languages[0].flags |= LBF_KEEP_UNINSTALLER;
    // The program travels in a block of its own, apart from the entry, whose data holds just the
    // trailer.
    spec.rawBlocks.push_back(RawBlock{BLOCK_UNINSTALLER, program, Compression::Zlib});
    p.Load(spec);
    EXPECT_EQ(Install(), 0);
    std::vector<uint8_t> expected = program;
    // The 5000 bytes of the program and the 8 of the entry make a file of 5008.
    expected.insert(expected.end(), trailer.begin(), trailer.end());
    EXPECT_TRUE(ReadAll(p.target / "uninst.exe") == expected);
    EXPECT_EQ(std::string(gSetup.uninstallerPath), p.target / "uninst.exe");
    EXPECT_EQ(std::string(gSetup.uninstallerDir), p.target.path + "\\");
    // The uninstaller is written but gets no status, unlike ordinary files.
    EXPECT_EQ(p.Status(0), STATUS_NONE);
    TearDown();

    // One that already carries a log stays as it is.
    WriteAll(p.target / "uninst.exe", {9, 9, 0x7F, 0x7F, 0x02, 0, 0, 0, 0, 0});
    p.Load(spec);
    EXPECT_EQ(Install(), 0);
    // Ten bytes are the planted file; writing it anew would have given 5008. The path is still
    // filled in, so later code can find the uninstaller.
    EXPECT_EQ(ReadAll(p.target / "uninst.exe").size(), 10u);
    EXPECT_EQ(std::string(gSetup.uninstallerPath), p.target / "uninst.exe");
}

TEST_F(EngineInstall, PrepareRefusesWhatCannotWork) {
    FileSpec guarded = File("guarded.dll", {1, 2, 3});
    guarded.flags2 = IN_USE_FORBIDDEN;
    struct Case {
        const char* what;
        std::string requiredFile;
        const char* installDir;  // null: the target folder
        bool holdGuarded;
        int state;
    };
    // The second case relies on at least one .ini file being found through the pattern. It is the
    // only case that may start.
    const Case cases[] = {
        {"required file missing", "#Windows#\\no-such-file.*", nullptr, false, 35},
        {"required file found by a pattern", "#Windows#\\*.ini", nullptr, false, 0},
        {"empty install folder", "", "", false, 5},
        {"a file that must not be in use is", "", nullptr, true, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PackageSpec spec = PackageWith({guarded});
        spec.requiredFile = c.requiredFile;
        p.Load(spec);
        // Load fills installDir, so the override has to come after it.
        if (c.installDir) CopyString(gSetup.installDir, c.installDir, PATH_SIZE);
        WriteAll(p.target / "guarded.dll", {9});
        HANDLE h = c.holdGuarded ? CreateFileA((p.target / "guarded.dll").c_str(), GENERIC_READ, 0, 0, OPEN_EXISTING, 0, 0)
                                 : INVALID_HANDLE_VALUE;
        int started = PrepareInstallation();
        // Closed before the contents are compared, because a handle without sharing would keep
        // ReadAll out as well.
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        EXPECT_EQ(started != 0, c.state == 0);
        EXPECT_EQ(gSetup.errorState, c.state);
        EXPECT_EQ(gSetup.installRunning, c.state == 0);
        if (c.state == 10) {
            EXPECT_EQ(std::string(gSetup.errorDetail), p.target / "guarded.dll");
        }
        // Holds for the case that starts too: preparing alone does not touch the targets.
        EXPECT_TRUE(ReadAll(p.target / "guarded.dll") == std::vector<uint8_t>{9});
        TearDown();
    }
}

TEST_F(EngineInstall, PrepareCreatesTheInstallFolderAndEmptyListsAreComplete) {
    p.Load(PackageWith({}));
    std::string folder = p.target / "new\\nested";
    CopyString(gSetup.installDir, folder.c_str(), PATH_SIZE);
    EXPECT_NE(PrepareInstallation(), 0);
    // Two missing levels are created at once, and the stored folder gains a closing backslash.
    EXPECT_EQ(std::string(gSetup.installDir), folder + "\\");
    EXPECT_TRUE(GetFileAttributesA(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    // Without entries the first step already reports the end, and this is no error.
    EXPECT_EQ(InstallStep(), 0);
    EXPECT_EQ(gSetup.errorState, 0);
}

TEST_F(EngineInstall, ACancelEndsTheStepsWithoutAnError) {
    p.Load(PackageWith({File("a.txt", {1}), File("b.txt", {2})}));
    ASSERT_NE(PrepareInstallation(), 0);
    EXPECT_EQ(InstallStep(), 1);
    // Set between two steps, so the next one returns 0 before it reaches b.txt. What was installed
    // by then stays.
    gSetup.wizardCommand = 2;
    EXPECT_EQ(InstallStep(), 0);
    EXPECT_EQ(gSetup.errorState, 0);
    EXPECT_EQ(ListFiles(p.target.path), (std::vector<std::string>{"a.txt"}));
}

TEST_F(EngineInstall, ASecondInstallationInTheSameRunKnowsEachEntryAgain) {
    FileSpec uninstaller = File("uninst.exe", {1, 2, 3});
    uninstaller.kind = KIND_UNINSTALLER;
    p.Load(PackageWith({File("a.txt", Pattern(100, 81)), File("b.txt", Pattern(100, 82)), uninstaller}));
    EXPECT_EQ(Install(), 0);
    TearDown();
    // Emptied so that the path left by the first run cannot satisfy the last check. The second run
    // has to recognize the uninstaller entry again by itself.
    gSetup.uninstallerPath[0] = 0;
    EXPECT_EQ(Install(), 0);
    EXPECT_EQ(p.Status(0), STATUS_REPLACED);
    EXPECT_EQ(p.Status(1), STATUS_REPLACED);
    EXPECT_EQ(std::string(gSetup.uninstallerPath), p.target / "uninst.exe");
}

}  // namespace
