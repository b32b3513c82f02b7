/*
 * Builds uninstall logs in memory with the log writer, compares them byte for byte with expected
 * data put together by hand, and appends them to temporary files that stand in for uninstallers. A
 * file record takes its paths from gSetup (workPath and uninstallerDir), so these are set before
 * WriteFileRecord. A block is opened with BeginLogBlock, filled, and closed with EndLogBlock,
 * which is given the record count; WriteLogEnd comes last.
 */
#include <gtest/gtest.h>
#include "app/context.h"
#include "app/memory.h"
#include "format/bytes.h"
#include "system/uninstall_log.h"
#include "tests/unit/install_fixture.h"
#include <string>

namespace {

std::vector<uint8_t> Bytes(const UninstallLog& log) { return std::vector<uint8_t>(log.data, log.data + log.size); }

// Made with AppendBlock, so that what WriteLogEnd produces is compared with bytes it did not write
// itself. The block is a bare 8-byte header.
std::vector<uint8_t> EndBlock() {
    std::vector<uint8_t> end;
    AppendBlock(end, ULOG_END, ULOG_END_FLAGS, {});
    return end;
}

struct UninstallLogTest : testing::Test {
    UninstallLog log = {};
    void SetUp() override { ResetContext(); }
    void TearDown() override { FreeLog(&log); }

    std::string Record(const char* target, const char* dir, uint8_t flags) {
        // The calls of one test share the log; without this the result would hold the earlier
        // records too.
        FreeLog(&log);
        CopyString(gSetup.workPath, target, WORK_PATH_SIZE);
        CopyString(gSetup.uninstallerDir, dir, PATH_SIZE);
        WriteFileRecord(&log, flags);
        // Taken as a range, not as a C string: the zero high byte of a length would end the text
        // early.
        return std::string(log.data, log.data + log.size);
    }
};

// A string as the log stores it: a 16-bit length, low byte first, then the characters without a
// terminator. "a.txt" becomes 05 00 and its five letters.
std::string LogString(const std::string& s) { return std::string{(char)(s.size() & 0xFF), (char)(s.size() >> 8)} + s; }

TEST_F(UninstallLogTest, FileRecordIsRelativeInsideTheUninstallersFolder) {
    struct Case { const char* target; const char* dir; const char* folder; const char* name; };
    // The folder is written without its last backslash, and a target ending in one has an empty
    // name. The uninstaller's folder matches in any case of letters, but only up to its backslash,
    // so C:\Apple is not inside C:\App.
    const Case cases[] = {
        {"C:\\App\\a.txt", "C:\\App\\", ".", "a.txt"},
        {"C:\\App\\Data\\b.txt", "c:\\app\\", ".\\Data", "b.txt"},
        {"C:\\App\\Data\\Deep\\c.txt", "C:\\App\\", ".\\Data\\Deep", "c.txt"},
        {"C:\\App\\Empty\\", "C:\\App\\", ".\\Empty", ""},
        {"C:\\App\\", "C:\\App\\", ".", ""},
        {"C:\\Windows\\System32\\x.dll", "C:\\App\\", "C:\\Windows\\System32", "x.dll"},
        {"C:\\Apple\\y.txt", "C:\\App\\", "C:\\Apple", "y.txt"},
        {"C:\\z.txt", "C:\\App\\", "C:", "z.txt"},
        {"C:\\App\\w.txt", "", "C:\\App", "w.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(Record(c.target, c.dir, 0x5), LogString(c.folder) + LogString(c.name) + "\x05");
    }
}

TEST_F(UninstallLogTest, BlocksCarryTheirSizeAndCountAcrossGrowth) {
    const uint32_t records = 3000;  // several times the first buffer
    uint32_t block = BeginLogBlock(&log, ULOG_FILES);
    CopyString(gSetup.uninstallerDir, "C:\\App\\", PATH_SIZE);
    CopyString(gSetup.workPath, "C:\\App\\sub\\file.txt", WORK_PATH_SIZE);
    for (uint32_t i = 0; i < records; i++) WriteFileRecord(&log, (uint8_t)i);
    EndLogBlock(&log, block, records);
    uint32_t second = BeginLogBlock(&log, ULOG_SHORTCUTS);
    WriteLogString(&log, "");
    EndLogBlock(&log, second, 0);
    WriteLogEnd(&log);
    ASSERT_FALSE(log.failed);

    std::vector<uint8_t> b = Bytes(log);
    const uint32_t record = 2 + 5 + 2 + 8 + 1;  // ".\sub", "file.txt", flags
    // A block starts with 8 bytes of header and 4 of count: 12 + 3000 * 18 + 14 + 8 = 54034.
    // Fatal, as the lines below index into these bytes.
    ASSERT_EQ(b.size(), 12 + records * record + 12 + 2 + 8u);
    EXPECT_EQ(GetU16(&b[0]), ULOG_FILES);
    EXPECT_EQ(GetU16(&b[2]), 0);
    EXPECT_EQ(GetU32(&b[4]), 4 + records * record);
    EXPECT_EQ(GetU32(&b[8]), records);
    // The flags are the record's index cut to a byte, 2999 - 11 * 256 = 183, so a record lost or
    // shifted during growth would show here.
    EXPECT_EQ(b[12 + 2999 * record + record - 1], (uint8_t)2999);
    const uint8_t* s = &b[12 + records * record];
    EXPECT_EQ(GetU16(s), ULOG_SHORTCUTS);
    EXPECT_EQ(GetU32(s + 4), 6u);  // count and the empty string
    EXPECT_EQ(GetU32(s + 8), 0u);
    EXPECT_EQ(GetU16(s + 12), 0);
    EXPECT_EQ(std::vector<uint8_t>(b.end() - 8, b.end()), EndBlock());
    EXPECT_TRUE(IsLogEnd(&b[b.size() - 8]));
}

TEST_F(UninstallLogTest, AppendReplacesOnlyAnEndBlockAndKeepsTheProgram) {
    const std::vector<uint8_t> image = Pattern(5000, 7);
    std::vector<uint8_t> files;
    AppendBlock(files, ULOG_FILES, 0, {0, 0, 0, 0});
    std::vector<uint8_t> notEnd;
    AppendBlock(notEnd, ULOG_END, 0, {});  // no end flag: part of the program
    // `kept` counts the leading bytes that must survive. With an earlier log of 12 + 8 bytes it is
    // 5012: the files block stays, its end block goes.
    struct Case { const char* what; std::vector<uint8_t> before; size_t kept; };
    std::vector<Case> cases = {
        {"program with an end block", image, image.size()},
        {"program with an earlier log", image, image.size() + files.size()},
        {"program without an end block", image, image.size()},
        {"end header without its flag", image, image.size() + 8},
        {"tiny file", {1, 2, 3}, 3},
    };
    const std::vector<uint8_t> end = EndBlock();
    cases[0].before.insert(cases[0].before.end(), end.begin(), end.end());
    cases[1].before.insert(cases[1].before.end(), files.begin(), files.end());
    cases[1].before.insert(cases[1].before.end(), end.begin(), end.end());
    cases[3].before.insert(cases[3].before.end(), notEnd.begin(), notEnd.end());

    uint32_t block = BeginLogBlock(&log, ULOG_FILES);
    WriteLogString(&log, "C:\\Somewhere");
    WriteLogString(&log, "x.txt");
    EndLogBlock(&log, block, 1);
    WriteLogEnd(&log);
    const std::vector<uint8_t> added = Bytes(log);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFile uninstaller(c.before);
        ASSERT_EQ(AppendLogToUninstaller(uninstaller.path.c_str(), &log), 0);
        std::vector<uint8_t> want(c.before.begin(), c.before.begin() + c.kept);
        want.insert(want.end(), added.begin(), added.end());
        EXPECT_EQ(ReadAll(uninstaller.path), want);
    }
}

TEST_F(UninstallLogTest, UninstallerThatCannotBeOpenedStaysAsItWas) {
    WriteLogEnd(&log);
    std::vector<uint8_t> before = Pattern(3000, 9);
    const std::vector<uint8_t> end = EndBlock();
    // Had the end block been cut off before the failure, the last comparison would show it.
    before.insert(before.end(), end.begin(), end.end());

    std::string missing = TempFolder() + "setupkit-missing-uninstaller.exe";
    DeleteFileA(missing.c_str());
    EXPECT_EQ(AppendLogToUninstaller(missing.c_str(), &log), 16);
    EXPECT_EQ(GetFileAttributesA(missing.c_str()), INVALID_FILE_ATTRIBUTES);

    TempFile locked(before);
    // Share mode 0 refuses other opens while the handle lives, so it is closed before ReadAll.
    HANDLE holder = CreateFileA(locked.path.c_str(), GENERIC_READ, 0, 0, OPEN_EXISTING, 0, 0);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(AppendLogToUninstaller(locked.path.c_str(), &log), 16);
    CloseHandle(holder);
    EXPECT_EQ(ReadAll(locked.path), before);
}

}  // namespace
