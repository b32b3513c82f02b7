// A second installation over a first: the kept uninstaller's logs pass to
// the package's program, and a log kept beside the uninstaller is written
// fresh or extended while the program itself stays exactly as shipped. The
// uninstaller programs are the test helpers, real PE files of two kinds.
#include <gtest/gtest.h>
#include "app/context.h"
#include "app/memory.h"
#include "format/bytes.h"
#include "install/install.h"
#include "system/uninstall_log.h"
#include "tests/unit/install_fixture.h"
#include <string>
#include <vector>

using namespace setupkit;

namespace {

const char kProduct[] = "setupkit upgrade test";
const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\setupkit upgrade test";

std::vector<uint8_t> Program(const char* helper) { return ReadAll(BesideTests(helper)); }

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The bytes of a log without its end block.
std::vector<uint8_t> Open(std::vector<uint8_t> log) {
    log.resize(log.size() - BLOCK_HEADER_SIZE);
    return log;
}

struct UninstallerUpgrade : testing::Test {
    LoadedPackage package;
    const std::string uninstaller = package.target / "uninst.exe";
    const std::string beside = package.target / "uninst.dat";
    const std::vector<uint8_t> first = Program("run-recorder.exe"), second = Program("uninstall-recorder.exe");

    void SetUp() override {
        ASSERT_FALSE(first.empty() || second.empty()) << "the recorders are missing beside the tests";
        ASSERT_NE(first, second);
        Clear();
    }
    void TearDown() override {
        ResetContext();
        Clear();
    }
    static void Clear() {
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) RegDeleteTreeA(root, kUninstallKey), RegDeleteKeyA(root, kUninstallKey);
    }
    // Installs files with the uninstaller `program`; returns errorState.
    int Install(const std::vector<uint8_t>& program, std::vector<FileSpec> files, bool keep, bool logBeside) {
        PackageSpec spec = PackageWith(files);
        spec.languages[0] = DefaultLanguage(kProduct);
        spec.languages[0].files = files;
        spec.languages[0].flags = LBF_UNINSTALL_ENTRY | (keep ? LBF_KEEP_UNINSTALLER : 0);
        spec.uninstaller = UninstallerSpec{program};
        spec.uninstaller->logBeside = logBeside;
        package.Load(spec);
        RunInstallWithoutScreen();
        return gSetup.errorState;
    }
    // The names the ULOG_FILES blocks of a log list, in order.
    static std::vector<std::string> Logged(const std::vector<uint8_t>& file, size_t program) {
        std::vector<std::string> names;
        for (const LogBlock& b : LogBlocks(file, program)) {
            if (b.id != ULOG_FILES) continue;
            size_t at = 4;
            for (uint32_t i = 0; i < GetU32(b.body.data()); i++) {
                at += 2 + GetU16(&b.body[at]);
                uint16_t n = GetU16(&b.body[at]);
                names.emplace_back((const char*)&b.body[at + 2], n);
                at += 2 + n + 1;
            }
        }
        return names;
    }
};

// The kept uninstaller's program is the package's, and its logs are all
// there: a file only the first installation made is not forgotten.
TEST_F(UninstallerUpgrade, KeptLogsPassToTheNewProgram) {
    ASSERT_EQ(Install(first, {File("a.txt", {1}), File("old.txt", {2})}, true, false), 0);
    std::vector<uint8_t> once = ReadAll(uninstaller);
    ASSERT_EQ(std::vector<uint8_t>(once.begin(), once.begin() + first.size()), first);
    std::vector<uint8_t> firstLog(once.begin() + first.size(), once.end());

    ASSERT_EQ(Install(second, {File("a.txt", {3}), File("new.txt", {4})}, true, false), 0) << gSetup.errorDetail;
    std::vector<uint8_t> twice = ReadAll(uninstaller);
    ASSERT_GT(twice.size(), second.size() + firstLog.size());
    EXPECT_EQ(std::vector<uint8_t>(twice.begin(), twice.begin() + second.size() + firstLog.size() - BLOCK_HEADER_SIZE),
              Concat(second, Open(firstLog)));
    EXPECT_EQ(Logged(twice, second.size()), (std::vector<std::string>{"a.txt", "old.txt", "a.txt", "new.txt"}));
    EXPECT_FALSE(Exists(beside));
}

// Logs behind a program that cannot be told from it, or that do not hold
// together, stay with the uninstaller as it is, which gets one more.
TEST_F(UninstallerUpgrade, UninstallerWhoseLogsCannotBeToldApartStays) {
    std::vector<uint8_t> end(8), tooLong(8);
    PutU16(&end[0], ULOG_END);
    PutU16(&end[2], ULOG_END_FLAGS);
    PutU16(&tooLong[0], ULOG_FILES);
    PutU32(&tooLong[4], 100);
    struct Row {
        const char* name;
        std::vector<uint8_t> kept;
    } rows[] = {
        {"not a program", Concat(Pattern(3000, 4), end)},
        {"a length past the end", Concat(Concat(first, tooLong), end)},
        {"program headers cut off", Concat(std::vector<uint8_t>(first.begin(), first.begin() + 300), end)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        WriteAll(uninstaller, r.kept);
        ASSERT_EQ(Install(second, {File("a.txt", {1})}, true, false), 0) << gSetup.errorDetail;
        std::vector<uint8_t> now = ReadAll(uninstaller);
        ASSERT_GT(now.size(), r.kept.size());
        EXPECT_EQ(std::vector<uint8_t>(now.begin(), now.begin() + r.kept.size() - 8), Open(r.kept));
        EXPECT_EQ(Logged(now, r.kept.size() - 8), std::vector<std::string>{"a.txt"});
    }
}

// With the log beside it the program is installed byte for byte; the log
// file is made anew, or extended when the uninstaller is kept.
TEST_F(UninstallerUpgrade, LogBesideIsWrittenFreshOrExtended) {
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "replaced");
        DeleteFileA(uninstaller.c_str());
        DeleteFileA(beside.c_str());
        ASSERT_EQ(Install(first, {File("a.txt", {1})}, keep, true), 0) << gSetup.errorDetail;
        EXPECT_EQ(ReadAll(uninstaller), first);
        std::vector<uint8_t> once = ReadAll(beside);
        EXPECT_EQ(Logged(once, 0), std::vector<std::string>{"a.txt"});

        ASSERT_EQ(Install(second, {File("b.txt", {2})}, keep, true), 0) << gSetup.errorDetail;
        EXPECT_EQ(ReadAll(uninstaller), second);
        std::vector<uint8_t> twice = ReadAll(beside);
        if (keep) {
            EXPECT_EQ(std::vector<uint8_t>(twice.begin(), twice.begin() + once.size() - 8), Open(once));
            EXPECT_EQ(Logged(twice, 0), (std::vector<std::string>{"a.txt", "b.txt"}));
        } else {
            EXPECT_EQ(Logged(twice, 0), std::vector<std::string>{"b.txt"});
        }
    }
}

// A version that moves its log beside the uninstaller takes the log the
// earlier uninstaller carried into the log file.
TEST_F(UninstallerUpgrade, AppendedLogsMoveIntoTheFileBeside) {
    ASSERT_EQ(Install(first, {File("old.txt", {1})}, true, false), 0);
    ASSERT_EQ(Install(second, {File("new.txt", {2})}, true, true), 0) << gSetup.errorDetail;
    EXPECT_EQ(ReadAll(uninstaller), second);
    EXPECT_EQ(Logged(ReadAll(beside), 0), (std::vector<std::string>{"old.txt", "new.txt"}));
}

// A log file that cannot be written fails the installation and registers
// nothing; the program stays as shipped.
TEST_F(UninstallerUpgrade, LogBesideThatCannotBeWrittenFailsTheInstallation) {
    CreateDirectoryA(beside.c_str(), 0);
    EXPECT_NE(Install(first, {File("a.txt", {1})}, false, true), 0);
    EXPECT_EQ(std::string(gSetup.errorDetail), beside);
    EXPECT_EQ(ReadAll(uninstaller), first);
    HKEY k;
    EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, kUninstallKey, 0, KEY_READ, &k), ERROR_SUCCESS);
    RemoveDirectoryA(beside.c_str());
}

TEST(BesideLogPath, TheExtensionOfTheNameBecomesDat) {
    struct Row {
        std::string uninstaller;
        std::string log;  // empty: does not fit
    } rows[] = {
        {"C:\\Hello\\uninst.exe", "C:\\Hello\\uninst.dat"},
        {"C:\\Hello\\remove", "C:\\Hello\\remove.dat"},
        {"C:\\Hello 1.0\\remove", "C:\\Hello 1.0\\remove.dat"},
        {"C:\\Hello\\un.inst.exe", "C:\\Hello\\un.inst.dat"},
        {"C:\\" + std::string(250, 'a') + ".exe", "C:\\" + std::string(250, 'a') + ".dat"},
        {"C:\\" + std::string(254, 'a'), ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.uninstaller);
        char out[PATH_SIZE];
        EXPECT_EQ(BesideLogPath(r.uninstaller.c_str(), out), !r.log.empty());
        if (!r.log.empty()) EXPECT_EQ(std::string(out), r.log);
    }
}

}  // namespace
