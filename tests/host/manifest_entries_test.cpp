// The manifest's [[registry]], [[ini]] and [[file_edit]] tables: what they
// set, and the errors for what they get wrong.
#include <gtest/gtest.h>

#include "builder/manifest.h"
#include "tests/host/support.h"

using namespace setupkit;

namespace {

// Errors carry the name setup.toml given here, and files are looked up below dir.path. Warnings
// are not collected in these tests.
PackageSpec Parse(const TempDir& dir, const std::string& toml) { return ParseManifest(toml, "setup.toml", dir.path); }

void WriteSource(const TempDir& dir) {
    dir.Write("files/readme.txt", "Read me.\n");
    dir.Write("files/conf/app.ini", "[Main]\n");
}

const char kHeader[] = "product = \"Hello\"\nsource = \"files\"\n";

}  // namespace

// A top-level list goes to each set that has no list of the same kind. English has none and gets
// all nine registry entries; Deutsch has one [[language.registry]] table, which replaces those
// nine but leaves the top level's ini and file_edit entries in force for it.
TEST(ManifestEntries, TablesReachEverySetAndASetsOwnListReplacesTheTopLevels) {
    TempDir dir;
    WriteSource(dir);
    // The raw string leaves only TOML's own escapes, so "Software\\Hello" is a key with one
    // backslash. A file may be one of the source, found in any case (README.TXT), or a place on
    // the target machine given by a folder variable, a drive or a server share; the latter need
    // not exist here.
    PackageSpec p = Parse(dir, std::string(kHeader) + R"(
[[registry]]
root = "HKCU"
key = "Software\\Hello"
name = "Folder"
value = "#InstallDir#"
[[registry]]
root = "HKLM_OR_HKCU"
key = "Software\\Hello"
name = "Count"
value = 42
keep_existing = true
[[registry]]
root = "HKLM"
key = "Software\\Hello"
name = "Minus"
value = -1
[[registry]]
root = "HKCR"
key = "Hello.Document"
name = "Big"
value = 4294967295
[[registry]]
root = "HKU"
key = ".DEFAULT\\Hello"
value = "default value"
[[registry]]
root = "HKCU"
key = "Software\\Hello"
name = "Blob"
hex = "01,FF 2a,3"
[[registry]]
root = "HKCU"
key = "Software\\Hello"
name = "Installed"
dword = "#Date#"
[[registry]]
root = "HKCU"
key = "Software\\Hello"
name = "Old"
delete = true
[[registry]]
root = "HKCU"
key = "Software\\Hello\\Cache"
delete_key = true

[[ini]]
file = "conf/app.ini"
section = "Main"
key = "Folder"
value = "#InstallDir#"
[[ini]]
file = "#Windows#\\hello.ini"
section = "Hello"
key = "Seen"
value = ""
keep_existing = true

[[file_edit]]
file = "readme.txt"
text = "X"
offset = 3
[[file_edit]]
file = "README.TXT"
text = "#InstallDir#"
after = "Folder="
[[file_edit]]
file = "C:\\log.txt"
text = "installed"
append = true
new_line = true
[[file_edit]]
file = "\\\\server\\share\\log.txt"
text = "x"
append = true

[[language]]
name = "English"
[[language]]
name = "Deutsch"
[[language.registry]]
root = "HKCU"
key = "Software\\Hallo"
name = "Sprache"
value = "Deutsch"
)");
    ASSERT_EQ(p.languages.size(), 2u);
    const LanguageSpec& en = p.languages[0];
    ASSERT_EQ(en.registryEntries.size(), 9u);
    // One row for each top-level [[registry]] table, in the order of the manifest, which the
    // entries must keep.
    struct Want {
        uint32_t root;
        const char* key;
        const char* name;
        const char* data;
        uint8_t flags;
    };
    // Numbers are stored as decimal text with REGF_NUMBER set. 4294967295 becomes "-1" because
    // both are the 32 bits 0xFFFFFFFF. Hex input is brought to one form behind ":hex:": "01,FF
    // 2a,3" gives "01,ff,2a,03", with commas throughout, small letters and a lone digit padded.
    // Without a name the entry sets the key's default value. delete and delete_key share
    // REGF_DELETE, and only the empty name tells that the whole key goes.
    const Want want[] = {
        {ROOT_CURRENT_USER, "Software\\Hello", "Folder", "#InstallDir#", 0},
        {ROOT_MACHINE_OR_USER, "Software\\Hello", "Count", "42", REGF_NUMBER | REGF_KEEP_EXISTING},
        {ROOT_LOCAL_MACHINE, "Software\\Hello", "Minus", "-1", REGF_NUMBER},
        {ROOT_CLASSES, "Hello.Document", "Big", "-1", REGF_NUMBER},
        {ROOT_USERS, ".DEFAULT\\Hello", "", "default value", 0},
        {ROOT_CURRENT_USER, "Software\\Hello", "Blob", ":hex:01,ff,2a,03", 0},
        {ROOT_CURRENT_USER, "Software\\Hello", "Installed", "#Date#", REGF_NUMBER},
        {ROOT_CURRENT_USER, "Software\\Hello", "Old", "", REGF_DELETE},
        {ROOT_CURRENT_USER, "Software\\Hello\\Cache", "", "", REGF_DELETE},
    };
    // The row number goes into each failure, since several rows share the same root and key.
    for (size_t i = 0; i < std::size(want); i++) {
        const RegistryEntrySpec& e = en.registryEntries[i];
        EXPECT_EQ(e.root, want[i].root) << i;
        EXPECT_EQ(e.key, want[i].key) << i;
        EXPECT_EQ(e.name, want[i].name) << i;
        EXPECT_EQ(e.data, want[i].data) << i;
        EXPECT_EQ(e.flags, want[i].flags) << i;
    }
    ASSERT_EQ(en.iniEntries.size(), 2u);
    // The manifest's forward slash has become a backslash, the form in which the source's files
    // are listed.
    EXPECT_EQ(en.iniEntries[0].file, "conf\\app.ini");
    EXPECT_EQ(en.iniEntries[0].section, "Main");
    EXPECT_EQ(en.iniEntries[0].key, "Folder");
    EXPECT_EQ(en.iniEntries[0].value, "#InstallDir#");
    EXPECT_EQ(en.iniEntries[0].flags, 0);
    // An empty value is a setting like any other. It differs from a missing value key, which is an
    // error in the next test.
    EXPECT_EQ(en.iniEntries[1].value, "");
    EXPECT_EQ(en.iniEntries[1].flags, INIF_KEEP_EXISTING);
    ASSERT_EQ(en.fileEdits.size(), 4u);
    // An edit has exactly one way to find its place: an offset, a text to look for, or the end of
    // the file. The first leaves pattern empty, the other two set offset to EDIT_NO_OFFSET, so
    // code reading an edit must test for that before using offset.
    EXPECT_EQ(en.fileEdits[0].offset, 3u);
    EXPECT_EQ(en.fileEdits[0].pattern, "");
    EXPECT_EQ(en.fileEdits[0].flags, 0);
    EXPECT_EQ(en.fileEdits[1].offset, EDIT_NO_OFFSET);
    EXPECT_EQ(en.fileEdits[1].pattern, "Folder=");
    EXPECT_EQ(en.fileEdits[1].text, "#InstallDir#");
    // new_line is a flag beside append and is accepted only together with it.
    EXPECT_EQ(en.fileEdits[2].flags, EDITF_APPEND | EDITF_NEW_LINE);
    EXPECT_EQ(en.fileEdits[2].offset, EDIT_NO_OFFSET);
    EXPECT_EQ(en.fileEdits[3].flags, EDITF_APPEND);

    const LanguageSpec& de = p.languages[1];
    // One entry and not ten: the set's list is used instead of the top level's, not added to it.
    ASSERT_EQ(de.registryEntries.size(), 1u);
    EXPECT_EQ(de.registryEntries[0].key, "Software\\Hallo");
    EXPECT_EQ(de.iniEntries.size(), 2u);
    EXPECT_EQ(de.fileEdits.size(), 4u);
}

// An error must be findable from its message alone, so the cases look for the full name of the
// key, with the index of its table, and often for the line too. A missing key has no line of its
// own and is reported at the table header; a wrong value is reported where it stands.
TEST(ManifestEntries, MistakesNameTheKeyAndLine) {
    struct Case {
        const char* toml;
        std::vector<const char*> expected;  // all must appear in the message
    };
    // Both ends of the number range are tried: 4294967296 is one above the largest unsigned 32-bit
    // number and -2147483649 one below the smallest signed one. Text beginning with ":HEX:" is
    // refused because stored bytes are marked that way, whatever the case. In hex, "012" is
    // ambiguous although a lone digit is allowed. delete without a name is refused, as the stored
    // entry would look like delete_key. #UserName# is a known variable but does not name a folder,
    // so a file path cannot start with it. append = false does not count as a place.
    const Case cases[] = {
        {"[[registry]]\nkey = \"Software\\\\A\"\nvalue = \"x\"\n", {"setup.toml:3", "registry[0]", "needs a root"}},
        {"[[registry]]\nroot = \"HKEY_CURRENT_USER\"\nkey = \"A\"\nvalue = 1\n",
         {"setup.toml:4", "registry[0].root", "HKLM_OR_HKCU"}},
        {"[[registry]]\nroot = 1\nkey = \"A\"\nvalue = 1\n", {"registry[0].root", "HKCU"}},
        {"[[registry]]\nroot = \"HKCU\"\nvalue = 1\n", {"registry[0]", "needs a key"}},
        {"[[registry]]\nroot = \"HKCU\"\nkey = \"\"\nvalue = 1\n", {"registry[0]", "needs a key"}},
        {"[[registry]]\nroot = \"HKCU\"\nkey = \"\\\\Software\"\nvalue = 1\n",
         {"setup.toml:5", "registry[0].key", "backslash"}},
        {"[[registry]]\nroot = \"HKCU\"\nkey = \"Software\\\\\"\nvalue = 1\n", {"registry[0].key", "empty part"}},
        {"[[registry]]\nroot = \"HKCU\"\nkey = \"A\\\\\\\\B\"\nvalue = 1\n", {"registry[0].key", "empty part"}},
        {"[[registry]]\nroot = \"HKCU\"\nkey = \"HKLM\\\\Software\"\nvalue = 1\n", {"registry[0].key", "root"}},
        {"[[registry]]\nroot = \"HKCU\"\nkey = \"hkey_local_machine\\\\Software\"\nvalue = 1\n",
         {"registry[0].key", "root"}},
        {"[[registry]]\nroot = \"HKCU\"\nkey = \"A\"\n", {"registry[0]", "value", "hex", "dword"}},
        {"[[registry]]\nroot = \"HKCU\"\nkey = \"A\"\nvalue = 1\nhex = \"01\"\n", {"registry[0]", "one of"}},
        {"[[registry]]\nroot = \"HKCU\"\nkey = \"A\"\nvalue = true\n", {"setup.toml:6", "registry[0].value", "text"}},
        {"[[registry]]\nroot = \"HKCU\"\nkey = \"A\"\nvalue = 1.5\n", {"registry[0].value", "whole number"}},
        {"[[registry]]\nroot = \"HKCU\"\nkey = \"A\"\nvalue = 4294967296\n", {"registry[0].value", "4294967296"}},
        {"[[registry]]\nroot = \"HKCU\"\nkey = \"A\"\nvalue = -2147483649\n", {"registry[0].value", "outside"}},
        {"[[registry]]\nroot = \"HKCU\"\nkey = \"A\"\nvalue = \":HEX:01\"\n", {"registry[0].value", "hex ="}},
        {"[[registry]]\nroot = \"HKCU\"\nkey = \"A\"\nhex = \"0g\"\n", {"setup.toml:6", "registry[0].hex", "hexadecimal"}},
        {"[[registry]]\nroot = \"HKCU\"\nkey = \"A\"\nhex = \"012\"\n", {"registry[0].hex", "pairs"}},
        {"[[registry]]\nroot = \"HKCU\"\nkey = \"A\"\nhex = 1\n", {"registry[0].hex", "text"}},
        {"[[registry]]\nroot = \"HKCU\"\nkey = \"A\"\ndword = \"twelve\"\n", {"registry[0].dword", "#Date#"}},
        {"[[registry]]\nroot = \"HKCU\"\nkey = \"A\"\ndelete = true\n", {"registry[0].delete", "name", "delete_key"}},
        {"[[registry]]\nroot = \"HKCU\"\nkey = \"A\"\nname = \"B\"\ndelete = true\nvalue = 1\n",
         {"registry[0]", "takes no value"}},
        {"[[registry]]\nroot = \"HKCU\"\nkey = \"A\"\nname = \"B\"\ndelete = true\nkeep_existing = true\n",
         {"registry[0]", "keep_existing"}},
        {"[[registry]]\nroot = \"HKCU\"\nkey = \"A\"\nname = \"B\"\ndelete_key = true\n",
         {"setup.toml:6", "registry[0].name", "whole key"}},
        {"[[registry]]\nroot = \"HKCU\"\nkey = \"A\"\nname = \"B\"\ndelete = true\ndelete_key = true\n",
         {"registry[0]", "give one"}},
        {"[[registry]]\nroot = \"HKCU\"\nkey = \"A\"\nvalue = 1\nkeep = true\n",
         {"setup.toml:7", "unknown key 'registry[0].keep'"}},
        {"registry = 5\n", {"registry", "list"}},
        {"[[ini]]\nsection = \"S\"\nkey = \"K\"\nvalue = \"v\"\n", {"setup.toml:3", "ini[0]", "needs a file"}},
        {"[[ini]]\nfile = \"a.ini\"\nkey = \"K\"\nvalue = \"v\"\n", {"ini[0]", "needs a section"}},
        {"[[ini]]\nfile = \"a.ini\"\nsection = \"S\"\nvalue = \"v\"\n", {"ini[0]", "needs a key"}},
        {"[[ini]]\nfile = \"a.ini\"\nsection = \"S\"\nkey = \"K\"\n", {"ini[0]", "needs a value"}},
        {"[[ini]]\nfile = \"a.ini\"\nsection = \"S]\"\nkey = \"K\"\nvalue = \"v\"\n", {"setup.toml:5", "ini[0].section", "]"}},
        {"[[ini]]\nfile = \"a.ini\"\nsection = \"S\"\nkey = \"K=1\"\nvalue = \"v\"\n", {"ini[0].key", "="}},
        {"[[ini]]\nfile = \"a.ini\"\nsection = \"S\"\nkey = \"K\"\nvalue = \"a\\nb\"\n", {"ini[0].value", "line break"}},
        {"[[ini]]\nfile = \"a.ini\"\nsection = \"S\"\nkey = \"K\"\nvalue = 3\n", {"ini[0].value", "text"}},
        {"[[ini]]\nfile = \"a.ini\"\nsection = \"S\"\nkey = \"K\"\nvalue = \"v\"\n",
         {"setup.toml:4", "ini[0].file", "'a.ini'", "language set 0", "full path"}},
        {"[[ini]]\nfile = \"#InstalDir#\\\\a.ini\"\nsection = \"S\"\nkey = \"K\"\nvalue = \"v\"\n",
         {"ini[0].file", "unknown path variable '#InstalDir#'", "did you mean '#InstallDir#'"}},
        {"[[ini]]\nfile = \"#UserName#\\\\a.ini\"\nsection = \"S\"\nkey = \"K\"\nvalue = \"v\"\n",
         {"ini[0].file", "folder variable"}},
        {"[[file_edit]]\nfile = \"readme.txt\"\noffset = 1\n", {"setup.toml:3", "file_edit[0]", "needs a text"}},
        {"[[file_edit]]\nfile = \"readme.txt\"\ntext = \"\"\noffset = 1\n", {"file_edit[0]", "needs a text"}},
        {"[[file_edit]]\nfile = \"readme.txt\"\ntext = \"x\"\n", {"file_edit[0]", "offset, after or append"}},
        {"[[file_edit]]\nfile = \"readme.txt\"\ntext = \"x\"\nappend = false\n", {"file_edit[0]", "one place"}},
        {"[[file_edit]]\nfile = \"readme.txt\"\ntext = \"x\"\noffset = 1\nafter = \"a\"\n", {"file_edit[0]", "one place"}},
        {"[[file_edit]]\nfile = \"readme.txt\"\ntext = \"x\"\nappend = true\nafter = \"a\"\n", {"file_edit[0]", "one place"}},
        {"[[file_edit]]\nfile = \"readme.txt\"\ntext = \"x\"\noffset = -1\n", {"file_edit[0].offset", "outside"}},
        {"[[file_edit]]\nfile = \"readme.txt\"\ntext = \"x\"\noffset = 4294967295\n", {"file_edit[0].offset", "4294967294"}},
        {"[[file_edit]]\nfile = \"readme.txt\"\ntext = \"x\"\nafter = \"\"\n", {"setup.toml:6", "file_edit[0].after", "16384"}},
        {"[[file_edit]]\nfile = \"readme.txt\"\ntext = \"x\"\noffset = 1\nnew_line = true\n",
         {"file_edit[0].new_line", "append = true"}},
        {"[[file_edit]]\nfile = \"notes.txt\"\ntext = \"x\"\nappend = true\n", {"file_edit[0].file", "notes.txt"}},
        {"[[file_edit]]\nfile = \"readme.txt\"\ntext = \"x\"\nappend = true\nnewline = true\n",
         {"unknown key 'file_edit[0].newline'", "new_line"}},
        {"[[language]]\nname = \"E\"\n[[language.registry]]\nroot = \"HKCU\"\nkey = \"A\"\n",
         {"setup.toml:5", "language[0].registry[0]", "value"}},
        {"[[language]]\nname = \"E\"\n[[language.ini]]\nfile = \"x.ini\"\nsection = \"S\"\nkey = \"K\"\nvalue = \"v\"\n",
         {"setup.toml:6", "language[0].ini[0].file", "language set 0"}},
    };
    TempDir dir;
    WriteSource(dir);
    for (const Case& c : cases) {
        // One of the two operands must be a std::string, because two character arrays cannot be
        // added.
        std::string toml = kHeader + std::string(c.toml);
        try {
            Parse(dir, toml);
            // Reached only when Parse did not throw. The failure does not end the test, so the
            // remaining cases still run.
            ADD_FAILURE() << "accepted:\n" << toml;
        } catch (const BuildError& e) {
            for (const char* want : c.expected)
                EXPECT_NE(std::string(e.what()).find(want), std::string::npos) << toml << "\ngave: " << e.what();
        }
    }
    // A set's files are its own: a reference to another set's file is refused.
    dir.Write("other/only.txt", "x");
    // The [[ini]] table is at the top level and so applies to both sets. only.txt is in the source
    // of B but not in that of A, and one set without the file is enough to refuse the manifest.
    const std::string twoSets = "product = \"Hello\"\n[[language]]\nname = \"A\"\nsource = \"files\"\n"
                                "[[language]]\nname = \"B\"\nsource = \"other\"\n"
                                "[[ini]]\nfile = \"only.txt\"\nsection = \"S\"\nkey = \"K\"\nvalue = \"v\"\n";
    EXPECT_THROW(Parse(dir, twoSets), BuildError);
}

