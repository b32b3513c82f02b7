// The temporary copies of the setup program: the numbered file nobody else
// can open, the relaunch from a medium and the copy that waits under RunOnce
// for the run after a restart.
#include <gtest/gtest.h>
#include "app/context.h"
#include "app/memory.h"
#include "app/relaunch.h"
#include "format/layout.h"
#include "package/loader.h"
#include "package/messages.h"
#include "tests/unit/install_fixture.h"
#include "tests/wine/run_records.h"
#include <algorithm>
#include <string>

// Numbers already taken, by anyone, are passed over; the new file is shared
// with no one until it is closed.
TEST(Relaunch, UniqueTempFilesTakeTheNextFreeNumberAndShareNothing) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string first = std::string(temp) + "_sktest1.exe";
    DeleteFileA(first.c_str());
    DeleteFileA((std::string(temp) + "_sktest2.exe").c_str());
    HANDLE taken = CreateFileA(first.c_str(), GENERIC_WRITE, 0, 0, CREATE_NEW, 0, 0);
    ASSERT_NE(taken, INVALID_HANDLE_VALUE);
    CloseHandle(taken);

    char path[MAX_PATH];
    HANDLE h = CreateUniqueTempFile(path, "_sktest%d.exe");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::string(path), std::string(temp) + "_sktest2.exe");
    HANDLE other = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0,
                               OPEN_EXISTING, 0, 0);
    EXPECT_EQ(other, INVALID_HANDLE_VALUE) << "another process could open the new file";
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
    CloseHandle(h);
    DeleteFileA(path);
    DeleteFileA(first.c_str());
}

namespace {

std::string Beside(const char* name) {
    char self[MAX_PATH];
    GetModuleFileNameA(0, self, sizeof self);
    std::string s = self;
    return s.substr(0, s.rfind('\\') + 1) + name;
}

std::string Lower(std::string s) {
    for (char& c : s) c = (char)tolower((unsigned char)c);
    return s;
}

// A medium and a temporary folder of the test's own, both with a blank in
// their names; the process's temporary folder is that one while the
// fixture lives.
struct TempCopies : testing::Test {
    TempDir dir;
    const std::string temp = dir / "temp folder";
    const std::string medium = dir / "the medium";
    const std::string setup = medium + "\\setup.exe";
    const std::string record = dir / "record.txt";
    std::string savedTmp;

    void SetUp() override {
        ResetContext();
        CreateDirectoryA(temp.c_str(), 0);
        CreateDirectoryA(medium.c_str(), 0);
        char saved[MAX_PATH] = {};
        GetEnvironmentVariableA("TMP", saved, MAX_PATH);
        savedTmp = saved;
        SetEnvironmentVariableA("TMP", (temp + "\\").c_str());
        SetEnvironmentVariableA("SETUPKIT_RECORD", record.c_str());
        CopyString(gSetup.sourcePath, setup.c_str(), PATH_SIZE);
    }
    void TearDown() override {
        SetEnvironmentVariableA("TMP", savedTmp.empty() ? 0 : savedTmp.c_str());
        SetEnvironmentVariableA("SETUPKIT_RECORD", 0);
        ResetContext();
    }
    // Where the loader finds the files' data of the setup file.
    uint32_t FileDataOffset() {
        EXPECT_TRUE(LoadPackage());
        uint32_t offset = gSetup.fileDataOffset;
        UnloadPackage();
        return offset;
    }
    std::vector<uint8_t> Head(const std::vector<uint8_t>& bytes, uint32_t length) {
        return std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::min<size_t>(length, bytes.size()));
    }
    // A started copy keeps its file until it has ended.
    void RemoveWhenEnded(const std::string& path) {
        for (DWORD start = GetTickCount(); GetTickCount() - start < 20000; Sleep(20))
            if (DeleteFileA(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) return;
    }
};

// A HKEY_LOCAL_MACHINE RunOnce value, removed as it is read; "" when missing.
std::string TakeRunOnceValue(const char* name) {
    HKEY key;
    const char* path = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return "";
    char data[1024] = {};
    DWORD size = sizeof(data) - 1;
    if (RegQueryValueExA(key, name, 0, 0, (BYTE*)data, &size) != ERROR_SUCCESS) data[0] = 0;
    RegDeleteValueA(key, name);
    RegCloseKey(key);
    return data;
}

}  // namespace

// The copy is the setup file up to its files' data; here that file starts
// with the recorder, so the copy writes down how it was started: by its
// quoted path, with the setup file's quoted path after /S, /DEL and the
// options of this run, in the temporary folder (not on the medium).
TEST_F(TempCopies, ARelaunchStartsTheCopyWithTheSetupFileAndThisRunsOptions) {
    std::vector<uint8_t> bytes = ReadAll(Beside("run-recorder.exe"));
    ASSERT_FALSE(bytes.empty()) << "run-recorder.exe is missing beside the tests";
    setupkit::Bytes package = setupkit::BuildPackage(PackageWith({File("data.bin", Pattern(200000))}));
    bytes.insert(bytes.end(), package.begin(), package.end());
    WriteAll(setup, bytes);
    uint32_t offset = FileDataOffset();
    ASSERT_LT(offset + 100000, bytes.size());
    const std::vector<uint8_t> others = {'t', 'a', 'k', 'e', 'n'};
    WriteAll(temp + "\\_inst1.exe", others);

    gSetup.forceWizard = true;
    gSetup.runFinalPrograms = false;
    gSetup.quietInstall = true;
    gSetup.keepWindowsRunning = true;
    lstrcpyA(gSetup.targetFolder, "C:\\Program Files\\Product Here");
    lstrcpyA(gSetup.logPath, "C:\\logs\\setup log.txt");
    ASSERT_TRUE(LaunchTempCopy(SW_SHOWNORMAL, false));
    std::string copy = temp + "\\_inst2.exe";
    std::vector<RunRecord> records;
    for (DWORD start = GetTickCount(); records.empty() && GetTickCount() - start < 20000; Sleep(20))
        records = ReadRunRecords(record);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].run, "_inst2.exe");
    EXPECT_EQ(records[0].line, "\"" + copy + "\" /S\"" + setup +
                                   "\" /DEL /V /Q /K /T\"C:\\Program Files\\Product Here\" /L\"C:\\logs\\setup log.txt\" /N");
    EXPECT_EQ(Lower(records[0].folder), Lower(temp));
    EXPECT_EQ(ReadAll(copy), Head(bytes, offset)) << "the copy ends at the files' data";
    EXPECT_EQ(ReadAll(temp + "\\_inst1.exe"), others);
    RemoveWhenEnded(copy);
}

// The copy for the run after a restart: the loaded package's set, and /N
// when this run had it.
TEST_F(TempCopies, TheCopyForTheRunAfterARestartWaitsUnderRunOnce) {
    std::vector<uint8_t> bytes = SetupBytes(TwoSetPackage());
    WriteAll(setup, bytes);
    struct Case {
        int set;
        bool runFinal;
        const char* options;
    } cases[] = {{0, true, " /B1 /DEL"}, {1, false, " /B2 /DEL /N"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        ASSERT_TRUE(LoadPackage());
        SwitchLanguage(c.set);
        gSetup.runFinalPrograms = c.runFinal;
        uint32_t counter = gSetup.runOnceCounter;
        ASSERT_TRUE(LaunchTempCopy(SW_SHOWNORMAL, true));
        char name[16];
        wsprintfA(name, "ZRLaunch%3.3d", gSetup.runOnceCounter - 1);
        EXPECT_LT(counter, gSetup.runOnceCounter);
        std::string copy = temp + "\\_inst1.exe";
        EXPECT_EQ(TakeRunOnceValue(name), "\"" + copy + "\"" + c.options);
        EXPECT_EQ(ReadAll(copy), Head(bytes, gSetup.fileDataOffset));
        DeleteFileA(copy.c_str());
        UnloadPackage();
    }
}

// Whatever keeps the copy from being made leaves nothing behind: the
// relaunch then continues from the medium.
TEST_F(TempCopies, NoCopyIsLeftOfASetupFileThatCannotBeCopied) {
    std::vector<uint8_t> good = SetupBytes(PackageWith({File("data.bin", Pattern(5000))}));
    WriteAll(setup, good);
    uint32_t offset = FileDataOffset();
    std::vector<uint8_t> past = good;
    // The first block's size now runs past the end of the file.
    uint32_t first = 1024 + 6;
    past[first + BH_SIZE + 3] = 0x7F;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool afterRestart;
    } cases[] = {
        {"no package", std::vector<uint8_t>(4000, 0xCC), false},
        {"a block past the end", past, false},
        {"blocks cut short", Head(good, offset - 40), false},
        {"the file data's length cut short", Head(good, offset - 2), false},
        {"shorter than the loaded package", Head(good, offset - 1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(setup, c.bytes);
        gSetup.fileDataOffset = c.afterRestart ? offset : 0;
        EXPECT_FALSE(LaunchTempCopy(SW_SHOWNORMAL, c.afterRestart));
        EXPECT_EQ(ListFiles(temp), std::vector<std::string>{});
    }
    DeleteFileA(setup.c_str());
    EXPECT_FALSE(LaunchTempCopy(SW_SHOWNORMAL, false)) << "a missing setup file";
    EXPECT_EQ(ListFiles(temp), std::vector<std::string>{});
    EXPECT_FALSE(Exists(record));
}
