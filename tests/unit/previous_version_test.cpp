// Removing an earlier installation: which UninstallString names an
// uninstaller, where it is looked for, how it is started and when its file
// goes. The earlier uninstallers are copies of uninstall-recorder, which
// writes down how it was started and what lay beside it.
#include <gtest/gtest.h>
#include "app/context.h"
#include "app/memory.h"
#include "install/prepare.h"
#include "package/messages.h"
#include "system/previous_version.h"
#include "tests/unit/install_fixture.h"
#include "tests/wine/run_records.h"
#include <algorithm>
#include <string>
#include <vector>

using namespace setupkit;

namespace {

const char kUninstall[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

const std::vector<uint8_t>& Recorder() {
    static const std::vector<uint8_t> bytes = ReadAll(BesideTests("uninstall-recorder.exe"));
    return bytes;
}

// The uninstaller a record was written by.
std::string Path(const RunRecord& r) { return r.folder + "\\" + r.run; }

std::string Lower(std::string s) {
    for (char& c : s) c = (char)tolower((unsigned char)c);
    return s;
}

std::string Product(int set) { return "setupkit previous test " + std::to_string(set); }
std::string EntryKey(int set) { return kUninstall + Product(set); }

void SetCommand(HKEY root, int set, const char* command) {
    HKEY k;
    ASSERT_EQ(RegCreateKeyExA(root, EntryKey(set).c_str(), 0, 0, 0, KEY_ALL_ACCESS, 0, &k, 0), 0);
    if (command) RegSetValueExA(k, "UninstallString", 0, REG_SZ, (const BYTE*)command, (DWORD)strlen(command) + 1);
    RegCloseKey(k);
}

struct PreviousVersion : testing::Test {
    LoadedPackage package;
    TempDir earlier, logs;
    const std::string record = logs / "record.txt";

    void SetUp() override {
        ASSERT_FALSE(Recorder().empty()) << "uninstall-recorder.exe is missing beside the tests";
        SetEnvironmentVariableA("SETUPKIT_RECORD", record.c_str());
        ClearRegistry();
    }
    void TearDown() override {
        SetEnvironmentVariableA("SETUPKIT_RECORD", 0);
        SetEnvironmentVariableA("SETUPKIT_UNINSTALL_EXIT", 0);
        ResetContext();
        ClearRegistry();
    }
    static void ClearRegistry() {
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
            for (int set = 0; set < 3; set++) RegDeleteTreeA(root, EntryKey(set).c_str()), RegDeleteKeyA(root, EntryKey(set).c_str());
    }

    // An earlier installation's uninstaller, a copy of the recorder.
    std::string PlaceUninstaller(const std::string& name) const {
        std::string path = earlier / name;
        CreateDirectoryA(path.substr(0, path.rfind('\\')).c_str(), 0);
        WriteAll(path, Recorder());
        return path;
    }
    // A package of `sets` language sets, each for its own product; a set
    // installs an uninstaller first unless it is in `without`.
    void Load(int sets, std::vector<int> without = {}, uint32_t flags = 0) {
        PackageSpec spec = PackageWith({});
        spec.flags |= flags;
        spec.languages.clear();
        for (int set = 0; set < sets; set++) {
            LanguageSpec l = DefaultLanguage(Product(set));
            FileSpec u = File("uninst.exe", {0x7F, 0x7F, 2, 0, 0, 0, 0, 0});
            u.kind = KIND_UNINSTALLER;
            bool none = std::find(without.begin(), without.end(), set) != without.end();
            l.files = {none ? File("readme.txt", {1}) : u, File("new.txt", {1, 2, 3})};
            spec.languages.push_back(l);
        }
        package.Load(spec);
    }
    std::vector<RunRecord> Runs() const { return ReadRunRecords(record); }
};

TEST(UninstallerOfCommand, OnlyAFullPathAloneNamesTheUninstaller) {
    const std::string longPath = "C:\\" + std::string(256, 'a') + ".exe";
    struct Row {
        std::string command;
        const char* path;  // null: nothing is run
    } rows[] = {
        {"\"C:\\Program Files\\Hello\\uninst.exe\"", "C:\\Program Files\\Hello\\uninst.exe"},
        {"C:\\Program Files\\Hello\\uninst.exe", "C:\\Program Files\\Hello\\uninst.exe"},
        {"\\\\server\\share\\uninst.exe", "\\\\server\\share\\uninst.exe"},
        {"\"d:\\uninst.exe\"", "d:\\uninst.exe"},
        {"\"C:\\Hello\\uninst.exe\" /S", nullptr},
        {"\"C:\\Hello\\uninst.exe\" ", nullptr},
        {"\"C:\\Hello\\uninst.exe", nullptr},
        {"C:\\Hello\\uninst.exe\"", nullptr},
        {"C:\\Hello\\un\"inst.exe", nullptr},
        {"\"C:\\Hello\\\" \"uninst.exe\"", nullptr},
        {"uninst.exe", nullptr},
        {"\"uninst.exe\"", nullptr},
        {"..\\uninst.exe", nullptr},
        {"C:uninst.exe", nullptr},
        {"\"\"", nullptr},
        {"\"", nullptr},
        {"", nullptr},
        {longPath, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        char path[PATH_SIZE] = "untouched";
        bool named = UninstallerOfCommand(r.command.c_str(), path);
        EXPECT_EQ(named, r.path != nullptr);
        if (named && r.path) EXPECT_EQ(std::string(path), r.path);
    }
}

// Where the uninstaller is found and what becomes of it: the plain and the
// quoted form run, the user's entry serves when the machine's names none,
// anything else runs nothing; the file goes only when the uninstaller did
// its work.
TEST_F(PreviousVersion, TheRegisteredUninstallerRunsSilentlyAndGoes) {
    enum Where { NONE, MACHINE, USER, MACHINE_KEY_ONLY, MACHINE_MISSING };
    struct Row {
        const char* name;
        Where where;          // which entries the earlier installation left
        const char* form;     // %s: the uninstaller's path
        bool placed;          // the uninstaller's file exists
        const char* exit;     // its exit code
        bool ran, deleted;
    } rows[] = {
        {"quoted, machine", MACHINE, "\"%s\"", true, "0", true, true},
        {"plain, user", USER, "%s", true, "0", true, true},
        {"machine key without a value", MACHINE_KEY_ONLY, "\"%s\"", true, "0", true, true},
        {"machine entry names a missing file", MACHINE_MISSING, "\"%s\"", true, "0", true, true},
        {"done, restart needed", MACHINE, "\"%s\"", true, "3", true, true},
        {"cancelled", MACHINE, "\"%s\"", true, "1", true, false},
        {"damaged log", USER, "\"%s\"", true, "2", true, false},
        {"with arguments", MACHINE, "\"%s\" /S", true, "0", false, false},
        {"plain with arguments", USER, "%s /X", true, "0", false, false},
        {"missing uninstaller", MACHINE, "\"%s\"", false, "0", false, false},
        {"no entry", NONE, "\"%s\"", true, "0", false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        DeleteFileA(record.c_str());
        ClearRegistry();
        Load(1);
        std::string uninstaller = PlaceUninstaller("Product 1\\uninst.exe");
        if (!r.placed) DeleteFileA(uninstaller.c_str());
        char command[MAX_PATH * 2];
        wsprintfA(command, r.form, uninstaller.c_str());
        if (r.where == MACHINE || r.where == MACHINE_KEY_ONLY || r.where == MACHINE_MISSING)
            SetCommand(HKEY_LOCAL_MACHINE, 0, r.where == MACHINE ? command
                                              : r.where == MACHINE_MISSING ? "\"C:\\setupkit-nowhere\\uninst.exe\""
                                                                            : nullptr);
        if (r.where == USER || r.where == MACHINE_KEY_ONLY || r.where == MACHINE_MISSING)
            SetCommand(HKEY_CURRENT_USER, 0, command);
        SetEnvironmentVariableA("SETUPKIT_UNINSTALL_EXIT", r.exit);

        EXPECT_EQ(RemoveInstallation(0, false), r.ran);
        std::vector<RunRecord> runs = Runs();
        ASSERT_EQ(runs.size(), r.ran ? 1u : 0u);
        if (r.ran) {
            EXPECT_EQ(Lower(Path(runs[0])), Lower(uninstaller));
            EXPECT_EQ(runs[0].args, (std::vector<std::string>{"/X", "/S"}));
        }
        EXPECT_EQ(Exists(uninstaller), r.placed && !r.deleted);
        // Its folder, empty now, goes with it.
        EXPECT_EQ(Exists(earlier / "Product 1"), !r.deleted);
    }
}

TEST_F(PreviousVersion, OnlyASetWithAnUninstallerAndAProductIsLookedFor) {
    std::string uninstaller = PlaceUninstaller("uninst.exe");
    SetCommand(HKEY_LOCAL_MACHINE, 0, ("\"" + uninstaller + "\"").c_str());
    Load(1, {0});
    EXPECT_FALSE(RemoveInstallation(0, false));
    EXPECT_FALSE(RemoveInstallation(1, false));  // no such set
    EXPECT_FALSE(RemoveInstallation(-1, false));
    EXPECT_TRUE(Runs().empty());
    EXPECT_TRUE(Exists(uninstaller));

    // An installation that has run on the list still knows its uninstaller.
    Load(1);
    ASSERT_TRUE(PrepareInstallation());
    PutU16(package.Entry(0) + FE_KIND, STATUS_NONE);
    EXPECT_TRUE(RemoveInstallation(0, false));
    EXPECT_EQ(Runs().size(), 1u);
}

// The other sets' products go one after the other, each asking the user;
// the answer is that of the last set looked at.
TEST_F(PreviousVersion, OtherLanguageSetsAreRemovedInOrder) {
    for (bool lastFound : {true, false}) {
        SCOPED_TRACE(lastFound ? "set 2 installed" : "set 2 not installed");
        DeleteFileA(record.c_str());
        ClearRegistry();
        Load(3);
        SwitchLanguage(1);
        std::string first = PlaceUninstaller("zero\\uninst.exe"), mine = PlaceUninstaller("one\\uninst.exe");
        SetCommand(HKEY_CURRENT_USER, 0, ("\"" + first + "\"").c_str());
        SetCommand(HKEY_CURRENT_USER, 1, ("\"" + mine + "\"").c_str());
        std::string last = PlaceUninstaller("two\\uninst.exe");
        if (lastFound) SetCommand(HKEY_LOCAL_MACHINE, 2, ("\"" + last + "\"").c_str());

        EXPECT_EQ(RemoveOtherLanguageInstallations(), lastFound);
        std::vector<RunRecord> runs = Runs();
        ASSERT_EQ(runs.size(), lastFound ? 2u : 1u);
        EXPECT_EQ(Lower(Path(runs[0])), Lower(first));
        EXPECT_EQ(runs[0].args, std::vector<std::string>{"/X"});
        if (lastFound) EXPECT_EQ(Lower(Path(runs[1])), Lower(last));
        EXPECT_TRUE(Exists(mine));
    }
}

TEST_F(PreviousVersion, APreviewRemovesNothing) {
    Load(2);
    std::string a = PlaceUninstaller("a\\uninst.exe"), b = PlaceUninstaller("b\\uninst.exe");
    SetCommand(HKEY_LOCAL_MACHINE, 0, ("\"" + a + "\"").c_str());
    SetCommand(HKEY_LOCAL_MACHINE, 1, ("\"" + b + "\"").c_str());
    gSetup.previewMode = 1;
    EXPECT_FALSE(RemoveOtherLanguageInstallations());
    RemovePreviousInstallation();
    EXPECT_TRUE(Runs().empty());
    EXPECT_TRUE(Exists(a) && Exists(b));
}

// The pre-install checks remove the earlier version before any file of the
// new one is written, and ask for the current set's silent removal only
// when the other sets' removal was not asked for or removed nothing.
TEST_F(PreviousVersion, PrepareRemovesBeforeAnyFileIsWritten) {
    struct Row {
        const char* name;
        uint32_t flags;
        bool otherInstalled;
        std::vector<std::string> ran;  // the folders of the uninstallers that ran
    } rows[] = {
        {"previous", SIF_REMOVE_PREVIOUS, true, {"mine"}},
        {"other languages", SIF_REMOVE_OTHER_LANGUAGES, true, {"other"}},
        {"both, other removed", SIF_REMOVE_PREVIOUS | SIF_REMOVE_OTHER_LANGUAGES, true, {"other"}},
        {"both, no other", SIF_REMOVE_PREVIOUS | SIF_REMOVE_OTHER_LANGUAGES, false, {"mine"}},
        {"neither", 0, true, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        DeleteFileA(record.c_str());
        ClearRegistry();
        Load(2, {}, r.flags);
        std::string mine = PlaceUninstaller("mine\\uninst.exe"), other = PlaceUninstaller("other\\uninst.exe");
        SetCommand(HKEY_CURRENT_USER, 0, ("\"" + mine + "\"").c_str());
        if (r.otherInstalled) SetCommand(HKEY_CURRENT_USER, 1, ("\"" + other + "\"").c_str());
        ASSERT_TRUE(PrepareInstallation()) << gSetup.errorState;
        std::vector<std::string> ran;
        for (const RunRecord& run : Runs()) {
            ran.push_back(run.folder.substr(run.folder.rfind('\\') + 1));
        }
        EXPECT_EQ(ran, r.ran);
        EXPECT_FALSE(Exists(package.target / "new.txt"));
        EXPECT_FALSE(Exists(package.target / "uninst.exe"));
    }
}

}  // namespace
