// The INI, registry and file-edit entries of a language set: every kind of
// value and place, the rules for existing values, and when they are applied.
#include <gtest/gtest.h>
#include "app/context.h"
#include "app/memory.h"
#include "format/entries.h"
#include "package/loader.h"
#include "package/messages.h"
#include "system/entries.h"
#include "system/finish.h"
#include "system/path_variables.h"
#include "tests/unit/install_fixture.h"
#include <optional>
#include <string>

using namespace setupkit;

namespace {

const char kKey[] = "Software\\setupkit-tests\\entries";
// HKLM's probe key lives below this one.
const char kProbeParent[] = "Software\\Quillmark";

// REG_NONE as type means that the key or the value is missing, while an empty value has its real
// type and no bytes.
struct Value {
    DWORD type = REG_NONE;  // REG_NONE: no such value
    std::vector<uint8_t> bytes;
    std::string Text() const { return std::string(bytes.begin(), bytes.end()); }
};

Value ReadValue(HKEY root, const std::string& key, const char* name) {
    Value v;
    HKEY k;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return v;
    DWORD size = 0, type = 0;
    if (RegQueryValueExA(k, name, 0, &type, 0, &size) == ERROR_SUCCESS) {
        v.bytes.resize(size);
        RegQueryValueExA(k, name, 0, &type, v.bytes.data(), &size);
        v.type = type;
    }
    RegCloseKey(k);
    return v;
}

// Creates missing keys on the way, so one call can set up a deep branch. A failed ASSERT only
// leaves this function; the calling test goes on.
void SetValue(HKEY root, const std::string& key, const char* name, DWORD type, const std::vector<uint8_t>& bytes) {
    HKEY k;
    ASSERT_EQ(RegCreateKeyExA(root, key.c_str(), 0, 0, 0, KEY_ALL_ACCESS, 0, &k, 0), ERROR_SUCCESS);
    RegSetValueExA(k, name, 0, type, bytes.data(), (DWORD)bytes.size());
    RegCloseKey(k);
}

// Text values are stored with their ending zero, which counts in the bytes read back: "old" takes
// four.
std::vector<uint8_t> Text(const std::string& s, bool nul = true) {
    std::vector<uint8_t> b(s.begin(), s.end());
    if (nul) b.push_back(0);
    return b;
}
// The registry holds a REG_DWORD low byte first: 42 is 2A 00 00 00.
std::vector<uint8_t> Dword(uint32_t v) { return {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)}; }

bool KeyExists(HKEY root, const std::string& key) {
    HKEY k;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
}

std::string IniText(const std::string& file, const char* section, const char* key) {
    char buf[512];
    GetPrivateProfileStringA(section, key, "<none>", buf, sizeof(buf), file.c_str());
    return buf;
}

std::string FileText(const std::string& path) {
    std::vector<uint8_t> b = ReadAll(path);
    return std::string(b.begin(), b.end());
}
void WriteText(const std::string& path, const std::string& text) { WriteAll(path, std::vector<uint8_t>(text.begin(), text.end())); }

// Entries as their records hold them: {root, key, name, data, flags} and
// {file, text, offset, pattern, flags}.
using Reg = RegistryEntrySpec;
using Edit = FileEditSpec;

// The tests load entries with one of the Load functions, call an Apply function and read the
// registry or the files back. dir is copied from the package's target folder, so package must be
// declared before it.
struct EntriesTest : testing::Test {
    LoadedPackage package;
    const std::string dir = package.target.path;

    // Also cleared beforehand, because a run that was broken off never reached TearDown.
    void SetUp() override { Clear(); }
    void TearDown() override {
        ResetContext();
        Clear();
    }
    static void Clear() {
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT}) RegDeleteTreeA(root, kKey);
        RegDeleteKeyA(HKEY_CLASSES_ROOT, kKey);
    }
    // Loads a package whose set has the given files and entries, with the
    // install folder as FinishInstallation leaves it for the entries:
    // without its backslash.
    void Load(const LanguageSpec& set) {
        // Only the files and the three entry lists of the set are used; whatever else a caller
        // fills in is not carried over.
        PackageSpec spec = PackageWith(set.files);
        spec.languages[0].iniEntries = set.iniEntries;
        spec.languages[0].registryEntries = set.registryEntries;
        spec.languages[0].fileEdits = set.fileEdits;
        package.Load(spec);
        // #InstallDir# expands from here. With the backslash left on, "#InstallDir#\bin" would
        // hold two in a row.
        CopyString(gSetup.installDir, dir.c_str(), PATH_SIZE);
    }
    void LoadRegistry(const std::vector<RegistryEntrySpec>& entries) {
        LanguageSpec l;
        l.registryEntries = entries;
        Load(l);
    }
    void LoadEdits(const std::vector<FileEditSpec>& edits) {
        LanguageSpec l;
        l.fileEdits = edits;
        Load(l);
    }
};

// Numbers are read as far as they go: "+7 days" is 7, "abc" is 0, and 4294967297, which is 2^32 +
// 1, wraps to 1. After ":hex:" in either case, commas and blanks separate bytes of up to two
// digits, empty places are skipped, and a bad digit ends its byte: "1g" gives 01 and "zz" gives
// 00.
TEST_F(EntriesTest, RegistryValuesOfEveryType) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    // #Date# expands to year, month and day as one number of eight digits. The factors leave two
    // digits each for month and day: month 3 and day 5 end it in 0305.
    uint32_t today = now.wYear * 10000u + now.wMonth * 100u + now.wDay;
    struct Row {
        const char* name;
        const char* data;
        uint8_t flags;
        DWORD type;
        std::vector<uint8_t> bytes;
    };
    const Row rows[] = {
        {"Text", "plain", 0, REG_SZ, Text("plain")},
        {"Folder", "#InstallDir#\\bin", 0, REG_SZ, Text(dir + "\\bin")},
        {"Empty", "", 0, REG_SZ, Text("")},
        {"", "the default value", 0, REG_SZ, Text("the default value")},
        {"Number", "42", REGF_NUMBER, REG_DWORD, Dword(42)},
        {"Negative", " \t-1", REGF_NUMBER, REG_DWORD, Dword(0xFFFFFFFF)},
        {"Signed", "+7 days", REGF_NUMBER, REG_DWORD, Dword(7)},
        {"NotANumber", "abc", REGF_NUMBER, REG_DWORD, Dword(0)},
        {"Wraps", "4294967297", REGF_NUMBER, REG_DWORD, Dword(1)},
        {"Date", "#Date#", REGF_NUMBER, REG_DWORD, Dword(today)},
        {"Bytes", ":hex:01,ff,2A", 0, REG_BINARY, {0x01, 0xFF, 0x2A}},
        {"Digits", ":HEX:1,2", 0, REG_BINARY, {0x01, 0x02}},
        {"Pairs", ":hex:0102", 0, REG_BINARY, {0x01, 0x02}},
        {"Spaced", ":hex:0a , 0b,,0c ", 0, REG_BINARY, {0x0A, 0x0B, 0x0C}},
        {"BadLow", ":hex:1g,3", 0, REG_BINARY, {0x01, 0x03}},
        {"BadHigh", ":hex:zz", 0, REG_BINARY, {0x00}},
        {"NoBytes", ":hex:", 0, REG_BINARY, {}},
    };
    std::vector<RegistryEntrySpec> entries;
    for (const Row& r : rows) entries.push_back(Reg{ROOT_CURRENT_USER, kKey, r.name, r.data, r.flags});
    LoadRegistry(entries);
    // All entries are applied in one go before the first value is read, so an entry must also
    // leave its neighbours' values alone.
    ApplyRegistryEntries();
    for (const Row& r : rows) {
        Value v = ReadValue(HKEY_CURRENT_USER, kKey, r.name);
        EXPECT_EQ(v.type, r.type) << r.name;
        EXPECT_EQ(v.bytes, r.bytes) << r.name;
    }
}

// An index outside the known roots means HKEY_CURRENT_USER. The row with 9 tests this: its entry
// is built with ROOT_USERS and the loaded record is then overwritten. That row must stay first,
// since the change goes to the first record.
TEST_F(EntriesTest, RootIndexesPickTheirHive) {
    struct Row {
        uint32_t index;
        HKEY root;
    } rows[] = {{9, HKEY_CURRENT_USER}, {ROOT_CLASSES, HKEY_CLASSES_ROOT}, {ROOT_CURRENT_USER, HKEY_CURRENT_USER},
                {ROOT_LOCAL_MACHINE, HKEY_LOCAL_MACHINE}, {ROOT_MACHINE_OR_USER, HKEY_LOCAL_MACHINE}};
    std::vector<RegistryEntrySpec> entries;
    for (const Row& r : rows)
        entries.push_back(Reg{r.index == 9 ? (uint32_t)ROOT_USERS : r.index, kKey, "Root" + std::to_string(r.index), "x"});
    LoadRegistry(entries);
    // The builder writes no index above 4; the loaded record gets one.
    PutU32(gSetup.registryEntries[0] + ENTRY_FIRST_RECORD + RE_ROOT, 9);
    ApplyRegistryEntries();
    for (const Row& r : rows) {
        std::string name = "Root" + std::to_string(r.index);
        EXPECT_EQ(ReadValue(r.root, kKey, name.c_str()).bytes, Text("x")) << r.index;
    }
    // The value must not have gone to HKEY_USERS, the root the entry was built with.
    EXPECT_EQ(ReadValue(HKEY_USERS, kKey, "Root9").type, (DWORD)REG_NONE);
}

// A user who cannot write to HKEY_LOCAL_MACHINE is played by a volatile
// parent of the probe key: the registry makes no lasting key below it.
TEST_F(EntriesTest, MachineOrUserRootFallsBackToTheUserWithoutRightsOnTheMachine) {
    // A key that exists already would be opened as it is, with REG_OPTION_VOLATILE ignored, so
    // leftovers must go first.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kProbeParent);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kProbeParent);
    HKEY k;
    // Windows refuses to make a lasting key below a volatile one whatever rights the account has,
    // so the probe fails here even for an administrator.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kProbeParent, 0, 0, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, 0, &k, 0),
              ERROR_SUCCESS);
    RegCloseKey(k);
    LoadRegistry({Reg{ROOT_MACHINE_OR_USER, kKey, "Either", "#InstallDir#"},
                  Reg{ROOT_MACHINE_OR_USER, std::string(kKey) + "\\Sub", "", "x"},
                  Reg{ROOT_MACHINE_OR_USER, kKey, "Number", "5", REGF_NUMBER}});
    ApplyRegistryEntries();
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kProbeParent);
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kKey, "Either").bytes, Text(dir));
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, std::string(kKey) + "\\Sub", "").bytes, Text("x"));
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kKey, "Number").bytes, Dword(5));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kKey));
}

// REGF_KEEP_EXISTING protects a value whatever its length or type, even a text where the entry
// holds a number. An empty text and a zero number count as not set and get the new value.
TEST_F(EntriesTest, KeepExistingKeepsEveryValueThatIsThere) {
    const std::string longText(300, 'L');
    struct Row {
        const char* name;
        DWORD existingType;  // REG_NONE: no value there
        std::vector<uint8_t> existing;
        uint8_t flags;
        bool kept;
    };
    const Row rows[] = {
        {"LongText", REG_SZ, Text(longText), REGF_KEEP_EXISTING, true},
        {"ShortText", REG_SZ, Text("old"), REGF_KEEP_EXISTING, true},
        {"NineteenChars", REG_SZ, Text(std::string(19, 'n')), REGF_KEEP_EXISTING, true},
        {"TwentyChars", REG_SZ, Text(std::string(20, 't')), REGF_KEEP_EXISTING, true},
        {"EmptyText", REG_SZ, Text(""), REGF_KEEP_EXISTING, false},
        {"Missing", REG_NONE, {}, REGF_KEEP_EXISTING, false},
        {"NumberZero", REG_DWORD, Dword(0), REGF_KEEP_EXISTING | REGF_NUMBER, false},
        {"NumberSet", REG_DWORD, Dword(7), REGF_KEEP_EXISTING | REGF_NUMBER, true},
        {"NumberOverLongText", REG_SZ, Text(longText), REGF_KEEP_EXISTING | REGF_NUMBER, true},
        {"LongBinary", REG_BINARY, std::vector<uint8_t>(64, 0xAB), REGF_KEEP_EXISTING, true},
        {"Overwritten", REG_SZ, Text(longText), 0, false},
    };
    std::vector<RegistryEntrySpec> entries;
    for (const Row& r : rows) {
        if (r.existingType != REG_NONE) SetValue(HKEY_CURRENT_USER, kKey, r.name, r.existingType, r.existing);
        // "99" and "new" differ from every existing value above, so a kept value cannot be
        // mistaken for a written one.
        entries.push_back(Reg{ROOT_CURRENT_USER, kKey, r.name, (r.flags & REGF_NUMBER) ? "99" : "new", r.flags});
    }
    // A key that does not exist yet gets its value.
    entries.push_back(Reg{ROOT_CURRENT_USER, std::string(kKey) + "\\New", "Value", "new", REGF_KEEP_EXISTING});
    LoadRegistry(entries);
    ApplyRegistryEntries();
    for (const Row& r : rows) {
        Value v = ReadValue(HKEY_CURRENT_USER, kKey, r.name);
        if (r.kept) {
            EXPECT_EQ(v.type, r.existingType) << r.name;
            EXPECT_EQ(v.bytes, r.existing) << r.name;
        } else {
            EXPECT_EQ(v.bytes, (r.flags & REGF_NUMBER) ? Dword(99) : Text("new")) << r.name;
        }
    }
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, std::string(kKey) + "\\New", "Value").bytes, Text("new"));
}

// With a name, REGF_DELETE removes that value; with an empty name it removes the key and all below
// it. Targets that do not exist are passed over, and the last entry shows that those behind them
// are still applied.
TEST_F(EntriesTest, DeletionsRemoveAValueOrAWholeTree) {
    const std::string tree = std::string(kKey) + "\\Tree";
    SetValue(HKEY_CURRENT_USER, kKey, "Gone", REG_SZ, Text("a"));
    SetValue(HKEY_CURRENT_USER, kKey, "Stays", REG_SZ, Text("b"));
    SetValue(HKEY_CURRENT_USER, tree, "Top", REG_SZ, Text("c"));
    // RegDeleteKey on Windows cannot remove a key that has subkeys, so this branch makes sure that
    // the deletion goes down all levels.
    SetValue(HKEY_CURRENT_USER, tree + "\\One\\Deeper\\Deepest", "V", REG_DWORD, Dword(1));
    SetValue(HKEY_CURRENT_USER, tree + "\\Two", "", REG_SZ, Text("d"));
    LoadRegistry({
        Reg{ROOT_CURRENT_USER, kKey, "Gone", "", REGF_DELETE},
        Reg{ROOT_CURRENT_USER, kKey, "NeverThere", "", REGF_DELETE},
        Reg{ROOT_CURRENT_USER, std::string(kKey) + "\\NoSuchKey", "Value", "", REGF_DELETE},
        Reg{ROOT_CURRENT_USER, std::string(kKey) + "\\NoSuchTree", "", "", REGF_DELETE},
        Reg{ROOT_CURRENT_USER, tree, "", "", REGF_DELETE},
        Reg{ROOT_CURRENT_USER, "", "", "", REGF_DELETE},  // no key: nothing to delete
        Reg{ROOT_CURRENT_USER, kKey, "After", "still applied"},
    });
    ApplyRegistryEntries();
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kKey, "Gone").type, (DWORD)REG_NONE);
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kKey, "Stays").bytes, Text("b"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, tree));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, std::string(kKey) + "\\NoSuchKey"));
    // An entry without a key names the root itself. Had it been carried out, all of the user's
    // settings would be gone, "Software" included.
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software"));
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kKey, "After").bytes, Text("still applied"));
}

// An empty or null key would mean the whole root, so it gets an error of its own, distinct from
// that of a missing key.
TEST(DeleteKeyTree, RefusesAnEmptyKeyAndReportsAMissingOne) {
    EXPECT_EQ(DeleteKeyTree(HKEY_CURRENT_USER, ""), ERROR_BADKEY);
    EXPECT_EQ(DeleteKeyTree(HKEY_CURRENT_USER, nullptr), ERROR_BADKEY);
    EXPECT_EQ(DeleteKeyTree(HKEY_CURRENT_USER, "Software\\setupkit-tests\\no such key"), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software"));
}

// A file named in the package's list is found in the install folder whatever the case of its
// letters; a path with variables is expanded and used as it is. INIF_KEEP_EXISTING keeps a value
// that has text and writes one that is empty or missing.
TEST_F(EntriesTest, IniEntriesWriteIntoFilesOfTheListAndFullPaths) {
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    const std::string windowsIni = std::string(windows) + "\\setupkit-entries-test.ini";
    // A file left by an earlier run would already hold the expected value.
    DeleteFileA(windowsIni.c_str());
    const std::string installed = dir + "\\conf\\App.ini";
    CreateDirectoryA((dir + "\\conf").c_str(), 0);
    WriteText(installed, "[Main]\r\nKept=old value that is longer than twenty characters\r\nEmpty=\r\nShort=x\r\n");
    LanguageSpec l;
    l.files = {File("conf\\app.ini", {})};
    auto ini = [](const std::string& file, const std::string& key, const std::string& value, uint8_t flags = 0) {
        IniEntrySpec e;
        e.file = file;
        e.section = "Main";
        e.key = key;
        e.value = value;
        e.flags = flags;
        return e;
    };
    l.iniEntries = {
        ini("CONF\\APP.INI", "Kept", "new", INIF_KEEP_EXISTING),
        ini("conf\\app.ini", "Short", "new", INIF_KEEP_EXISTING),
        ini("conf\\app.ini", "Empty", "written", INIF_KEEP_EXISTING),
        ini("conf\\app.ini", "Missing", "written", INIF_KEEP_EXISTING),
        ini("conf\\app.ini", "Folder", "#InstallDir#\\data"),
        ini("#Windows#\\setupkit-entries-test.ini", "Where", "windows"),
        ini("#Nothing#", "Lost", "nowhere"),  // expands to no path at all
    };
    Load(l);
    ApplyIniEntries();
    EXPECT_EQ(IniText(installed, "Main", "Kept"), "old value that is longer than twenty characters");
    EXPECT_EQ(IniText(installed, "Main", "Short"), "x");
    EXPECT_EQ(IniText(installed, "Main", "Empty"), "written");
    EXPECT_EQ(IniText(installed, "Main", "Missing"), "written");
    EXPECT_EQ(IniText(installed, "Main", "Folder"), dir + "\\data");
    EXPECT_EQ(IniText(windowsIni, "Main", "Where"), "windows");
    // win.ini is where Windows keeps profile entries that name no file of their own. The entry
    // whose file expands to nothing must be skipped and not end up there.
    EXPECT_EQ(IniText(std::string(windows) + "\\win.ini", "Main", "Lost"), "<none>");
    DeleteFileA(windowsIni.c_str());
}

// Text overwrites what lies at its place and inserts nothing: "xyz" at offset 3 of "0123" replaces
// the 3 and adds two bytes. With a pattern it goes directly behind the first match, so
// "key=1;key=2;" changes in one place. Appending is the one kind that creates a missing file, and
// a text that expands to nothing changes nothing.
TEST_F(EntriesTest, FileEditsAtAnOffsetAfterAPatternAndAtTheEnd) {
    using MaybeText = std::optional<std::string>;  // none: no file
    struct Row {
        const char* name;
        MaybeText before;
        FileEditSpec edit;
        MaybeText after;
    };
    // With EDITF_NEW_LINE a CR LF goes before the text unless the file already ends in CR LF or LF
    // CR. A lone LF does not count as a line end and gets a CR LF after it; a file of one byte
    // gets none.
    const uint8_t append = EDITF_APPEND, line = EDITF_APPEND | EDITF_NEW_LINE;
    const Row rows[] = {
        {"offset.txt", "0123456789", Edit{"", "ab", 2, "", 0}, "01ab456789"},
        {"past-end.txt", "0123", Edit{"", "xyz", 3, "", 0}, "012xyz"},
        {"twice.txt", "key=1;key=2;", Edit{"", "X", EDIT_NO_OFFSET, "key=", 0}, "key=X;key=2;"},
        {"grows.txt", "abc=", Edit{"", "long text", EDIT_NO_OFFSET, "=", 0}, "abc=long text"},
        {"folder.txt", "dir=", Edit{"", "#InstallDir#", EDIT_NO_OFFSET, "dir=", 0}, "dir=" + dir},
        {"not-found.txt", "abc", Edit{"", "X", EDIT_NO_OFFSET, "zz", 0}, "abc"},
        {"longer-pattern.txt", "ab", Edit{"", "X", EDIT_NO_OFFSET, "abc", 0}, "ab"},
        {"no-place.txt", "abc", Edit{"", "X", EDIT_NO_OFFSET, "", 0}, "abc"},
        {"append.txt", "last", Edit{"", "+more", EDIT_NO_OFFSET, "", append}, "last+more"},
        {"line.txt", "last", Edit{"", "next", EDIT_NO_OFFSET, "", line}, "last\r\nnext"},
        {"crlf.txt", "last\r\n", Edit{"", "next", EDIT_NO_OFFSET, "", line}, "last\r\nnext"},
        {"lfcr.txt", "last\n\r", Edit{"", "next", EDIT_NO_OFFSET, "", line}, "last\n\rnext"},
        {"lf.txt", "last\n", Edit{"", "next", EDIT_NO_OFFSET, "", line}, "last\n\r\nnext"},
        {"one-byte.txt", "x", Edit{"", "next", EDIT_NO_OFFSET, "", line}, "xnext"},
        {"missing.txt", {}, Edit{"", "alone", EDIT_NO_OFFSET, "", line}, "alone"},
        {"missing-plain.txt", {}, Edit{"", "alone", 0, "", 0}, {}},
        {"nothing.txt", "same", Edit{"", "#Nothing#", 0, "", 0}, "same"},
        {"nothing-missing.txt", {}, Edit{"", "#NoSuchVariable#", EDIT_NO_OFFSET, "", line}, {}},
    };
    std::vector<FileEditSpec> edits;
    for (const Row& r : rows) {
        if (r.before) WriteText(dir + "\\" + r.name, *r.before);
        edits.push_back(r.edit);
        // The rows leave the file empty; it is made from the row's name here, so each edit has a
        // file of its own.
        edits.back().file = "#InstallDir#\\" + std::string(r.name);
    }
    LoadEdits(edits);
    ApplyFileEdits();
    for (const Row& r : rows) {
        std::string path = dir + "\\" + r.name;
        if (r.after) EXPECT_EQ(FileText(path), *r.after) << r.name;
        else EXPECT_FALSE(Exists(path)) << r.name;
    }
}

// The search reads the file in a 32 KB window that moves by 16 KB: a
// pattern is found wherever it lies, also across the window's steps.
TEST_F(EntriesTest, PatternsAreFoundAnywhereInLargeFiles) {
    const size_t size = 100000;
    // The mark is six bytes long. At 16380 it lies across the first step at 16384, at 16384 it
    // starts on it, at 65530 it ends right at 65536, and size - 6 puts it at the very end of the
    // file.
    const size_t places[] = {0, 16380, 16384, 32760, 40000, 65530, size - 6};
    std::vector<FileEditSpec> edits;
    for (size_t at : places) {
        std::string body(size, '.');
        body.replace(at, 6, "<mark>");
        std::string name = "big" + std::to_string(at) + ".txt";
        WriteText(dir + "\\" + name, body);
        edits.push_back(Edit{"#InstallDir#\\" + name, "!", EDIT_NO_OFFSET, "<mark>", 0});
    }
    LoadEdits(edits);
    ApplyFileEdits();
    for (size_t at : places) {
        std::string want(size, '.');
        want.replace(at, 6, "<mark>");
        // The "!" replaces the dot behind the mark. Behind the last mark, which ends at byte
        // 100000, there is none, so that file grows by one.
        if (at + 6 < size) want[at + 6] = '!';
        else want += "!";
        EXPECT_EQ(FileText(dir + "\\big" + std::to_string(at) + ".txt"), want) << at;
    }
}

// What FinishInstallation applies: after a successful installation only.
struct FinishEntriesTest : EntriesTest {
    // Sets up one entry of each kind and the state of an installation that ran without an error;
    // the tests then change one thing in it. errorState is set back here, so a failed case does
    // not carry over to the next.
    void LoadAll() {
        LanguageSpec l;
        l.registryEntries = {Reg{ROOT_CURRENT_USER, kKey, "Folder", "#InstallDir#"}};
        IniEntrySpec ini;
        ini.file = "#InstallDir#\\app.ini";
        ini.section = "Main";
        ini.key = "Folder";
        ini.value = "#InstallDir#";
        l.iniEntries = {ini};
        l.fileEdits = {Edit{"#InstallDir#\\edit.txt", "#InstallDir#", EDIT_NO_OFFSET, "", EDITF_APPEND}};
        Load(l);
        // FinishInstallation has to take this backslash off before the entries expand
        // #InstallDir#: the tests expect the folder without it.
        AddTrailingBackslash(gSetup.installDir);  // as the wizard leaves it
        gSetup.uninstallerPath[0] = 0;
        gSetup.installRunning = true;
        gSetup.errorState = 0;
        gSetup.previewScreen = 0;  // no screen to move to
    }
    bool AnythingApplied() const {
        return ReadValue(HKEY_CURRENT_USER, kKey, "Folder").type != REG_NONE || Exists(dir + "\\app.ini") ||
               Exists(dir + "\\edit.txt");
    }
};

TEST_F(FinishEntriesTest, AppliedAfterASuccessfulInstallation) {
    LoadAll();
    FinishInstallation();
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kKey, "Folder").bytes, Text(dir));
    EXPECT_EQ(IniText(dir + "\\app.ini", "Main", "Folder"), dir);
    EXPECT_EQ(FileText(dir + "\\edit.txt"), dir);
}

TEST_F(FinishEntriesTest, NothingAppliedAfterACancelAFailureOrInPreview) {
    struct Case {
        const char* what;
        void (*prepare)();
    } cases[] = {
        {"cancelled", [] { AbortInstallation(); }},
        {"failed", [] { gSetup.errorState = 19; }},
        {"preview", [] { gSetup.previewMode = 1; }},
    };
    // Nothing is cleared between the cases, so a trace left by one makes the later ones fail as
    // well; the first name reported is the one to look at.
    for (const Case& c : cases) {
        LoadAll();
        // Must come after LoadAll, which sets errorState to 0 and marks the installation as
        // running.
        c.prepare();
        FinishInstallation();
        EXPECT_FALSE(AnythingApplied()) << c.what;
    }
    // The apply functions themselves change nothing in preview mode.
    LoadAll();
    // Called directly, without FinishInstallation in front, the three functions have to check the
    // preview mode themselves.
    gSetup.previewMode = 1;
    ApplyIniEntries();
    ApplyRegistryEntries();
    ApplyFileEdits();
    EXPECT_FALSE(AnythingApplied());
}

// SwitchLanguage decides whose entries are applied. Applying another set does not take back the
// one before: "Only" stays after the return to set 0, while "Set" is overwritten because both sets
// write it.
TEST_F(EntriesTest, EachLanguageSetAppliesItsOwnEntries) {
    PackageSpec spec = TwoSetPackage();
    spec.languages[0].registryEntries = {Reg{ROOT_CURRENT_USER, kKey, "Set", "first"}};
    spec.languages[1].registryEntries = {Reg{ROOT_CURRENT_USER, kKey, "Set", "second"},
                                         Reg{ROOT_CURRENT_USER, kKey, "Only", "second"}};
    package.Load(spec);
    EXPECT_NE(gSetup.registryEntries[1], nullptr);
    SwitchLanguage(1);
    ApplyRegistryEntries();
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kKey, "Set").bytes, Text("second"));
    SwitchLanguage(0);
    ApplyRegistryEntries();
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kKey, "Set").bytes, Text("first"));
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kKey, "Only").bytes, Text("second"));
}

// Damaged entry blocks are refused with the package, before anything of
// them can be applied: counts and texts that run past the block.
TEST(EntryBlocks, DamagedBlocksRefuseThePackage) {
    auto scrambled = [](uint16_t id, std::vector<uint8_t> body) {
        ScrambleEntryBlock(id, body.data(), (uint32_t)body.size());
        return body;
    };
    struct Case {
        const char* what;
        uint16_t id;
        std::vector<uint8_t> body;  // descrambled
    };
    // The count 1 in two bytes, low byte first, one more byte, then four texts with their ending
    // zeros. Cutting one byte takes the zero off the last text.
    const std::vector<uint8_t> okIni = {1, 0, 0, 'f', 0, 's', 0, 'k', 0, 'v', 0};
    const std::vector<uint8_t> okReg = {1, 0, 1, 0, 0, 0, 0, 'k', 0, 'n', 0, 'd', 0};
    // The pattern "ab" closes the block without an ending zero; only its length, the 2 behind the
    // four FF bytes, says where it ends. One byte cut off therefore leaves the length pointing
    // past the block.
    const std::vector<uint8_t> okEdit = {1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 0, 0, 0, 0, 0, 'f', 0, 't', 0, 'a', 'b'};
    auto cut = [](std::vector<uint8_t> b, size_t n) {
        b.resize(b.size() - n);
        return b;
    };
    // Changes only the count, so there are no bytes from which a second record could be read.
    auto counted = [](std::vector<uint8_t> b, uint16_t n) {
        PutU16(b.data(), n);
        return b;
    };
    const Case cases[] = {
        {"ini: no count", BLOCK_INI_ENTRIES, {7}},
        {"ini: count past the records", BLOCK_INI_ENTRIES, counted(okIni, 2)},
        {"ini: last text runs past", BLOCK_INI_ENTRIES, cut(okIni, 1)},
        {"ini: record missing", BLOCK_INI_ENTRIES, {1, 0}},
        {"registry: no count", BLOCK_REGISTRY_ENTRIES, {1}},
        {"registry: fixed part cut", BLOCK_REGISTRY_ENTRIES, {1, 0, 1, 0, 0}},
        {"registry: count past the records", BLOCK_REGISTRY_ENTRIES, counted(okReg, 0xFFFF)},
        {"registry: data runs past", BLOCK_REGISTRY_ENTRIES, cut(okReg, 1)},
        {"edit: pattern runs past", BLOCK_FILE_EDITS, cut(okEdit, 1)},
        {"edit: pattern length huge", BLOCK_FILE_EDITS, [&] {
             std::vector<uint8_t> b = okEdit;
             // A check that adds this length to a 32-bit position would wrap round to one less
             // than the position and let the block pass.
             PutU32(&b[2 + XE_PATTERN_LENGTH], 0xFFFFFFFF);
             return b;
         }()},
        {"edit: text runs past", BLOCK_FILE_EDITS, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 'f', 0, 't'}},
    };
    // The intact bodies load, so each failure comes from its damage alone.
    for (auto [id, body] : {std::pair{BLOCK_INI_ENTRIES, okIni}, std::pair{BLOCK_REGISTRY_ENTRIES, okReg},
                            std::pair{BLOCK_FILE_EDITS, okEdit}}) {
        PackageSpec spec = PackageWith({});
        spec.languages[0].rawBlocks.push_back({id, scrambled(id, body)});
        ResetContext();
        auto file = UseSetupFile(SetupBytes(spec));
        EXPECT_TRUE(LoadPackage()) << id;
    }
    for (const Case& c : cases) {
        PackageSpec spec = PackageWith({});
        spec.languages[0].rawBlocks.push_back({c.id, scrambled(c.id, c.body)});
        ResetContext();
        gSetup.silentMode = 1;
        auto file = UseSetupFile(SetupBytes(spec));
        EXPECT_FALSE(LoadPackage()) << c.what;
    }
    ResetContext();
}

// Descrambling with the same id must give the plain bytes back. The three scrambled copies of one
// input must also differ from each other, so the id takes part in the result and a block can only
// be read under the id it was scrambled for.
TEST(EntryBlocks, ScramblingIsItsOwnInverseAndDiffersPerKind) {
    std::vector<uint8_t> plain(600);
    // Steps of 7 run through all 256 byte values before they repeat, and 600 bytes cover that more
    // than twice.
    for (size_t i = 0; i < plain.size(); i++) plain[i] = (uint8_t)(i * 7);
    std::vector<std::vector<uint8_t>> stored;
    for (uint16_t id : {BLOCK_INI_ENTRIES, BLOCK_REGISTRY_ENTRIES, BLOCK_FILE_EDITS}) {
        std::vector<uint8_t> b = plain;
        ScrambleEntryBlock(id, b.data(), (uint32_t)b.size());
        EXPECT_NE(b, plain);
        stored.push_back(b);
        DescrambleEntryBlock(id, b.data(), (uint32_t)b.size());
        EXPECT_EQ(b, plain);
    }
    EXPECT_NE(stored[0], stored[1]);
    EXPECT_NE(stored[1], stored[2]);
    EXPECT_NE(stored[0], stored[2]);
}

}  // namespace
