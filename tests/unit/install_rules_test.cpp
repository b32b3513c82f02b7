/*
 * Exercises the rules that put a finished temporary file in the place of its target, using real
 * files and real locks in a throw-away folder. A test names the target through gSetup.workPath,
 * may hold it open with a chosen share mode, calls the rule, and then compares the status in the
 * record, the files on disk, the restart state and the pending renames. Rules and tests
 * communicate through the global context, so the fixtures reset it first. The Windows 9x tests
 * look for the scheduled moves in WININIT.INI instead of the registry, and the version tests work
 * relative to the version that a copied DLL really has.
 */
#include <gtest/gtest.h>
#include "app/context.h"
#include "app/memory.h"
#include "format/checksum.h"
#include "install/restart_moves.h"
#include "install/rules.h"
#include "package/file_io.h"
#include "tests/unit/install_fixture.h"
#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

// Both have 5000 bytes, so a comparison of sizes cannot tell the old file from the new one.
const std::vector<uint8_t> kOld = Pattern(5000, 1), kNew = Pattern(5000, 2);

struct EngineRules : testing::Test {
    TempDir dir;
    PendingRenamesGuard pending;
    std::vector<uint8_t> record;
    void SetUp() override {
        ResetContext();
        RawEntry e;
        e.fileSize = (uint32_t)kNew.size();
        // The record describes kNew by size and checksum, which lets a rule recognise a target
        // that already holds the new content.
        e.fileChecksum = RollingChecksum(0, kNew.data(), e.fileSize);
        record = e.Bytes();
    }
    // The rules take the target from workPath and not as a parameter, so this must run before the
    // call under test.
    void Target(const std::string& path) { CopyString(gSetup.workPath, path.c_str(), WORK_PATH_SIZE); }
    // PlaceFile writes its outcome over the kind field of the record, so this is meaningful only
    // after the call.
    uint16_t Status() const { return GetU16(&record[FE_KIND]); }
    bool Pending(const std::string& source, const std::string& target) const {
        auto list = PendingRenamesGuard::Current();
        for (size_t i = 0; i + 1 < list.size(); i += 2)
            if (list[i].find(source) != std::string::npos &&
                (target.empty() ? list[i + 1].empty() : list[i + 1].find(target) != std::string::npos))
                return true;
        return false;
    }
};

// Meant for paths that exist: for an absent one GetFileAttributesA returns a value with all bits
// set, which reads as write-protected here.
bool ReadOnly(const std::string& path) { return GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY; }

TEST_F(EngineRules, PlaceFileReplacesWhatItCanAndDefersWhatIsLocked) {
    // NO_SHARING shuts out readers too, READERS lets others read but not write or delete, and
    // FOLDER puts a directory where the file should go.
    enum Lock { NONE, NO_SHARING, READERS, FOLDER };
    struct Case {
        const char* what;
        bool exists, readOnly;
        Lock lock;
        std::vector<uint8_t> old;
        uint16_t status;
        // What must hold afterwards: the new file was put in place, the temporary file is still
        // there, a restart is needed, and the target is write-protected.
        bool placed, tempLeft, restart, readOnlyAfter;
    };
    const Case cases[] = {
        {"new target", false, false, NONE, {}, STATUS_NEW, true, false, false, false},
        {"existing target", true, false, NONE, kOld, STATUS_REPLACED, true, false, false, false},
        {"write-protected target", true, true, NONE, kOld, STATUS_REPLACED, true, false, false, true},
        {"locked target", true, false, NO_SHARING, kOld, STATUS_DEFERRED, false, true, true, false},
        {"locked write-protected target", true, true, NO_SHARING, kOld, STATUS_DEFERRED, false, true, true, false},
        {"locked, readable and identical", true, false, READERS, kNew, STATUS_REPLACED, false, false, false, false},
        {"locked, readable and different", true, false, READERS, kOld, STATUS_DEFERRED, false, true, true, false},
        // Without reading it nobody can tell it is identical.
        {"locked unreadable identical target", true, false, NO_SHARING, kNew, STATUS_DEFERRED, false, true, true, false},
        {"a folder in the way", false, false, FOLDER, {}, STATUS_CANNOT_PLACE, false, true, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A deferred case leaves RESTART_NEEDED behind, which would spoil the cases after it.
        gSetup.restartState = RESTART_NONE;
        // The first name raises the counter and the second reuses it, so a case gets a pair such
        // as t1.dll and t1.$$A.
        std::string target = dir / ("t" + std::to_string(++n) + ".dll"), temp = dir / ("t" + std::to_string(n) + ".$$A");
        WriteAll(temp, kNew);
        if (c.exists) WriteAll(target, c.old);
        if (c.lock == FOLDER) CreateDirectoryA(target.c_str(), 0);
        if (c.readOnly) SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY);
        HANDLE lock = INVALID_HANDLE_VALUE;
        // The lock is taken last, since the target could not be written or created under it.
        if (c.lock == NO_SHARING || c.lock == READERS)
            lock = CreateFileA(target.c_str(), GENERIC_READ, c.lock == READERS ? FILE_SHARE_READ : 0, 0, OPEN_EXISTING, 0, 0);
        Target(target);
        PlaceFile(record.data(), temp.c_str());
        // Released before the checks, because ReadAll would get nothing from a target that is held
        // without sharing.
        if (lock != INVALID_HANDLE_VALUE) CloseHandle(lock);
        EXPECT_EQ(Status(), c.status);
        // The identical target was never replaced, yet it reads as kNew because its old content
        // already was kNew. The folder case has no content to read.
        if (c.lock != FOLDER) EXPECT_TRUE(ReadAll(target) == (c.placed || !c.exists ? kNew : c.old));
        EXPECT_EQ(Exists(temp), c.tempLeft);
        // Only a deferred file asks for a restart; a folder in the way leaves the temporary file
        // behind but schedules nothing.
        EXPECT_EQ(gSetup.restartState, c.restart ? RESTART_NEEDED : RESTART_NONE);
        EXPECT_EQ(Pending(temp, target), c.restart);
        // An immediate replacement keeps the write protection, while a deferred one loses it. For
        // the locked write-protected target readOnlyAfter is false and restart is true, so the
        // expected value is false.
        if (c.exists) EXPECT_EQ(ReadOnly(target), c.readOnlyAfter || (c.readOnly && !c.restart));
    }
}

TEST_F(EngineRules, AnOpenTemporaryFileTakesOnlyAFreeName) {
    gSetup.isWindowsNT = true;
    const std::vector<uint8_t> data = {'n', 'e', 'w'};
    auto openTemp = [&](const std::string& path) {
        WriteAll(path, data);
        // Renaming through a handle needs DELETE access, and writing alone would not do. The file
        // is opened without sharing, so the rename has to work on this very handle.
        return CreateFileA(path.c_str(), GENERIC_WRITE | DELETE, 0, 0, OPEN_EXISTING, 0, 0);
    };
    // Free: the open file has its new name at once and keeps its data.
    HANDLE h = openTemp(dir / "a.$$A");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(RenameOpenFile(h, (dir / "a.txt").c_str()));
    CloseHandle(h);
    EXPECT_FALSE(Exists(dir / "a.$$A"));
    EXPECT_TRUE(ReadAll(dir / "a.txt") == data);

    // Taken, also by a write-protected file: nothing changes.
    WriteAll(dir / "b.txt", {'o', 'l', 'd'});
    SetFileAttributesA((dir / "b.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    // The temporary file is free to be renamed here, so only the taken name can make the call
    // fail.
    h = openTemp(dir / "b.$$A");
    EXPECT_FALSE(RenameOpenFile(h, (dir / "b.txt").c_str()));
    CloseHandle(h);
    EXPECT_TRUE(Exists(dir / "b.$$A"));
    EXPECT_TRUE(ReadAll(dir / "b.txt") == std::vector<uint8_t>({'o', 'l', 'd'}));
    SetFileAttributesA((dir / "b.txt").c_str(), FILE_ATTRIBUTE_NORMAL);

    // Nothing open, a network path or Windows 9x: the caller goes the long way.
    EXPECT_FALSE(RenameOpenFile(INVALID_HANDLE_VALUE, (dir / "c.txt").c_str()));
    // One valid handle serves both refusals: first the network path alone rules the rename out,
    // then the cleared isWindowsNT does so for a local path.
    h = openTemp(dir / "c.$$A");
    EXPECT_FALSE(RenameOpenFile(h, "\\\\server\\share\\c.txt"));
    gSetup.isWindowsNT = false;
    EXPECT_FALSE(RenameOpenFile(h, (dir / "c.txt").c_str()));
    CloseHandle(h);
    EXPECT_FALSE(Exists(dir / "c.txt"));
}

TEST_F(EngineRules, AMoveThatFailsIsNeverASuccess) {
    // The temporary file vanished: nothing can be placed, and nothing is new.
    Target(dir / "never.txt");
    PlaceFile(record.data(), (dir / "missing.$$A").c_str());
    EXPECT_EQ(Status(), STATUS_CANNOT_PLACE);
    EXPECT_FALSE(Exists(dir / "never.txt"));
}

// Passes PlaceFile attributes that were read before the target changed. The outcome has to follow
// the state at the time of placing, not the older look.
TEST_F(EngineRules, PlaceFileCopesWithALookThatNoLongerHolds) {
    // The steps pass on what they saw of the target before the new file was
    // written; by the time it is placed that may have changed.
    enum Now { GONE, PLAIN, WRITE_PROTECTED, LOCKED };
    struct Case { const char* what; bool seen; Now now; uint16_t status; };  // status 0: placed either way
    const Case cases[] = {
        {"seen absent, a file came", false, PLAIN, STATUS_REPLACED},
        {"seen absent, a write-protected file came", false, WRITE_PROTECTED, STATUS_REPLACED},
        {"seen absent, a locked file came", false, LOCKED, STATUS_DEFERRED},
        {"seen there, gone since", true, GONE, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gSetup.restartState = RESTART_NONE;
        std::string target = dir / ("s" + std::to_string(++n) + ".dll"), temp = dir / ("s" + std::to_string(n) + ".$$A");
        WriteAll(temp, kNew);
        if (c.seen) WriteAll(target, kOld);
        // Taken before the change below; for an absent target this is INVALID_FILE_ATTRIBUTES,
        // which tells PlaceFile that nothing was there.
        DWORD seen = GetFileAttributesA(target.c_str());
        // In the other three states the old content is written, which creates the target where it
        // was seen absent.
        if (c.now == GONE) DeleteFileA(target.c_str());
        else WriteAll(target, kOld);
        if (c.now == WRITE_PROTECTED) SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY);
        HANDLE lock = c.now == LOCKED ? CreateFileA(target.c_str(), GENERIC_READ, 0, 0, OPEN_EXISTING, 0, 0)
                                      : INVALID_HANDLE_VALUE;
        Target(target);
        PlaceFile(record.data(), temp.c_str(), seen);
        if (lock != INVALID_HANDLE_VALUE) CloseHandle(lock);
        bool restart = c.status == STATUS_DEFERRED;
        // For a target that vanished either status is accepted, as long as the new content
        // arrives.
        if (c.status) EXPECT_EQ(Status(), c.status);
        else EXPECT_TRUE(Status() == STATUS_NEW || Status() == STATUS_REPLACED) << Status();
        // Only the locked target keeps its old content, and only there does the temporary file
        // stay for the restart.
        EXPECT_TRUE(ReadAll(target) == (restart ? kOld : kNew));
        EXPECT_EQ(Exists(temp), restart);
        // A file that came write-protected is replaced and is write-protected again afterwards.
        EXPECT_EQ(ReadOnly(target), c.now == WRITE_PROTECTED);
        EXPECT_EQ(Pending(temp, target), restart);
        EXPECT_EQ(gSetup.restartState, restart ? RESTART_NEEDED : RESTART_NONE);
    }
}

// In use means that the file cannot be opened for writing at this moment. A reader that shares
// writing therefore does not count, while one that shares only reading does.
TEST_F(EngineRules, IsFileInUseTellsLockedFilesAndKeepsWriteProtection) {
    struct Case { const char* what; bool exists, readOnly; DWORD share; bool held, inUse; };
    const Case cases[] = {
        {"absent", false, false, 0, false, false},
        {"free", true, false, 0, false, false},
        {"free, write-protected", true, true, 0, false, false},
        {"held without sharing", true, false, 0, true, true},
        {"held by a reader", true, false, FILE_SHARE_READ, true, true},
        {"held, write-protected", true, true, 0, true, true},
        {"held by a reader sharing everything", true, false, FILE_SHARE_READ | FILE_SHARE_WRITE, true, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir / ("u" + std::to_string(++n));
        if (c.exists) WriteAll(path, kOld);
        if (c.readOnly) SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
        // The handle only ever reads; the share mode alone decides whether others may write.
        HANDLE h = c.held ? CreateFileA(path.c_str(), GENERIC_READ, c.share, 0, OPEN_EXISTING, 0, 0) : INVALID_HANDLE_VALUE;
        EXPECT_EQ(IsFileInUse(path.c_str()), c.inUse);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        // The check must leave the attribute as it was, both for free and for held files.
        if (c.exists) EXPECT_EQ(ReadOnly(path), c.readOnly);
    }
    // A folder is never reported as a file in use.
    EXPECT_FALSE(IsFileInUse(dir.path.c_str()));
}

// The number goes between stem and extension: app.dll becomes app_000.dll, or app_001.dll when
// that name is taken, and a name without an extension simply gets it at the end.
TEST_F(EngineRules, RenameLockedAsideTakesTheFirstFreeSideName) {
    struct Case { std::string name, taken, side; };
    const Case cases[] = {{"app.dll", "", "app_000.dll"}, {"lib.dll", "lib_000.dll", "lib_001.dll"}, {"tool", "", "tool_000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(dir / c.name, kOld);
        if (!c.taken.empty()) WriteAll(dir / c.taken, {});
        // Held like a running program: it can be renamed, not written.
        HANDLE h = CreateFileA((dir / c.name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, 0,
                               OPEN_EXISTING, 0, 0);
        // Makes sure that the share mode really blocks writing, as the rest would prove nothing
        // about a file that is free.
        ASSERT_TRUE(IsFileInUse((dir / c.name).c_str()));
        // Cleared for each case, so that the flag checked below was set by this call.
        gSetup.filesInUse = false;
        Target(dir / c.name);
        char side[PATH_SIZE];
        // Takes the locked file from workPath and returns the new full path in the buffer.
        EXPECT_TRUE(RenameLockedAside(side));
        CloseHandle(h);
        EXPECT_EQ(std::string(side), dir / c.side);
        EXPECT_TRUE(ReadAll(dir / c.side) == kOld);
        // The old name is free at once, although the handle was still open during the rename.
        EXPECT_FALSE(Exists(dir / c.name));
        EXPECT_TRUE(gSetup.filesInUse);
        EXPECT_TRUE(Pending(c.side, ""));  // deleted at the next restart
    }
}

TEST_F(EngineRules, WithEverySideNameTakenTheLockedFileStays) {
    // Fills all the side names from app_000.dll to app_099.dll, after which the search gives up.
    for (int i = 0; i < 100; i++) {
        char name[32];
        // The format pads to three digits, so 7 gives app_007.dll.
        wsprintfA(name, "app_%3.3d.dll", i);
        WriteAll(dir / name, {});
    }
    WriteAll(dir / "app.dll", kOld);
    // Nothing holds app.dll open here, so the refusal comes from the lack of a free name and not
    // from a lock.
    Target(dir / "app.dll");
    char side[PATH_SIZE];
    EXPECT_FALSE(RenameLockedAside(side));
    EXPECT_TRUE(ReadAll(dir / "app.dll") == kOld);
    EXPECT_FALSE(PlaceBesideLockedFile(record.data(), (dir / "app.$$A").c_str()));
}

TEST_F(EngineRules, PlaceBesideLockedFileInstallsAtOnce) {
    WriteAll(dir / "app.dll", kOld);
    WriteAll(dir / "app.$$A", kNew);
    HANDLE h = CreateFileA((dir / "app.dll").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, 0,
                           OPEN_EXISTING, 0, 0);
    Target(dir / "app.dll");
    EXPECT_TRUE(PlaceBesideLockedFile(record.data(), (dir / "app.$$A").c_str()));
    CloseHandle(h);
    // Moving the old file aside frees the name, so the file counts as new and not as replaced.
    EXPECT_EQ(Status(), STATUS_NEW);
    EXPECT_TRUE(ReadAll(dir / "app.dll") == kNew);
    EXPECT_TRUE(ReadAll(dir / "app_000.dll") == kOld);
    // The new file already works under its own name. That the old one still waits for its deletion
    // does not call for a restart.
    EXPECT_EQ(gSetup.restartState, RESTART_NONE);
}

// The Windows 9x list of renames lives in WININIT.INI; Wine's prefix has
// none, so the test may make and remove its own.
struct EngineRestartMoves9x : testing::Test {
    std::string ini;
    void SetUp() override {
        ResetContext();
        char windows[MAX_PATH];
        GetWindowsDirectoryA(windows, MAX_PATH);
        ini = std::string(windows) + "\\WININIT.INI";
        ASSERT_FALSE(Exists(ini));
        // Sends the scheduling to WININIT.INI and not to the registry, which is why this fixture
        // needs no guard for the pending list.
        gSetup.isWindowsNT = false;
    }
    void TearDown() override { DeleteFileA(ini.c_str()); }
    std::vector<std::string> Lines() {
        std::ifstream in(ini);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) {
            // Drops the carriage return where the stream has left it in the line.
            if (!l.empty() && l.back() == '\r') l.pop_back();
            lines.push_back(l);
        }
        return lines;
    }
};

// The list is written with short names. The path must exist when this is called, since Windows
// looks the short name up on the disk.
std::string Short(const std::string& path) {
    char buf[MAX_PATH];
    GetShortPathNameA(path.c_str(), buf, MAX_PATH);
    return buf;
}

TEST_F(EngineRestartMoves9x, DeletionsGetOneNulLineEachAndReplacementsTheirTarget) {
    TempDir dir;
    std::vector<std::string> doomed;
    for (int i = 0; i < 3; i++) {
        doomed.push_back(dir / ("old file " + std::to_string(i) + ".dll"));
        WriteAll(doomed.back(), {});
        // A null target means that the file is to be deleted at the restart.
        EXPECT_TRUE(ScheduleAtRestart(nullptr, doomed.back().c_str()));
    }
    WriteAll(dir / "new.$$A", {});
    WriteAll(dir / "target.dll", {});
    // The target starts out write-protected so that the last check can see the protection being
    // taken away.
    SetFileAttributesA((dir / "target.dll").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(ScheduleAtRestart((dir / "target.dll").c_str(), (dir / "new.$$A").c_str()));
    std::vector<std::string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "[Rename]");
    // All deletions share the key NUL, and an ordinary keyed INI write would replace the line
    // before it. Each of the three files must therefore be found exactly once.
    for (const auto& d : doomed)
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "NUL=" + Short(d)), 1) << d;
    // The target stands left of the equals sign and its replacement on the right, the opposite of
    // the order in the registry list.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), Short(dir / "target.dll") + "=" + Short(dir / "new.$$A")), 1);
    EXPECT_FALSE(ReadOnly(dir / "target.dll"));  // replaceable at the restart
}

TEST_F(EngineRestartMoves9x, ALockedTargetIsASharingViolationNotAnAbsentFile) {
    // Without one call that replaces, the old file is deleted first, and
    // that delete fails with a sharing violation.
    TempDir dir;
    WriteAll(dir / "app.dll", kOld);
    WriteAll(dir / "app.$$A", kNew);
    RawEntry e;
    e.fileSize = (uint32_t)kNew.size();
    auto record = e.Bytes();
    HANDLE h = CreateFileA((dir / "app.dll").c_str(), GENERIC_READ, 0, 0, OPEN_EXISTING, 0, 0);
    CopyString(gSetup.workPath, (dir / "app.dll").c_str(), WORK_PATH_SIZE);
    PlaceFile(record.data(), (dir / "app.$$A").c_str());
    // Released before the content is read, since the lock shuts out readers too.
    CloseHandle(h);
    EXPECT_EQ(GetU16(&record[FE_KIND]), STATUS_DEFERRED);
    EXPECT_TRUE(ReadAll(dir / "app.dll") == kOld);
    std::vector<std::string> lines = Lines();
    // Both files are still on the disk, as the move was only scheduled, so their short names can
    // be looked up here.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), Short(dir / "app.dll") + "=" + Short(dir / "app.$$A")), 1);
}

// Adds a DLL with version information to the folder of EngineRules. Its numbers are read back into
// ms and ls, so the tests can step one below or above them whatever they are.
struct EngineVersionCheck : EngineRules {
    std::string dll;
    uint32_t ms = 0, ls = 0;
    void SetUp() override {
        // Must come first: it resets the context that the later steps build on.
        EngineRules::SetUp();
        dll = dir / "versioned.dll";
        ASSERT_TRUE(CopyVersionedDll(dll));
        FileVersion version;
        ASSERT_TRUE(ReadFileVersion(dll, &version));
        ms = version.ms;
        ls = version.ls;
    }
    // Builds an entry with the given version and language and returns the verdict: 1 lets the
    // installation of the file go on, 0 keeps the existing one. The record is stored in the
    // fixture because the rule gets a pointer into it.
    int Check(const std::string& path, uint32_t flags, uint32_t entryMS, uint32_t entryLS, uint16_t language = 0) {
        RawEntry e;
        e.flags = OS_ALL | flags;
        e.versionMS = entryMS;
        e.versionLS = entryLS;
        e.languageId = language;
        record = e.Bytes();
        Target(path);
        return CheckExistingVersion(record.data());
    }
};

TEST_F(EngineVersionCheck, ANewerExistingFileStaysWhenNobodyIsAsked) {
    WriteAll(dir / "plain.dll", kOld);
    gSetup.silentMode = 1;
    EXPECT_EQ(Check(dll, EF_CHECK_VERSION, ms, ls - 1), 0);       // existing is newer
    // The high part decides before the low one, so even the largest low part cannot make up for a
    // high part that is one smaller.
    EXPECT_EQ(Check(dll, EF_CHECK_VERSION, ms - 1, 0xFFFFFFFF), 0);
    EXPECT_EQ(Check(dll, EF_CHECK_VERSION, ms, ls), 1);           // equal
    EXPECT_EQ(Check(dll, EF_CHECK_VERSION, ms, ls + 1), 1);       // packaged is newer
    // A file without version information, or no file at all, has nothing to protect and gives way
    // even to version zero.
    EXPECT_EQ(Check(dir / "plain.dll", EF_CHECK_VERSION, 0, 0), 1);  // no version information
    EXPECT_EQ(Check(dir / "absent.dll", EF_CHECK_VERSION, 0, 0), 1);
    EXPECT_EQ(Check(dll, EF_CHECK_LANGUAGE, 0, 0, 0x0407), 1);    // not asked when silent
    // An empty question keeps the newer file without asking, also with a wizard.
    gSetup.silentMode = 0;
    EXPECT_EQ(Check(dll, EF_CHECK_VERSION, ms, ls - 1), 0);
}

// The option is tried first because it must leave errorState untouched; the refusal after it sets
// the state for good.
TEST_F(EngineRules, ChecksumMismatchIsAcceptedOnlyWithTheOption) {
    Target(dir / "file.dll");
    gSetup.ignoreDataErrors = true;
    EXPECT_EQ(ConfirmChecksumMismatch(), 1);
    EXPECT_EQ(gSetup.errorState, 0);
    gSetup.ignoreDataErrors = false;
    gSetup.silentMode = 1;  // nobody to ask: refused
    EXPECT_EQ(ConfirmChecksumMismatch(), 0);
    EXPECT_EQ(gSetup.errorState, 21);
    // The detail names the target from workPath, so the message can say which file was damaged.
    EXPECT_EQ(std::string(gSetup.errorDetail), dir / "file.dll");
}

TEST_F(EngineRules, CopyExternalFileTakesFilesBesideTheSetup) {
    // Only the folder of this path matters, as setup.exe itself is never created: "data\big.bin"
    // is looked up beside it.
    CopyString(gSetup.sourcePath, (dir / "setup.exe").c_str(), PATH_SIZE);
    CreateDirectoryA((dir / "data").c_str(), 0);
    WriteAll(dir / "data\\big.bin", kNew);
    SetFileAttributesA((dir / "data\\big.bin").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(CopyExternalFile((dir / "copy.$$A").c_str(), "data\\big.bin"));
    EXPECT_TRUE(ReadAll(dir / "copy.$$A") == kNew);
    // The source is write-protected, but the copy must not be, since it is still to be moved to
    // its target like other temporary files.
    EXPECT_FALSE(ReadOnly(dir / "copy.$$A"));
    SetFileAttributesA((dir / "data\\big.bin").c_str(), FILE_ATTRIBUTE_NORMAL);

    EXPECT_FALSE(CopyExternalFile((dir / "other.$$A").c_str(), "data\\missing.bin"));
    EXPECT_EQ(gSetup.errorState, ERROR_STATE_SYSTEM);
    EXPECT_EQ(gSetup.systemErrorCode, (uint32_t)ERROR_FILE_NOT_FOUND);
    // The detail keeps the relative name as it was passed in, not the full path that was tried.
    EXPECT_STREQ(gSetup.errorDetail, "data\\missing.bin");
}

}  // namespace
