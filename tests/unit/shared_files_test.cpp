/*
 * Checks how an installation counts shared DLLs in the registry and registers fonts, and how a
 * font's full name is read from its bytes. The free helpers read, write and delete values under
 * HKEY_LOCAL_MACHINE, and Font builds small TrueType images, sound or damaged, for both the reader
 * and the installation tests. The two fixtures prepare file entries, note what an installation may
 * leave on the machine, and remove it in TearDown. An installation test loads a package first,
 * then calls Install, and then looks at the registry and the files.
 */
#include <gtest/gtest.h>
#include "app/context.h"
#include "install/shared_files.h"
#include "tests/unit/install_fixture.h"
#include <shlobj.h>
#include <cstring>
#include <optional>

using namespace setupkit;

namespace {

const char kSharedDlls[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

// Chosen anew at each call, so it follows the isWindowsNT flag that gSetup holds at that moment.
const char* FontsKey() {
    return gSetup.isWindowsNT ? "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"
                              : "Software\\Microsoft\\Windows\\CurrentVersion\\Fonts";
}

struct RegValue {
    DWORD type;
    std::vector<uint8_t> data;
};

// A missing key, a missing value and data of more than 2048 bytes all give nullopt.
std::optional<RegValue> Query(const char* key, const std::string& name) {
    HKEY k;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return std::nullopt;
    RegValue v;
    v.data.resize(2048);
    DWORD size = (DWORD)v.data.size();
    LONG r = RegQueryValueExA(k, name.c_str(), 0, &v.type, v.data.data(), &size);
    RegCloseKey(k);
    if (r != ERROR_SUCCESS) return std::nullopt;
    // The query has overwritten size with the bytes really stored, so tests can compare data
    // exactly.
    v.data.resize(size);
    return v;
}

// The key is created when absent. A failed ASSERT here leaves only this helper; the calling test
// runs on.
void Set(const char* key, const std::string& name, DWORD type, const std::vector<uint8_t>& data) {
    HKEY k;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, 0, 0, KEY_SET_VALUE, 0, &k, 0), ERROR_SUCCESS);
    RegSetValueExA(k, name.c_str(), 0, type, data.data(), (DWORD)data.size());
    RegCloseKey(k);
}

// A missing key or value is no error, so this serves for clearing up before a test as well as
// after it.
void Delete(const char* key, const std::string& name) {
    HKEY k;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_SET_VALUE, &k) != ERROR_SUCCESS) return;
    RegDeleteValueA(k, name.c_str());
    RegCloseKey(k);
}

// Gives nullopt both for no value and for data that is not 4 bytes long. The type is not looked
// at, so a test that cares about it has to use Query.
std::optional<DWORD> Count(const std::string& path) {
    auto v = Query(kSharedDlls, path);
    if (!v || v->data.size() != 4) return std::nullopt;
    DWORD n;
    std::memcpy(&n, v->data.data(), 4);
    return n;
}

// A REG_SZ value's text, without the terminating NUL.
std::optional<std::string> FontValue(const std::string& name) {
    auto v = Query(FontsKey(), name);
    if (!v || v->type != REG_SZ) return std::nullopt;
    std::string s(v->data.begin(), v->data.end());
    while (!s.empty() && s.back() == 0) s.pop_back();
    return s;
}

// TrueType bytes: an offset table, `before` tables in front of the naming
// table and a naming table holding the records.
struct NameRecord {
    // The order of the fields matters, as the tests fill records by position: {1, 4, "Cut",
    // 0xF000} claims a length of 0xF000 for a text of three bytes.
    uint16_t platform, nameId;
    std::string text;
    uint16_t length = 0xFFFF, offset = 0xFFFF;  // 0xFFFF: the text's own
};

// Appends the low n bytes of v, highest first, as TrueType files store numbers: PutBig(b, 0x0102,
// 2) adds 01 02.
void PutBig(std::vector<uint8_t>& b, uint32_t v, int n) {
    while (n--) b.push_back((uint8_t)(v >> (8 * n)));
}

// The naming table comes last in the offset table, so `before` sets its position: 39 makes it the
// 40th. `count` changes only the number of records the table claims, not those written.
std::vector<uint8_t> Font(const std::vector<NameRecord>& records, uint16_t before = 1, uint16_t count = 0xFFFF) {
    std::vector<uint8_t> b;
    uint16_t tables = before + 1;
    PutBig(b, 0x00010000, 4);
    PutBig(b, tables, 2);
    PutBig(b, 0, 6);
    // The naming table follows a 12-byte header and 16 bytes for each table entry: with before = 1
    // there are two entries and it starts at 44.
    uint32_t table = 12 + 16 * tables;
    for (uint16_t i = 0; i < tables; i++) {
        b.insert(b.end(), {'g', 'l', 'y', 'f'});
        // Each entry starts out tagged glyf; the last one has its tag overwritten, so a reader has
        // to pass the others to find the names.
        if (i == before) std::memcpy(&b[b.size() - 4], "name", 4);
        PutBig(b, 0, 4);
        PutBig(b, i == before ? table : 0, 4);
        PutBig(b, 0, 4);
    }
    PutBig(b, 0, 2);
    PutBig(b, count == 0xFFFF ? records.size() : count, 2);
    // Where the texts start, counted from the naming table: 6 bytes of header and 12 for each
    // record, so 18 for one record. It uses the true number of records even when `count` claims
    // another.
    PutBig(b, 6 + 12 * records.size(), 2);
    std::string strings;
    for (const NameRecord& r : records) {
        PutBig(b, r.platform, 2);
        PutBig(b, 0, 2);
        PutBig(b, 0, 2);
        PutBig(b, r.nameId, 2);
        PutBig(b, r.length == 0xFFFF ? r.text.size() : r.length, 2);
        // Offsets count from the start of the texts. The size is taken before this text is
        // appended, so it is where the text will begin.
        PutBig(b, r.offset == 0xFFFF ? strings.size() : r.offset, 2);
        strings += r.text;
    }
    b.insert(b.end(), strings.begin(), strings.end());
    return b;
}

// The buffer has 64 bytes more than the reader may use, all filled with 'x'. A changed byte there
// shows an overrun, and the bounded strnlen keeps the check itself inside the buffer when no NUL
// was written.
std::string ReadName(const std::string& path) {
    char buffer[FONT_NAME_SIZE + 64];
    std::memset(buffer, 'x', sizeof(buffer));
    ReadFontFullName(path.c_str(), buffer);
    for (size_t i = FONT_NAME_SIZE; i < sizeof(buffer); i++) EXPECT_EQ(buffer[i], 'x') << "written past the buffer";
    EXPECT_LT(strnlen(buffer, sizeof(buffer)), FONT_NAME_SIZE);
    return std::string(buffer, strnlen(buffer, FONT_NAME_SIZE));
}

TEST(FontFullName, TheLastMacintoshFullNameWinsAndDamageGivesNone) {
    TempDir dir;
    const std::string longName(700, 'L');
    struct Case {
        const char* label;
        std::vector<uint8_t> bytes;
        std::string name;
    };
    // A record counts here with platform 1 and name id 4, and the last such record wins. One
    // damaged record voids the whole font, even behind a good name. The search for the table
    // reaches the 40th entry but not the 41st, and a long name is cut rather than refused.
    std::vector<Case> cases = {
        {"mac full name", Font({{1, 4, "Quill Sans"}}), "Quill Sans"},
        {"several: the last", Font({{1, 4, "First"}, {3, 4, "W\0i\0n"}, {1, 1, "Family"}, {1, 4, "Last"}}), "Last"},
        {"only windows records", Font({{3, 4, std::string("Q\0u\0i\0l\0l", 10)}, {3, 1, "x"}}), ""},
        {"no records", Font({}), ""},
        {"name as the 40th table", Font({{1, 4, "Fortieth"}}, 39), "Fortieth"},
        {"name as the 41st table", Font({{1, 4, "Too far"}}, 40), ""},
        {"longer than the buffer", Font({{1, 4, longName}}), longName.substr(0, FONT_NAME_SIZE - 12)},
        {"string longer than the file", Font({{1, 4, "Cut", 0xF000}}), ""},
        {"string past the file", Font({{1, 4, "Far", 3, 0xF000}}), ""},
        {"more records than the file", Font({{1, 4, "Count"}}, 1, 0x4000), ""},
        {"damage behind a good name", Font({{1, 4, "Good"}, {1, 4, "Bad", 0xF000}}), ""},
        {"truncated offset table", {0, 1, 0, 0, 0, 1}, ""},
        {"empty file", {}, ""},
    };
    // A naming table whose offset lies past the file.
    std::vector<uint8_t> distant = Font({{1, 4, "Far table"}});
    // The second table entry starts at 12 + 16 = 28 and its offset field 8 bytes further. Setting
    // the top byte turns offset 0x2C into 0x7F00002C, far past the end.
    distant[12 + 16 + 8] = 0x7F;
    cases.push_back({"table past the file", distant, ""});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteAll(dir / "f.ttf", c.bytes);
        EXPECT_EQ(ReadName(dir / "f.ttf"), c.name);
    }
    EXPECT_EQ(ReadName(dir / "missing.ttf"), "");
}

TEST(FontFullName, AFontAsTheyAreMade) {
    const char* dejavu = "Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSans.ttf";  // Debian's fonts-dejavu-core
    // The path exists only under Wine on a system with that font package, so elsewhere the test is
    // skipped.
    if (!Exists(dejavu)) GTEST_SKIP() << "no " << dejavu;
    EXPECT_EQ(ReadName(dejavu), "DejaVu Sans");
}

// Counts live in the machine's own registry and would outlast the test, so each name handed to
// `counted` is deleted in TearDown.
struct SharedFiles : testing::Test, EngineRun {
    TempDir shared;
    std::vector<std::string> counted;  // SharedDLLs values to remove
    // Windows has the key; a fresh Wine prefix may not, and the count
    // never creates it.
    void SetUp() override {
        HKEY k;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSharedDlls, 0, 0, 0, KEY_READ, 0, &k, 0), ERROR_SUCCESS);
        RegCloseKey(k);
    }
    void TearDown() override {
        Close();
        for (const auto& name : counted) Delete(kSharedDlls, name);
    }
    // Makes an entry that lands in `shared`, outside the install folder: TARGET_STRING9 takes the
    // folder from the ninth string. The value is noted for removal at once, so a test that fails
    // early still cleans up.
    FileSpec SharedFile(const std::string& name, const std::vector<uint8_t>& data) {
        FileSpec f = File(name, data);
        f.flags |= EF_SHARED_DLL;
        f.targetFolder = TARGET_STRING9;
        f.strings = {"", "", "", "", "", "", "", "", shared.path};
        counted.push_back(shared / name);
        return f;
    }
};

TEST_F(SharedFiles, EachInstallationCountsOnceOutsideTheInstallFolder) {
    FileSpec own = File("private.dll", Pattern(200, 2));
    // Flagged as shared but left in the install folder, where no count is expected. It is noted
    // for removal all the same, in case one appears.
    own.flags |= EF_SHARED_DLL;
    counted.push_back(p.target / "private.dll");
    const std::vector<FileSpec> files = {SharedFile("lib.dll", Pattern(300, 1)), own};
    // A count left from before would shift the expected 1 and 2.
    ASSERT_EQ(Count(shared / "lib.dll"), std::nullopt);
    for (DWORD expected : {1u, 2u}) {
        p.Load(PackageWith(files));
        ASSERT_EQ(Install(), 0);
        EXPECT_EQ(Count(shared / "lib.dll"), expected);
        // Stops the test before the next line dereferences an empty optional.
        ASSERT_TRUE(Query(kSharedDlls, shared / "lib.dll"));
        EXPECT_EQ(Query(kSharedDlls, shared / "lib.dll")->type, (DWORD)REG_DWORD);
        EXPECT_EQ(Query(kSharedDlls, p.target / "private.dll"), std::nullopt);
        Close();
    }
    EXPECT_TRUE(ReadAll(shared / "lib.dll") == Pattern(300, 1));
}

TEST_F(SharedFiles, AnIdenticalCopyInUseIsStillCounted) {
    auto data = Pattern(500, 3);
    p.Load(PackageWith({SharedFile("held.dll", data)}));
    WriteAll(shared / "held.dll", data);
    // The handle does not share writing, so the file cannot be opened for writing while it is
    // held.
    HANDLE held = CreateFileA((shared / "held.dll").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, 0,
                              OPEN_EXISTING, 0, 0);
    // EXPECT rather than ASSERT, so that the handle is closed even when the installation fails.
    EXPECT_EQ(Install(), 0);
    CloseHandle(held);
    EXPECT_EQ(p.Status(0), STATUS_SKIPPED);
    EXPECT_EQ(Count(shared / "held.dll"), 1u);
}

// Counts kept in another form than a 4-byte number are not ours to rewrite.
TEST_F(SharedFiles, ACountOfAnotherFormStaysAsItIs) {
    struct Case {
        const char* name;
        DWORD type;
        std::vector<uint8_t> before, after;
    };
    // Four bytes of REG_DWORD or REG_BINARY are counted up as a little-endian number: FF 00 00 00
    // is 255 and becomes 00 01 00 00, 256. The text of four bytes shows that size alone is not
    // enough, and the 8-byte and 2-byte values that binary type alone is not.
    const Case cases[] = {
        {"dword.dll", REG_DWORD, {7, 0, 0, 0}, {8, 0, 0, 0}},
        {"binary.dll", REG_BINARY, {0xFF, 0, 0, 0}, {0, 1, 0, 0}},
        {"text.dll", REG_SZ, {'7', 0}, {'7', 0}},
        {"text4.dll", REG_SZ, {'1', '2', '3', 0}, {'1', '2', '3', 0}},
        {"long.dll", REG_BINARY, {1, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0}},
        {"short.dll", REG_BINARY, {1, 0}, {1, 0}},
    };
    std::vector<FileSpec> files;
    for (const Case& c : cases) files.push_back(SharedFile(c.name, {1, 2, 3}));
    for (const Case& c : cases) Set(kSharedDlls, shared / c.name, c.type, c.before);
    p.Load(PackageWith(files));
    ASSERT_EQ(Install(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = Query(kSharedDlls, shared / c.name);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->type, c.type);
        EXPECT_EQ(v->data, c.after);
    }
}

// Works in the real fonts folder, so `files` and `values` list what TearDown must take out again.
struct Fonts : testing::Test, EngineRun {
    std::string folder;
    std::vector<std::string> files, values;
    void SetUp() override {
        char path[MAX_PATH];
        ASSERT_TRUE(SHGetSpecialFolderPathA(0, path, CSIDL_FONTS, TRUE));
        folder = path;
    }
    void TearDown() override {
        Close();
        for (const auto& f : files) {
            // The font is unloaded first, since a loaded font can keep its file from being
            // deleted.
            RemoveFontResourceA((folder + "\\" + f).c_str());
            DeleteFileA((folder + "\\" + f).c_str());
        }
        for (const auto& v : values) Delete(FontsKey(), v);
    }
    FileSpec FontFile(const std::string& name, const std::vector<uint8_t>& data) {
        FileSpec f = File(name, data);
        f.targetFolder = TARGET_FONTS;
        files.push_back(name);
        return f;
    }
    // Deletes the value now as well as in TearDown, so a leftover from an interrupted run cannot
    // decide the result.
    void Watch(const std::string& value) {
        values.push_back(value);
        Delete(FontsKey(), value);
    }
};

TEST_F(Fonts, AFontIsRegisteredUnderItsLastMacintoshFullName) {
    for (const char* v : {"Skunit One (TrueType)", "Skunit Two (TrueType)", "Skunit Win (TrueType)",
                          "Skunit Bad (TrueType)", "Bad (TrueType)"})
        Watch(v);
    std::vector<uint8_t> windowsOnly = Font({{3, 4, "Skunit Win"}});
    // The second font has two usable names and takes the later one. In the last font the second
    // record claims 9000 bytes, more than the file has, so neither of its names may be registered.
    p.Load(PackageWith({FontFile("skunit-one.ttf", Font({{1, 4, "Skunit One"}})),
                        FontFile("skunit-two.ttf", Font({{1, 4, "Skunit Early"}, {1, 4, "Skunit Two"}})),
                        FontFile("skunit-win.ttf", windowsOnly),
                        FontFile("skunit-bad.ttf", Font({{1, 4, "Skunit Bad"}, {1, 4, "Bad", 9000}}))}));
    ASSERT_EQ(Install(), 0);
    EXPECT_EQ(FontValue("Skunit One (TrueType)"), "skunit-one.ttf");
    EXPECT_EQ(FontValue("Skunit Two (TrueType)"), "skunit-two.ttf");
    EXPECT_EQ(FontValue("Skunit Early (TrueType)"), std::nullopt);
    EXPECT_EQ(FontValue("Skunit Win (TrueType)"), std::nullopt);
    EXPECT_EQ(FontValue("Skunit Bad (TrueType)"), std::nullopt);
    EXPECT_EQ(FontValue("Bad (TrueType)"), std::nullopt);
    // A font without a usable name is still installed, byte for byte; only its registration is
    // left out.
    EXPECT_TRUE(ReadAll(folder + "\\skunit-win.ttf") == windowsOnly);
}

TEST_F(Fonts, AReplacedFontLosesItsOldRegistration) {
    Watch("Skunit Old (TrueType)");
    Watch("Skunit New (TrueType)");
    // The old font and its registration are put in place before the installation, so that the new
    // file, which has the same file name but another full name, replaces it.
    WriteAll(folder + "\\skunit-re.ttf", Font({{1, 4, "Skunit Old"}}));
    Set(FontsKey(), "Skunit Old (TrueType)", REG_SZ, {'s', 'k', 'u', 'n', 'i', 't', '-', 'r', 'e', '.', 't', 't', 'f', 0});
    p.Load(PackageWith({FontFile("skunit-re.ttf", Font({{1, 4, "Skunit New"}}))}));
    ASSERT_EQ(Install(), 0);
    EXPECT_EQ(p.Status(0), STATUS_REPLACED);
    EXPECT_EQ(FontValue("Skunit Old (TrueType)"), std::nullopt);
    EXPECT_EQ(FontValue("Skunit New (TrueType)"), "skunit-re.ttf");
}

}  // namespace
