// Programs and documents of the file list: which entries each stage and
// timing runs, how a program is started and waited for, the .NET
// conditions read from the registry, and the registered open command that
// documents fall back on. The programs are copies of run-recorder, which
// writes down how it was started.
#include <gtest/gtest.h>
#include "app/context.h"
#include "app/memory.h"
#include "app/run.h"
#include "system/programs.h"
#include "tests/unit/install_fixture.h"
#include "tests/wine/run_records.h"
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace setupkit;

namespace {

// The two trees that hold the keys below; ClearFrameworks deletes them whole.
const char kNdp[] = "Software\\Microsoft\\NET Framework Setup\\NDP";
const char kPolicy[] = "Software\\Microsoft\\.NETFramework\\policy";
// The keys IsFrameworkPresent reads, for numbers 0 to 3.
const char* const kFrameworkKeys[] = {
    "Software\\Microsoft\\.NETFramework\\policy\\v1.0",
    "Software\\Microsoft\\NET Framework Setup\\NDP\\v1.1.4322",
    "Software\\Microsoft\\NET Framework Setup\\NDP\\v2.0.50727",
    "Software\\Microsoft\\NET Framework Setup\\NDP\\v3.0\\Setup",
};
// Goes by the same index as kFrameworkKeys: number 3 is read from a value of another name than the
// rest.
const char* const kFrameworkValues[] = {"Install", "Install", "Install", "InstallSuccess"};
const char kDocClasses[] = ".skrun";
const char kDocType[] = "setupkit.testdoc";

// Reads the program once and keeps its bytes for later calls. SetUp stops a test when they are
// empty.
const std::vector<uint8_t>& Recorder() {
    static const std::vector<uint8_t> bytes = ReadAll(BesideTests("run-recorder.exe"));
    return bytes;
}

using Record = RunRecord;

// For comparing paths, whose case Windows ignores. The cast matters because tolower is undefined
// for negative values, which a plain char above 127 can be.
std::string Lower(std::string s) {
    for (char& c : s) c = (char)tolower((unsigned char)c);
    return s;
}

// Writes the value that marks a framework as installed. `number` must be 0 to 3, the range of the
// two tables, and `data` is stored byte for byte, so a string has to bring its own terminating
// zero. A failed ASSERT leaves this helper but not the test that called it.
void SetFramework(unsigned number, DWORD type, const std::string& data) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kFrameworkKeys[number], 0, 0, 0, KEY_ALL_ACCESS, 0, &key, 0), 0);
    RegSetValueExA(key, kFrameworkValues[number], 0, type, (const BYTE*)data.data(), (DWORD)data.size());
    RegCloseKey(key);
}

void ClearFrameworks() {
    // The session's prefix has no .NET; only what the tests wrote goes.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kNdp);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kPolicy);
}

// The length is given because a string made from the bare literal would end at the first zero and
// hold one byte instead of the four of a DWORD 1.
const std::string kDword("\1\0\0\0", 4);

// Gives a test a package with its target folder, a separate folder for the record file, and a
// registry without frameworks. The usual course is Install, then a run, then a look at the
// records; ForgetRecords in between lets the next run start from none.
struct Programs : testing::Test {
    LoadedPackage package;
    TempDir logs;
    // `dir` and `record` are built from `package` and `logs`, so they have to be declared after
    // them: members are initialised in the order of declaration.
    const std::string dir = package.target.path;
    const std::string record = logs / "record.txt";

    void SetUp() override {
        ASSERT_FALSE(Recorder().empty()) << "run-recorder.exe is missing beside the tests";
        // The started copies learn from this variable where to write, as they inherit the
        // environment of the test process.
        SetEnvironmentVariableA("SETUPKIT_RECORD", record.c_str());
        ClearFrameworks();
    }
    void TearDown() override {
        SetEnvironmentVariableA("SETUPKIT_RECORD", 0);
        ResetContext();
        ClearFrameworks();
        RegDeleteTreeA(HKEY_CLASSES_ROOT, kDocClasses);
        RegDeleteTreeA(HKEY_CLASSES_ROOT, kDocType);
    }

    // A file entry whose data is the recorder. OS_ALL is always added, so callers pass just the
    // stage, the wait and similar flags.
    static FileSpec Program(const std::string& path, uint32_t flags, uint32_t flags2 = 0, const std::string& args = "") {
        FileSpec f = File(path, Recorder());
        f.flags = OS_ALL | flags;
        f.flags2 = flags2;
        if (!args.empty()) {
            // The arguments are string 7 of an entry, so the list needs eight elements before that
            // index can be written.
            f.strings.resize(8);
            f.strings[7] = args;
        }
        return f;
    }
    // Loads the files as a package and puts them in place, as an
    // installation would have; asks nothing, as a wizard's run would.
    void Install(const std::vector<FileSpec>& files) {
        package.Load(PackageWith(files));
        gSetup.silentMode = 0;
        for (const FileSpec& f : files) {
            std::string target = dir + "\\" + f.path;
            CreateDirectoryA(target.substr(0, target.rfind('\\')).c_str(), 0);
            WriteAll(target, f.data);
        }
    }

    std::vector<Record> Records() const { return ReadRunRecords(record); }
    std::vector<std::string> Ran() const { return RunNames(Records()); }
    // Programs that were not waited for write their record in their own time.
    std::vector<Record> WaitForRecords(size_t n) const {
        // The result of the wait is dropped: after a timeout the caller gets the records there
        // are, and has to check their number.
        WaitUntil([&] { return Records().size() >= n; });
        return Records();
    }
    // Asks every 20 ms for up to 20 seconds. Subtracting the start from the current tick count
    // stays right when the 32-bit counter wraps to zero.
    static bool WaitUntil(const std::function<bool()>& done) {
        for (DWORD start = GetTickCount(); GetTickCount() - start < 20000; Sleep(20))
            if (done()) return true;
        // One last look, for a change that came during the final Sleep.
        return done();
    }
    void ForgetRecords() const { DeleteFileA(record.c_str()); }

    // .skrun documents open with the recorder, through this command.
    void RegisterDocuments(const std::string& command) const {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, kDocClasses, 0, 0, 0, KEY_ALL_ACCESS, 0, &key, 0), 0);
        // 17 is the 16 characters of kDocType's text and the terminating zero; change both
        // together.
        RegSetValueExA(key, 0, 0, REG_SZ, (const BYTE*)"setupkit.testdoc", 17);
        RegCloseKey(key);
        // The default value of the extension's key names a document type, and the command to open
        // it lies under that type's own key.
        std::string open = std::string(kDocType) + "\\shell\\open\\command";
        ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, open.c_str(), 0, 0, 0, KEY_ALL_ACCESS, 0, &key, 0), 0);
        RegSetValueExA(key, 0, 0, REG_SZ, (const BYTE*)command.c_str(), (DWORD)command.size() + 1);
        RegCloseKey(key);
    }
};

// The stage is a number kept within the flags, so it is multiplied by its unit; an entry has one
// stage and not a set of them.
const uint32_t S1 = 1 * EF_RUN_STAGE_UNIT, S2 = 2 * EF_RUN_STAGE_UNIT, S3 = 3 * EF_RUN_STAGE_UNIT,
               S4 = 4 * EF_RUN_STAGE_UNIT;

// One package serves all rows, as running its entries changes nothing in it. Every entry has
// EF_WAIT, so its record is complete when RunStagePrograms returns and can be read without
// polling. skip.exe has no stage and must turn up in no row.
TEST_F(Programs, EachStageAndTimingRunsItsOwnEntriesInListOrder) {
    Install({Program("a1.exe", S1 | EF_WAIT), Program("a1r.exe", S1 | EF_WAIT | EF_AFTER_RESTART),
             Program("f2.exe", S2 | EF_WAIT), Program("f2r.exe", S2 | EF_WAIT | EF_AFTER_RESTART),
             Program("w3.exe", S3 | EF_WAIT), Program("o4.exe", S4 | EF_WAIT),
             Program("o4r.exe", S4 | EF_WAIT | EF_AFTER_RESTART), Program("skip.exe", EF_WAIT)});
    struct Row {
        int stage, kind;
        bool immediate, pending;
        std::vector<std::string> ran;
    };
    // In stages 1 and 2 a pending restart holds back the entries with EF_AFTER_RESTART, and the
    // call with `immediate` false runs just those. Stages 3 and 4 hold back everything while a
    // restart is pending, and their later call runs entries with and without the flag: o4.exe and
    // o4r.exe both.
    const Row rows[] = {
        {1, RUN_ALL, true, false, {"a1.exe", "a1r.exe"}},
        {1, RUN_ALL, true, true, {"a1.exe"}},
        {1, RUN_ALL, false, false, {"a1r.exe"}},
        {1, RUN_DOCUMENTS, true, false, {}},
        {2, RUN_ALL, true, false, {"f2.exe", "f2r.exe"}},
        {2, RUN_ALL, true, true, {"f2.exe"}},
        {2, RUN_ALL, false, false, {"f2r.exe"}},
        {3, RUN_ALL, true, false, {"w3.exe"}},
        {3, RUN_ALL, true, true, {}},
        {3, RUN_ALL, false, false, {"w3.exe"}},
        {4, RUN_PROGRAMS, true, false, {"o4.exe", "o4r.exe"}},
        {4, RUN_PROGRAMS, true, true, {}},
        {4, RUN_PROGRAMS, false, false, {"o4.exe", "o4r.exe"}},
        {4, RUN_DOCUMENTS, true, false, {}},
    };
    for (const Row& r : rows) {
        ForgetRecords();
        gSetup.restartState = r.pending ? RESTART_NEEDED : RESTART_NONE;
        RunStagePrograms(r.stage, r.kind, r.immediate);
        EXPECT_EQ(Ran(), r.ran) << "stage " << r.stage << " kind " << r.kind << (r.immediate ? " now" : " after restart")
                                << (r.pending ? " with a restart pending" : "");
    }
    ForgetRecords();
    // The last row left no restart pending, so this is the same call as in the first row, which
    // ran two programs. Only the preview makes the difference.
    gSetup.previewMode = 1;
    RunStagePrograms(1, RUN_ALL, true);
    EXPECT_EQ(Ran(), std::vector<std::string>{}) << "a preview runs nothing";
}

TEST_F(Programs, AProgramStartsInItsFolderWithItsArgumentsExpanded) {
    Install({Program("bin\\tool.exe", S1 | EF_WAIT, 0, "\"#InstallDir#\" plain")});
    RunStagePrograms(1, RUN_ALL, true);
    std::vector<Record> records = Records();
    ASSERT_EQ(records.size(), 1u);
    const Record& r = records[0];
    // installDir ends in a backslash here, as the last check shows, but the expanded variable does
    // not. A backslash right before the closing quote would escape it under the usual argument
    // rules, and "plain" would become part of the first argument.
    EXPECT_EQ(r.line, "\"" + dir + "\\bin\\tool.exe\" \"" + dir + "\" plain");
    EXPECT_EQ(r.args, (std::vector<std::string>{dir, "plain"}));
    EXPECT_EQ(Lower(r.folder), Lower(dir + "\\bin"));
    char current[MAX_PATH];
    GetCurrentDirectoryA(sizeof current, current);
    EXPECT_EQ(Lower(current), Lower(dir)) << "the install folder is ours afterwards";
    EXPECT_EQ(std::string(gSetup.installDir), dir + "\\") << "keeps its backslash";
}

// gone.exe has both the wait and the delete flag, kept.exe only the wait, running.exe only the
// delete flag. The hold= argument of running.exe names a file that the test writes at its end, so
// the program is still there when the files are checked.
TEST_F(Programs, AWaitedProgramCanBeDeletedAfterwards) {
    Install({Program("gone.exe", S1 | EF_WAIT | EF_DELETE_AFTER_RUN), Program("kept.exe", S1 | EF_WAIT),
             Program("running.exe", S1 | EF_DELETE_AFTER_RUN, 0, "hold=" + dir + "\\release")});
    RunStagePrograms(1, RUN_ALL, true);
    // running.exe was not waited for, so its record may come after RunStagePrograms has returned.
    std::vector<Record> records = WaitForRecords(3);
    EXPECT_EQ(records.size(), 3u);
    EXPECT_FALSE(Exists(dir + "\\gone.exe"));
    EXPECT_TRUE(Exists(dir + "\\kept.exe"));
    EXPECT_TRUE(Exists(dir + "\\running.exe")) << "without the wait, nothing is deleted";
    WriteAll(dir + "\\release", {});
    // Windows does not delete the file of a running program, so the deletion is tried until the
    // released program has ended.
    WaitUntil([&] { return DeleteFileA((dir + "\\running.exe").c_str()) != 0; });
}

// A program with a condition runs when its framework is missing. The condition is one more than
// the number IsFrameworkPresent takes: 3 asks for number 2 and 4 for number 3. Condition 7 fits no
// framework, so never.exe runs in both rounds.
TEST_F(Programs, FrameworkConditionsFollowTheRegistry) {
    // Condition 3 stands for .NET 2.0, 4 for 3.0.
    Install({Program("needs20.exe", S1 | EF_WAIT | EF_DELETE_AFTER_RUN, 3u << EF2_FRAMEWORK_SHIFT),
             Program("needs30.exe", S1 | EF_WAIT, 4u << EF2_FRAMEWORK_SHIFT),
             Program("never.exe", S1 | EF_WAIT, 7u << EF2_FRAMEWORK_SHIFT)});
    RunStagePrograms(1, RUN_ALL, true);
    EXPECT_EQ(Ran(), (std::vector<std::string>{"needs20.exe", "needs30.exe", "never.exe"})) << "nothing is present";
    EXPECT_FALSE(Exists(dir + "\\needs20.exe"));

    ForgetRecords();
    // The first round deleted this file after its run; the second needs it back to show that a
    // program that is not run is deleted too.
    WriteAll(dir + "\\needs20.exe", Recorder());
    SetFramework(2, REG_DWORD, kDword);
    RunStagePrograms(1, RUN_ALL, true);
    EXPECT_EQ(Ran(), (std::vector<std::string>{"needs30.exe", "never.exe"}));
    EXPECT_FALSE(Exists(dir + "\\needs20.exe")) << "not needed, and meant to go after its run";
}

// Size decides, not type or content: "1" with its zero takes 2 bytes and counts, "12345" with its
// zero takes 6 and does not, and a DWORD of 0 counts as well.
TEST(Frameworks, PresentWhenTheValueFitsFourBytes) {
    struct Row {
        unsigned number;
        DWORD type;  // 0: the key without the value
        std::string data;
        bool present;
    };
    const Row rows[] = {
        {0, REG_DWORD, kDword, true},
        {1, REG_DWORD, kDword, true},
        {2, REG_DWORD, std::string(4, '\0'), true},  // whatever its content
        {3, REG_DWORD, kDword, true},
        {3, REG_SZ, std::string("1\0", 2), true},
        {2, REG_SZ, std::string("12345\0", 6), false},
        {1, 0, "", false},
    };
    for (const Row& r : rows) {
        ClearFrameworks();
        // Type 0 marks the row that gets the key alone, to show that a key without its value is
        // not enough.
        if (r.type) SetFramework(r.number, r.type, r.data);
        HKEY key;
        if (!r.type && RegCreateKeyA(HKEY_LOCAL_MACHINE, kFrameworkKeys[r.number], &key) == ERROR_SUCCESS) RegCloseKey(key);
        // Goes past the one written, so that a key cannot answer for another number, and past the
        // table: 4 and 5 are never present.
        for (unsigned n = 0; n < 6; n++)
            EXPECT_EQ(IsFrameworkPresent(n), n == r.number && r.present)
                << "number " << n << " with number " << r.number << " written as type " << r.type;
    }
    ClearFrameworks();
}

// Nothing is run here, so the packages are loaded but their files are not put in place.
TEST_F(Programs, AfterRestartCopyIsNeededForHeldBackOrLaterEntries) {
    struct Row {
        uint32_t flags, condition;
        bool framework20, needed;
    };
    // Stages 1 and 2 count only with EF_AFTER_RESTART, stages 3 and 4 count without it, and an
    // entry with no stage never counts. A condition whose framework is present takes the entry out
    // again.
    const Row rows[] = {
        {S1, 0, false, false},
        {S1 | EF_AFTER_RESTART, 0, false, true},
        {S2 | EF_AFTER_RESTART, 0, false, true},
        {S3, 0, false, true},
        {S4, 0, false, true},
        {S2 | EF_AFTER_RESTART, 3, true, false},  // needed without 2.0, which is there
        {S2 | EF_AFTER_RESTART, 3, false, true},
        {S1 | EF_AFTER_RESTART, 4, true, true},   // 3.0 is not
        {S1 | EF_AFTER_RESTART, 6, true, true},   // no such version: never present
        {EF_AFTER_RESTART, 0, false, false},
    };
    for (const Row& r : rows) {
        ClearFrameworks();
        if (r.framework20) SetFramework(2, REG_DWORD, kDword);
        package.Load(PackageWith({File("plain.txt", {1}), Program("p.exe", r.flags, r.condition << EF2_FRAMEWORK_SHIFT)}));
        EXPECT_EQ(HasProgramsForAfterRestart(), r.needed)
            << "flags " << std::hex << r.flags << " condition " << r.condition << (r.framework20 ? " with 2.0" : "");
    }
}

TEST_F(Programs, RunProgramQuotesTheProgramAndClosesItsHandles) {
    std::string folder = dir + "\\with blank";
    CreateDirectoryA(folder.c_str(), 0);
    std::string program = folder + "\\rec.exe";
    WriteAll(program, Recorder());
    DWORD before = 0, after = 0;
    ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &before));
    // The first run is waited for and the second is not, so the first record is surely this one's.
    // The second passes null arguments, and its line must end at the closing quote without a
    // blank.
    ASSERT_TRUE(RunProgram(program.c_str(), "one \"two words\"", true));
    ASSERT_TRUE(RunProgram(program.c_str(), 0, false));
    std::vector<Record> records = WaitForRecords(2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].line, "\"" + program + "\" one \"two words\"");
    EXPECT_EQ(records[0].args, (std::vector<std::string>{"one", "two words"}));
    EXPECT_EQ(Lower(records[0].folder), Lower(folder));
    EXPECT_EQ(records[1].line, "\"" + program + "\"");
    // Taken after both programs have written their records. Starting a process yields a process
    // and a thread handle, so one start that kept them would raise the count by two.
    ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &after));
    EXPECT_EQ(after, before) << "process and thread handles are closed";

    EXPECT_FALSE(RunProgram((folder + "\\missing.exe").c_str(), "", true));
    // A line that does not fit its 520 bytes is not started cut short.
    ForgetRecords();
    // Two quotes and a blank add 3 characters to path and arguments: the first line has 513 and
    // fits with its zero, the second has 523 and does not. The path has to be shorter than 510
    // characters, or the unsigned subtraction would wrap.
    std::string fits(510 - program.size(), 'f'), tooLong(520 - program.size(), 'x');
    EXPECT_TRUE(RunProgram(program.c_str(), fits.c_str(), true));
    EXPECT_FALSE(RunProgram(program.c_str(), tooLong.c_str(), true));
    records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].args, std::vector<std::string>{fits});
}

// The call runs in a thread of its own, so that an endless wait becomes a failed test after 20
// seconds and does not hang the whole run.
TEST_F(Programs, WaitingEndsWithTheProcessWhateverItsExitCode) {
    std::string program = dir + "\\rec.exe";
    WriteAll(program, Recorder());
    // 259 is what GetExitCodeProcess reports for a program still running.
    std::atomic<bool> returned{false};
    std::thread waiting([&] {
        RunProgram(program.c_str(), "exit=259", true);
        returned = true;
    });
    bool ended = WaitUntil([&] { return returned.load(); });
    if (!ended) {
        // Let the thread go before failing: the wait never ends on its own.
        waiting.detach();
        FAIL() << "RunProgram still waits for a program that ended with code 259";
    }
    waiting.join();
    EXPECT_EQ(Records().size(), 1u);
}

TEST_F(Programs, RegisteredOpenCommandGetsTheQuotedTarget) {
    std::string folder = dir + "\\two words";
    CreateDirectoryA(folder.c_str(), 0);
    std::string recorder = folder + "\\opener.exe", doc = folder + "\\my doc.skrun";
    WriteAll(recorder, Recorder());
    WriteAll(doc, {'d'});
    std::string quoted = "\"" + recorder + "\"";
    struct Row {
        std::string command;
        std::string line;  // what the opener was started with
    };
    // The command is cut where the target belongs, with or without quotes around %1, and what
    // follows is lost, so --tail never arrives. The quoted target is then added after a blank. The
    // two blanks in the first rows are the one before %1 and the added one; a command without %1
    // has just the added one.
    const Row rows[] = {
        {quoted + " \"%1\" --tail", quoted + "  \"" + doc + "\""},
        {quoted + " %1 --tail", quoted + "  \"" + doc + "\""},
        {quoted, quoted + " \"" + doc + "\""},
    };
    for (const Row& r : rows) {
        ForgetRecords();
        RegisterDocuments(r.command);
        // This call does not wait for the opener, hence the polling for its record.
        OpenWithRegisteredCommand(doc.c_str(), ".skrun");
        std::vector<Record> records = WaitForRecords(1);
        ASSERT_EQ(records.size(), 1u) << r.command;
        EXPECT_EQ(records[0].line, r.line);
        EXPECT_EQ(records[0].args, std::vector<std::string>{doc}) << "the whole path, blank and all";
    }
    // A target that would end the quotes early is not handed on.
    ForgetRecords();
    // The first call has a quote inside the target and the second an extension nobody registered;
    // both must start nothing. The good call after them shows that the opener still works, so the
    // single record has to be its own.
    OpenWithRegisteredCommand("a\" & other.skrun", ".skrun");
    OpenWithRegisteredCommand(doc.c_str(), ".unknown-here");
    RegisterDocuments(quoted + " \"%1\"");
    OpenWithRegisteredCommand(doc.c_str(), ".skrun");
    std::vector<Record> records = WaitForRecords(1);
    // Gives a wrongly started opener time to write its record before the count is taken.
    Sleep(500);
    records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].args, std::vector<std::string>{doc});
}

// Stage 4 programs wait for a pending restart, but documents do not. The opener lies outside the
// install folder and is reached through the registration alone.
TEST_F(Programs, DocumentsOpenWithTheirProgramAndWithoutWaiting) {
    std::string opener = logs / "opener.exe";
    WriteAll(opener, Recorder());
    RegisterDocuments("\"" + opener + "\" \"%1\"");
    FileSpec doc = Program("docs\\read me.skrun", S4 | EF_DOCUMENT);
    // Replaces the recorder's bytes: a document is opened by another program and need not be one
    // itself.
    doc.data = {'r'};
    FileSpec missing = doc;
    missing.path = "docs\\missing.skrun";
    // The missing document comes first, so the test also shows that the run goes on to the next
    // entry after skipping one.
    Install({missing, doc, Program("o4.exe", S4 | EF_WAIT)});
    DeleteFileA((dir + "\\docs\\missing.skrun").c_str());
    // A document the user asks for opens even while a restart is pending.
    gSetup.restartState = RESTART_NEEDED;
    RunStagePrograms(4, RUN_DOCUMENTS, true);
    WaitForRecords(1);
    Sleep(500);  // room for a wrong second start to show
    std::vector<Record> records = Records();
    ASSERT_EQ(records.size(), 1u) << "the missing document is skipped, the program is not a document";
    EXPECT_EQ(records[0].run, "opener.exe");
    ASSERT_EQ(records[0].files.size(), 1u);
    EXPECT_EQ(Lower(records[0].files[0]), Lower(dir + "\\docs\\read me.skrun"));
}

}  // namespace
