/*
 * Checks what FinishInstallation does at the end of an installation: it writes a log into the
 * uninstaller's file, registers the uninstall entry and stores the install folder in the registry
 * or an INI file. Most tests build the state of a completed installation by hand in the global
 * gSetup, call FinishInstallation, then read back the file, the registry or the INI file. The
 * others drive the real install steps first. The tests share fixed registry keys and gSetup, so
 * the fixture cleans both around each test and they must not run in parallel. Several tests write
 * to HKEY_LOCAL_MACHINE and need the rights for that.
 */
#include <gtest/gtest.h>
#include "app/context.h"
#include "app/memory.h"
#include "format/bytes.h"
#include "install/install.h"
#include "install/prepare.h"
#include "package/install_dir.h"
#include "system/finish.h"
#include "system/target_path.h"
#include "system/uninstall_log.h"
#include "tests/unit/install_fixture.h"
#include <algorithm>
#include <string>

using namespace setupkit;

namespace {

// The product name is also the last part of kUninstallKey, because the uninstall entry is looked
// for under the product's name. Change both together, or the tests look at a key that is not
// written and cleanup misses the real one.
const char kProduct[] = "setupkit finish test";
const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\setupkit finish test";
const char kStoreKey[] = "Software\\setupkit-tests\\finish";
// Under a volatile key the registry refuses to create a lasting one.
const char kVolatileKey[] = "Software\\setupkit-tests\\finish-volatile";
const char kVolatileUninstallKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\setupkit finish test volatile";

// A REG_SZ value, or "<none>" when the key or the value is missing.
std::string RegText(HKEY root, const char* key, const char* name) {
    HKEY k;
    if (RegOpenKeyExA(root, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return "<none>";
    char buf[1024] = {};
    DWORD size = sizeof(buf) - 1, type = 0;
    LONG r = RegQueryValueExA(k, name, 0, &type, (BYTE*)buf, &size);
    RegCloseKey(k);
    if (r != ERROR_SUCCESS) return "<none>";
    return type == REG_SZ ? std::string(buf) : "<not REG_SZ>";
}

// The results are ignored on purpose: the key is usually absent, and cleanup has to go on to the
// next one.
void DeleteTree(HKEY root, const char* key) {
    RegDeleteTreeA(root, key);
    RegDeleteKeyA(root, key);
}

struct Record {
    std::string folder, name;
    int flags;
    bool operator==(const Record& o) const { return folder == o.folder && name == o.name && flags == o.flags; }
};
// Lets a failed EXPECT_EQ print records as text, for example {., a.txt, 0}.
std::ostream& operator<<(std::ostream& os, const Record& r) {
    return os << "{" << r.folder << ", " << r.name << ", " << r.flags << "}";
}

// Parses the body of a ULOG_FILES block: a 4-byte count, then for each record the folder, the name
// and one byte of flags. Each text is a 2-byte length followed by its characters without a
// terminator. The record {".", "a.txt", 0} takes 3 + 7 + 1 = 11 bytes, so a block holding just
// that one is 15 bytes long. On damaged input it marks the test as failed and returns the records
// read so far.
std::vector<Record> FileRecords(const std::vector<uint8_t>& body) {
    std::vector<Record> records;
    if (body.size() < 4) {
        ADD_FAILURE() << "file block without its count";
        return records;
    }
    uint32_t count = GetU32(body.data());
    size_t at = 4;
    // Reads one text at the position at and moves past it. On a text that is cut off it returns
    // false and leaves at unchanged, so nothing is read beyond the body.
    auto text = [&](std::string& out) {
        if (at + 2 > body.size()) return false;
        uint16_t n = GetU16(&body[at]);
        if (at + 2 + n > body.size()) return false;
        out.assign((const char*)&body[at + 2], n);
        at += 2 + n;
        return true;
    };
    for (uint32_t i = 0; i < count; i++) {
        Record r;
        // The last condition makes sure the flags byte is still there after the two texts.
        if (!text(r.folder) || !text(r.name) || at >= body.size()) {
            ADD_FAILURE() << "record " << i << " is cut off";
            return records;
        }
        r.flags = body[at++];
        records.push_back(r);
    }
    // The count and the length of the body must agree: bytes left over mean the writer counted
    // fewer records than it wrote.
    EXPECT_EQ(at, body.size()) << "bytes after the last record";
    return records;
}

// The block that closes a log. An uninstaller without any log carries just this one, which is why
// Uninstaller() puts it behind the program.
std::vector<uint8_t> EndBlock() {
    std::vector<uint8_t> end;
    AppendBlock(end, ULOG_END, ULOG_END_FLAGS, {});
    return end;
}

std::string Lower(std::string s) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold for letters outside ASCII.
    std::transform(s.begin(), s.end(), s.begin(), [](char c) { return (char)tolower((unsigned char)c); });
    return s;
}

// Shared ground for the tests: a loaded package, an install folder with the uninstaller in its
// subfolder Sub, and clean registry keys. The members initialise in the order they are declared,
// and dir and uninstaller are built from the ones before them, so that order must stay.
struct FinishTest : testing::Test {
    LoadedPackage package;
    const std::string dir = package.target.path;  // the install folder
    const std::string uninstaller = dir + "\\Sub\\uninst.exe";
    const std::vector<uint8_t> program = Pattern(6000, 5);  // the uninstaller without its end block
    // Paths added here are deleted in TearDown, so a test should add a file before the first check
    // that could end the test early.
    std::vector<std::string> made;  // files outside dir

    void SetUp() override {
        CreateDirectoryA((dir + "\\Sub").c_str(), 0);
        // Also clears before the test, since a run that was broken off never reached its TearDown
        // and may have left keys behind.
        ClearRegistry();
    }
    void TearDown() override {
        ResetContext();
        for (const std::string& f : made) DeleteFileA(f.c_str());
        ClearRegistry();
    }
    static void ClearRegistry() {
        // Both hives are cleared because the tests also check that the hive not chosen has no
        // value.
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            DeleteTree(root, kUninstallKey);
            DeleteTree(root, kStoreKey);
            DeleteTree(root, kVolatileKey);
            DeleteTree(root, kVolatileUninstallKey);
        }
    }
    std::vector<uint8_t> Uninstaller() const {
        std::vector<uint8_t> bytes = program, end = EndBlock();
        bytes.insert(bytes.end(), end.begin(), end.end());
        return bytes;
    }
    // A silent package whose first entry is the uninstaller.
    PackageSpec Spec(std::vector<FileSpec> files, uint16_t flags = LBF_UNINSTALL_ENTRY) const {
        // The uninstaller goes in front of the given files, so a file at index i of the list
        // becomes entry i + 1 of the package. SetStatus, Entry and Status in the tests count that
        // way. The list is taken by value, so the caller's copy stays as it was.
        PackageSpec spec = PackageWith({});
        spec.languages[0] = DefaultLanguage(kProduct);
        spec.languages[0].flags = flags;
        FileSpec u = File("Sub\\uninst.exe", Uninstaller());
        u.kind = KIND_UNINSTALLER;
        files.insert(files.begin(), u);
        spec.languages[0].files = files;
        return spec;
    }
    // The state the install steps leave: the package loaded, the
    // uninstaller placed, the install folder chosen.
    void Load(const PackageSpec& spec) {
        package.Load(spec);
        StartInstallation();
    }
    // Puts back the state that FinishInstallation uses up, so a test can load the package once and
    // call this before each row. Rewriting the uninstaller also drops the log of the row before.
    // It resets installDir too, so a row that wants another folder must set it afterwards. It does
    // not touch previewMode or the language's fields.
    void StartInstallation() {
        WriteAll(uninstaller, Uninstaller());
        CopyString(gSetup.installDir, dir.c_str(), PATH_SIZE);
        CopyString(gSetup.uninstallerPath, uninstaller.c_str(), PATH_SIZE);
        // Compared without regard to case.
        CopyString(gSetup.uninstallerDir, Lower(dir + "\\Sub\\").c_str(), PATH_SIZE);
        gSetup.installRunning = true;
        gSetup.errorState = 0;
    }
    // The status is stored in the entry at FE_KIND, so setting it overwrites whatever that field
    // held since loading.
    void SetStatus(uint32_t index, uint16_t status) const { PutU16(package.Entry(index) + FE_KIND, status); }
    // The log starts right behind the 6000 bytes of the program, so reading begins at that offset
    // and the first block found is the first one of the log.
    std::vector<LogBlock> Blocks() const { return LogBlocks(ReadAll(uninstaller), program.size()); }
    std::string Quoted() const { return "\"" + uninstaller + "\""; }
};

// Each row is one package entry with the status the install steps would have left and the record
// expected for it. Files count when they are new, replaced, deferred or skipped. Those that could
// not be placed, were kept or have no status leave no record, nor does an entry with
// EF_NO_UNINSTALL. A folder is recorded without a status, under its own path and with an empty
// name.
TEST_F(FinishTest, LogRecordsWhatTheInstallationPlaced) {
    const char* any = "*";  // the folder depends on the target folder code
    struct Row {
        const char* path;
        bool folder;
        uint32_t flags, flags2, target;
        uint16_t status;
        const char* wantFolder;  // null: not recorded
        // The last row expects 15, all four low bits at once, because it combines a shared DLL,
        // registration, the fonts folder and IN_USE_FORBIDDEN.
        int wantFlags;
    };
    // Folders are recorded relative to the uninstaller's folder: Sub itself is "." and Sub\Data is
    // ".\Data". top.txt lies above Sub, so its record has the full path instead.
    const std::string top = dir;
    const Row rows[] = {
        {"Sub\\a.txt", false, 0, 0, 0, STATUS_NEW, ".", 0},
        {"Sub\\Data\\b.txt", false, 0, 0, 0, STATUS_REPLACED, ".\\Data", 0},
        {"top.txt", false, 0, 0, 0, STATUS_DEFERRED, top.c_str(), 0},
        {"Sub\\same.txt", false, 0, 0, 0, STATUS_SKIPPED, ".", 0},
        {"Sub\\failed.txt", false, 0, 0, 0, STATUS_CANNOT_PLACE, nullptr, 0},
        {"Sub\\kept.txt", false, 0, 0, 0, STATUS_KEPT, nullptr, 0},
        {"Sub\\untouched.txt", false, 0, 0, 0, STATUS_NONE, nullptr, 0},
        {"Sub\\stays.txt", false, EF_NO_UNINSTALL, 0, 0, STATUS_NEW, nullptr, 0},
        {"Sub\\Empty", true, 0, 0, 0, STATUS_NONE, ".\\Empty", 0},
        {"Sub\\Win95Only", true, (uint32_t)~OS_ALL, 0, 0, STATUS_NONE, nullptr, 0},
        {"Sub\\Kept folder", true, EF_NO_UNINSTALL, 0, 0, STATUS_NONE, nullptr, 0},
        {"Sub\\private.dll", false, EF_SHARED_DLL, 0, TARGET_INSTALL_DIR, STATUS_NEW, ".", 0},
        {"shared.dll", false, EF_SHARED_DLL, 0, TARGET_SYSTEM, STATUS_SKIPPED, any, ULF_SHARED},
        {"font.ttf", false, 0, 0, TARGET_FONTS, STATUS_NEW, any, ULF_FONT},
        {"Sub\\self.dll", false, EF_REGISTER, 0, 0, STATUS_REPLACED, ".", ULF_SELF_REGISTERED},
        {"Sub\\types.tlb", false, EF_REGISTER, EF2_TYPE_LIBRARY, 0, STATUS_REPLACED, ".", 0},
        {"Sub\\script.reg", false, EF_REGISTER, EF2_REGISTRY_SCRIPT, 0, STATUS_REPLACED, ".", 0},
        {"Sub\\locked.exe", false, 0, IN_USE_FORBIDDEN, 0, STATUS_NEW, ".", ULF_MUST_NOT_BE_IN_USE},
        {"Sub\\aside.exe", false, 0, IN_USE_RENAME_ASIDE, 0, STATUS_NEW, ".", 0},
        {"all.dll", false, EF_SHARED_DLL | EF_REGISTER, IN_USE_FORBIDDEN, TARGET_FONTS, STATUS_DEFERRED, any, 15},
    };
    std::vector<FileSpec> files;
    for (const Row& r : rows) {
        FileSpec f{r.path, r.folder ? Bytes{} : Pattern(10)};
        f.folder = r.folder;
        // ~OS_ALL in a row is only a marker for an entry meant for Windows 95 alone. Every other
        // row gets all the systems plus its own flags, as an entry without system bits would not
        // stand for a normal file.
        f.flags = r.flags == (uint32_t)~OS_ALL ? OS_WIN95 : (OS_ALL | r.flags);
        f.flags2 = r.flags2;
        f.targetFolder = r.target;
        files.push_back(f);
    }
    Load(Spec(files));
    std::vector<Record> want;
    for (uint32_t i = 0; i < std::size(rows); i++) {
        SetStatus(i + 1, rows[i].status);
        // For "Sub\a.txt" the last backslash is at 3 and the name starts at 4. For "top.txt" rfind
        // returns npos, and npos + 1 wraps to 0, which gives the whole path.
        std::string name = rows[i].folder ? "" : std::string(rows[i].path).substr(std::string(rows[i].path).rfind('\\') + 1);
        if (rows[i].wantFolder) want.push_back({rows[i].wantFolder, name, rows[i].wantFlags});
    }
    SetStatus(0, STATUS_NONE);  // the uninstaller itself, after placing

    FinishInstallation();
    EXPECT_EQ(gSetup.errorState, 0);
    EXPECT_FALSE(gSetup.installRunning);
    std::vector<LogBlock> blocks = Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].id, ULOG_FILES);
    EXPECT_EQ(blocks[0].flags, 0);
    std::vector<Record> got = FileRecords(blocks[0].body);
    // Stops here on a different count, since the loop below indexes both lists with the same i.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++) {
        // For the system and fonts folders the recorded path is accepted as it is, so only the
        // name and the flags are compared there.
        if (want[i].folder == any) want[i].folder = got[i].folder;
        EXPECT_EQ(got[i], want[i]) << "record " << i;
    }
    EXPECT_EQ(blocks[1].id, ULOG_END);
    EXPECT_EQ(blocks[1].flags, ULOG_END_FLAGS);
    EXPECT_TRUE(blocks[1].body.empty());
    std::vector<uint8_t> file = ReadAll(uninstaller);
    EXPECT_TRUE(std::equal(program.begin(), program.end(), file.begin())) << "the program itself changed";
}

// Each row gives one combination of flags, system and product, and the hive where the entry must
// appear. LBF_MACHINE_UNINSTALL_ENTRY only chooses the hive: without LBF_UNINSTALL_ENTRY nothing
// is written. On 9x the entry goes to the machine hive even without the machine flag.
TEST_F(FinishTest, UninstallEntryUnderTheRightRoot) {
    struct Row {
        const char* what;
        uint16_t flags;
        bool nt;
        HKEY root;             // null: no entry anywhere
        bool noUninstaller;
        const char* product;
    };
    const Row rows[] = {
        {"NT, per user", LBF_UNINSTALL_ENTRY, true, HKEY_CURRENT_USER, false, kProduct},
        {"NT, per machine", LBF_UNINSTALL_ENTRY | LBF_MACHINE_UNINSTALL_ENTRY, true, HKEY_LOCAL_MACHINE, false, kProduct},
        {"9x", LBF_UNINSTALL_ENTRY, false, HKEY_LOCAL_MACHINE, false, kProduct},
        {"not asked for", LBF_MACHINE_UNINSTALL_ENTRY, true, nullptr, false, kProduct},
        {"no uninstaller", LBF_UNINSTALL_ENTRY, true, nullptr, true, kProduct},
        {"no product name", LBF_UNINSTALL_ENTRY, true, nullptr, false, ""},
    };
    Load(Spec({}));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ClearRegistry();
        StartInstallation();
        gSetup.language->flags = r.flags;
        gSetup.language->productName = r.product;
        gSetup.isWindowsNT = r.nt;
        // An empty path means the installation has no uninstaller, which is no error. A path whose
        // file is missing is a different case and ends in error 16, as
        // OnlyACompleteInstallationIsRegistered checks.
        if (r.noUninstaller) gSetup.uninstallerPath[0] = 0;
        FinishInstallation();
        EXPECT_EQ(gSetup.errorState, 0);
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            // With a null root this is false for both hives, so the row demands that neither has
            // an entry.
            bool here = root == r.root;
            EXPECT_EQ(RegText(root, kUninstallKey, "DisplayName"), here ? kProduct : "<none>");
            EXPECT_EQ(RegText(root, kUninstallKey, "UninstallString"), here ? Quoted() : "<none>");
        }
    }
}

// A per-user entry takes over from a per-machine one of the same product. Just DisplayName and
// UninstallString are removed from the machine key; Publisher must survive, which shows that the
// key is not deleted as a whole.
TEST_F(FinishTest, PerUserEntryRemovesTheMachineEntrysValues) {
    HKEY k;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, 0, 0, 0, KEY_ALL_ACCESS, 0, &k, 0), ERROR_SUCCESS);
    for (const char* name : {"DisplayName", "UninstallString", "Publisher"})
        RegSetValueExA(k, name, 0, REG_SZ, (const BYTE*)"old", 4);
    RegCloseKey(k);
    Load(Spec({}));
    FinishInstallation();
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, kUninstallKey, "DisplayName"), "<none>");
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallString"), "<none>");
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, kUninstallKey, "Publisher"), "old");
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, kUninstallKey, "UninstallString"), Quoted());
}

// The machine hive refuses the keys (as for a user without rights there):
// the entry and the folder value go to the user's hive instead.
TEST_F(FinishTest, MachineKeysThatCannotBeMadeFallBackToTheUser) {
    // The volatile keys' parents must exist as lasting keys first: the
    // registry would create missing parents volatile too, and every later
    // test that stores a lasting key beside them would then fail.
    for (const char* parent : {"Software\\setupkit-tests", "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"}) {
        HKEY k;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, parent, 0, 0, 0, KEY_ALL_ACCESS, 0, &k, 0), ERROR_SUCCESS);
        RegCloseKey(k);
    }
    for (const char* key : {kVolatileKey, kVolatileUninstallKey}) {
        HKEY k;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, 0, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, 0, &k, 0),
                  ERROR_SUCCESS);
        RegCloseKey(k);
    }
    const std::string appKey = std::string(kVolatileKey) + "\\App";
    const std::string entryKey = std::string(kVolatileUninstallKey) + "\\Entry";
    // Checks the premise of the test: if the registry accepted this lasting key, the fallback
    // would never be reached and the checks below would prove nothing.
    HKEY probe;
    ASSERT_NE(RegCreateKeyExA(HKEY_LOCAL_MACHINE, appKey.c_str(), 0, 0, 0, KEY_ALL_ACCESS, 0, &probe, 0), ERROR_SUCCESS)
        << "the registry makes lasting keys under volatile ones";
    Load(Spec({}, LBF_UNINSTALL_ENTRY | LBF_MACHINE_UNINSTALL_ENTRY | LBF_STORE_DIR_REGISTRY));
    // The backslash in the product name makes the entry a subkey, "setupkit finish test
    // volatile\Entry", so it falls under the volatile key. The string must outlive
    // FinishInstallation because the language keeps only a pointer to its characters.
    const std::string product = std::string(kProduct) + " volatile\\Entry";
    gSetup.language->productName = product.c_str();
    gSetup.language->regRoot = ROOT_MACHINE_OR_USER;
    gSetup.language->regKey = appKey.c_str();
    // With ROOT_MACHINE_OR_USER the value holds two names divided by a backslash, the first for
    // the machine hive and the second for the user's. After the fallback only UserPath may exist
    // in the user's hive.
    gSetup.language->regValue = "MachinePath\\UserPath";
    FinishInstallation();
    EXPECT_EQ(gSetup.errorState, 0);
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, entryKey.c_str(), "DisplayName"), product);
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, entryKey.c_str(), "UninstallString"), Quoted());
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, appKey.c_str(), "UserPath"), dir);
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, appKey.c_str(), "MachinePath"), "<none>");
    // The next installation's lookup finds the folder there.
    LanguageView lookup = *gSetup.language;
    lookup.defaultDir = "C:\\Default";
    ResolveInstallFolder(&lookup);
    EXPECT_STRCASEEQ(gSetup.installDir, dir.c_str());
}

// Stores the folder, then runs the lookup that a later installation would do, so that writer and
// reader are held to the same rules for hive, value name and backslash. A folder is stored without
// its closing backslash, except for a drive root such as C:\, which would mean something else
// without it. An unknown root index falls back to the user's hive, and a null value name means the
// key's default value.
TEST_F(FinishTest, InstallFolderIsStoredWhereTheNextLookupReadsIt) {
    struct Row {
        const char* what;
        uint32_t root;
        const char* value;     // value name; null: the key's default value
        std::string folder;    // installDir at the end
        HKEY wantRoot;
        const char* wantName;
        std::string want;
    };
    const Row rows[] = {
        {"user hive", ROOT_CURRENT_USER, "Path", dir + "\\", HKEY_CURRENT_USER, "Path", dir},
        {"machine hive", ROOT_LOCAL_MACHINE, "Path", dir, HKEY_LOCAL_MACHINE, "Path", dir},
        {"machine first, two names", ROOT_MACHINE_OR_USER, "MachinePath\\UserPath", dir, HKEY_LOCAL_MACHINE,
         "MachinePath", dir},
        {"machine first, one name", ROOT_MACHINE_OR_USER, "Both", dir, HKEY_LOCAL_MACHINE, "Both", dir},
        {"unknown index", 9, "Path", dir, HKEY_CURRENT_USER, "Path", dir},
        {"default value", ROOT_CURRENT_USER, nullptr, dir, HKEY_CURRENT_USER, "", dir},
        {"drive root keeps its backslash", ROOT_CURRENT_USER, "Path", "C:\\", HKEY_CURRENT_USER, "Path", "C:\\"},
    };
    Load(Spec({}, LBF_STORE_DIR_REGISTRY));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ClearRegistry();
        StartInstallation();
        // Has to follow StartInstallation, which sets installDir to dir.
        CopyString(gSetup.installDir, r.folder.c_str(), PATH_SIZE);
        LanguageView* set = gSetup.language;
        set->regRoot = r.root;
        set->regKey = kStoreKey;
        set->regValue = r.value;
        FinishInstallation();
        ASSERT_EQ(gSetup.errorState, 0);
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            std::string got = RegText(root, kStoreKey, r.wantName);
            EXPECT_EQ(got, root == r.wantRoot ? r.want : "<none>");
        }
        std::string withBackslash = r.want.back() == '\\' ? r.want : r.want + "\\";
        EXPECT_EQ(gSetup.installDir, withBackslash) << "installDir ends with a backslash again";
        // Works on a copy so that the default folder set for the lookup does not reach the loaded
        // language. If the stored value were not found, C:\Default would come out instead of the
        // expected folder.
        LanguageView lookup = *set;
        lookup.defaultDir = "C:\\Default";
        ResolveInstallFolder(&lookup);
        EXPECT_STRCASEEQ(gSetup.installDir, r.want.c_str()) << "the lookup reads the stored folder";
    }
}

// The folder is written only when LBF_STORE_DIR_INI is set and the key has a name. The second row
// fills in all the INI fields but lacks the flag, the third has the flag but a null key.
TEST_F(FinishTest, InstallFolderIsStoredInTheIniFileWhenAllThreeAreNamed) {
    const std::string ini = TempFolder() + "setupkit-finish.ini";
    made.push_back(ini);
    struct Row { const char* what; uint16_t flags; const char* key; bool stored; };
    const Row rows[] = {
        {"stored", LBF_STORE_DIR_INI, "Folder", true},
        {"not asked for", LBF_STORE_DIR_REGISTRY, "Folder", false},
        {"no INI key", LBF_STORE_DIR_INI, nullptr, false},
    };
    Load(Spec({}));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        DeleteFileA(ini.c_str());
        StartInstallation();
        LanguageView* set = gSetup.language;
        set->flags = r.flags;
        // The variable must expand to the same folder that TempFolder() returns, since the test
        // reads the file back through the path in ini.
        set->iniFile = "#TempDir#\\setupkit-finish.ini";
        set->iniSection = "Paths";
        set->iniKey = r.key;
        FinishInstallation();
        char got[PATH_SIZE];
        GetPrivateProfileStringA("Paths", "Folder", "<none>", got, sizeof(got), ini.c_str());
        EXPECT_EQ(std::string(got), r.stored ? dir : "<none>");
        // There is nothing to look up in rows that store no folder.
        if (!r.stored) continue;
        LanguageView lookup = *set;
        lookup.defaultDir = "C:\\Default";
        ResolveInstallFolder(&lookup);
        EXPECT_STRCASEEQ(gSetup.installDir, dir.c_str());
    }
}

// The whole silent run: the install steps place the files and the
// uninstaller, the end writes what they placed into its log.
TEST_F(FinishTest, SilentInstallationLogsWhatItPlaced) {
    FileSpec empty = File("Sub\\Empty", {});
    empty.folder = true;
    package.Load(Spec({File("Sub\\a.txt", Pattern(10)), File("Sub\\Data\\b.txt", Pattern(20)), empty,
                       File("top.txt", Pattern(30))}));
    // Nothing is prepared by hand here: the run places the uninstaller from the package, sets the
    // statuses and calls the end itself. The records must come in the order of the package,
    // without one for the uninstaller.
    RunInstallWithoutScreen();
    ASSERT_EQ(gSetup.errorState, 0) << gSetup.errorDetail;
    EXPECT_FALSE(gSetup.installRunning);
    std::vector<LogBlock> blocks = Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].id, ULOG_FILES);
    EXPECT_EQ(FileRecords(blocks[0].body),
              (std::vector<Record>{{".", "a.txt", 0}, {".\\Data", "b.txt", 0}, {".\\Empty", "", 0}, {dir, "top.txt", 0}}));
    EXPECT_EQ(blocks[1].id, ULOG_END);
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, kUninstallKey, "UninstallString"), Quoted());
    EXPECT_EQ(std::string(gSetup.installDir), dir + "\\");
}

// A second installation into the same folder: a kept uninstaller gathers
// one set of blocks per installation behind a single end block, a replaced
// one starts again.
TEST_F(FinishTest, KeptUninstallerGathersOneLogPerInstallation) {
    // What the builder puts into the package: options, then the keys the
    // uninstaller removes.
    std::vector<uint8_t> keys, options(12), list = {1, 0, 0, 0, 0x02, 0, 0, 0x80};
    // Only the first four bytes of the options are set and the rest stay zero. The test just
    // checks that the body arrives in the log unchanged.
    PutU32(options.data(), 2);
    const std::string path = kUninstallKey;
    // The length of the path is two bytes, low byte first. The path has 72 characters, giving 72
    // and 0; one of 256 or more would need a real high byte in the next line.
    list.push_back((uint8_t)path.size());
    list.push_back(0);
    list.insert(list.end(), path.begin(), path.end());
    AppendBlock(keys, ULOG_UNINSTALL_OPTIONS, 0, options);
    AppendBlock(keys, ULOG_REGISTRY_KEYS, 0, list);
    const std::vector<Record> files = {{".", "a.txt", 0}, {dir, "b.txt", 0}};
    // The order matters: the replaced pass runs over the uninstaller that the kept pass left with
    // two sets of blocks, so finding a single set shows that its log was started again.
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "replaced");
        uint16_t flags = LBF_UNINSTALL_ENTRY;
        if (keep) flags |= LBF_KEEP_UNINSTALLER;
        PackageSpec spec = Spec({File("Sub\\a.txt", Pattern(10)), File("b.txt", Pattern(20))}, flags);
        spec.languages[0].rawBlocks.push_back(RawBlock{BLOCK_UNINSTALL_KEYS, keys});
        // The package is loaded anew for each run, because the end of an installation closes it.
        for (int run = 0; run < 2; run++) {
            package.Load(spec);
            RunInstallWithoutScreen();
            ASSERT_EQ(gSetup.errorState, 0) << gSetup.errorDetail;
        }
        std::vector<LogBlock> blocks = Blocks();
        const size_t sets = keep ? 2 : 1;
        // Each set has three blocks, files, options and keys, and one end block closes them all: 3
        // * 2 + 1 = 7 when kept, 3 * 1 + 1 = 4 when replaced. Set i therefore begins at block 3 *
        // i.
        ASSERT_EQ(blocks.size(), 3 * sets + 1);
        for (size_t i = 0; i < sets; i++) {
            EXPECT_EQ(blocks[3 * i].id, ULOG_FILES);
            EXPECT_EQ(FileRecords(blocks[3 * i].body), files);
            EXPECT_EQ(blocks[3 * i + 1].id, ULOG_UNINSTALL_OPTIONS);
            EXPECT_EQ(blocks[3 * i + 1].body, options);
            EXPECT_EQ(blocks[3 * i + 2].id, ULOG_REGISTRY_KEYS);
            EXPECT_EQ(blocks[3 * i + 2].body, list);
        }
        EXPECT_EQ(blocks.back().id, ULOG_END);
    }
}

// After a failure, a cancel, in preview, or when the uninstaller cannot
// take its log, the uninstaller, the registry and the INI files stay as
// they were.
TEST_F(FinishTest, OnlyACompleteInstallationIsRegistered) {
    // Inside this test the enum hides the fixture's method of the same name, so Uninstaller()
    // cannot be called here without qualifying it.
    enum Uninstaller { PLACED, MISSING, HELD_OPEN };
    struct Row { const char* what; int32_t errorState; bool running; int32_t preview; Uninstaller u; int32_t want; };
    const Row rows[] = {
        {"failed", 22, true, 0, PLACED, 22},
        {"cancelled", 0, false, 0, PLACED, 0},
        {"preview", 0, true, 1, PLACED, 0},
        {"uninstaller missing", 0, true, 0, MISSING, 16},
        {"uninstaller held open by another program", 0, true, 0, HELD_OPEN, 16},
    };
    Load(Spec({File("Sub\\a.txt", Pattern(10))}, LBF_UNINSTALL_ENTRY | LBF_STORE_DIR_REGISTRY));
    gSetup.language->regKey = kStoreKey;
    gSetup.language->regValue = "Path";
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        StartInstallation();
        // Read before the file is deleted or held open below, as it could not be read afterwards.
        const std::vector<uint8_t> placed = ReadAll(uninstaller);
        // Gives the log a file to record, so an unchanged uninstaller is not just the result of an
        // empty list.
        SetStatus(1, STATUS_NEW);
        gSetup.errorState = r.errorState;
        gSetup.installRunning = r.running;
        // Set in every row because StartInstallation leaves it alone; otherwise the preview row
        // would also switch the rows after it to preview.
        gSetup.previewMode = r.preview;
        HANDLE holder = INVALID_HANDLE_VALUE;
        if (r.u == MISSING) DeleteFileA(uninstaller.c_str());
        // A share mode of 0 refuses every other attempt to open the file while this handle is
        // open, so the log cannot be written.
        if (r.u == HELD_OPEN) holder = CreateFileA(uninstaller.c_str(), GENERIC_READ, 0, 0, OPEN_EXISTING, 0, 0);
        FinishInstallation();
        // The handle must be closed before ReadAll below, which the share mode would otherwise
        // block as well.
        if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
        // An earlier error is kept: 22 stays 22. Error 16 comes from the end itself when the
        // uninstaller cannot take its log, and errorDetail then names that file.
        EXPECT_EQ(gSetup.errorState, r.want);
        if (r.want == 16) {
            EXPECT_EQ(std::string(gSetup.errorDetail), uninstaller);
        }
        EXPECT_FALSE(gSetup.installRunning);
        if (r.u != MISSING) {
            EXPECT_EQ(ReadAll(uninstaller), placed);
        }
        // The registry is not cleared between rows, since no row may write to it. A value left by
        // one row would also show up in the rows after it.
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            EXPECT_EQ(RegText(root, kUninstallKey, "UninstallString"), "<none>");
            EXPECT_EQ(RegText(root, kStoreKey, "Path"), "<none>");
        }
    }
}

// A cancel during the installation: the kept files go, the package is
// closed, and the end that follows registers nothing.
TEST_F(FinishTest, AbortDiscardsKeptFilesAndEndsTheInstallation) {
    FileSpec system = File("setupkit-finish-kept.dll", Pattern(40));
    system.targetFolder = TARGET_SYSTEM;
    package.Load(Spec({system}));
    ASSERT_TRUE(PrepareInstallation());
    // Runs the steps to their end but does not finish, which leaves the system file kept in a
    // temporary file and the package open.
    while (InstallStep()) {
    }
    ASSERT_EQ(gSetup.errorState, 0) << gSetup.errorDetail;
    ASSERT_EQ(package.Status(1), STATUS_KEPT);
    // The entry holds the address of the path as a 32-bit number, so this works only where
    // pointers fit into 32 bits. The text is copied now because the abort clears that field.
    const std::string kept = (const char*)(uintptr_t)GetU32(package.Entry(1) + FE_KEPT_TEMP_PATH);
    made.push_back(kept);
    ResolveTargetPath(package.Entry(1), 0);
    // Copied because workPath is a buffer in gSetup that other calls can overwrite.
    const std::string target = gSetup.workPath;
    made.push_back(target);
    ASSERT_TRUE(Exists(kept));
    ASSERT_NE(gSetup.volumeHandle, INVALID_HANDLE_VALUE);
    // Taken after the steps and before the abort, so the comparison at the end shows that neither
    // the abort nor the end wrote a log.
    const std::vector<uint8_t> placed = ReadAll(uninstaller);

    AbortInstallation();
    EXPECT_FALSE(Exists(kept));
    EXPECT_EQ(GetU32(package.Entry(1) + FE_KEPT_TEMP_PATH), 0u);
    EXPECT_EQ(gSetup.volumeHandle, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(gSetup.installRunning);
    // The end is still called after an abort. With installRunning already false it must not move
    // the kept file to its target or register anything.
    FinishInstallation();
    EXPECT_FALSE(Exists(target));
    EXPECT_EQ(ReadAll(uninstaller), placed);
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, kUninstallKey, "UninstallString"), "<none>");
}

TEST_F(FinishTest, FinishClosesThePackage) {
    package.Load(Spec({File("Sub\\a.txt", Pattern(10))}));
    // The steps are called one by one because RunInstallWithoutScreen also runs the end, and the
    // open handle could then not be seen before it closes.
    ASSERT_TRUE(PrepareInstallation());
    while (InstallStep()) {
    }
    ASSERT_NE(gSetup.volumeHandle, INVALID_HANDLE_VALUE);
    FinishInstallation();
    EXPECT_EQ(gSetup.volumeHandle, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(gSetup.installRunning);
}

}  // namespace
