// The builder's checks of what a manifest says before anything is packed:
// path variables, {product}, language ids, exclude patterns, pictures that
// do not fit, and error messages that say what to write instead.
#include <gtest/gtest.h>

#include "builder/file_patterns.h"
#include "builder/manifest.h"
#include "builder/messages.h"
#include "tests/host/support.h"

using namespace setupkit;

namespace {

// The name "setup.toml" is what the expected errors start with, and dir.path is where relative
// paths begin, so source = "files" finds what WriteSource wrote. Pass inputs to see the warnings
// of an accepted manifest.
PackageSpec Parse(const TempDir& dir, const std::string& toml, BuildInputs* inputs = nullptr) {
    return ParseManifest(toml, "setup.toml", dir.path, inputs);
}

void WriteSource(const TempDir& dir) {
    dir.Write("files/readme.txt", "Read me.\n");
    dir.Write("files/hello.exe", "MZ hello");
    dir.Write("files/conf/app.ini", "[Main]\n");
}

// The error of a manifest that must fail; "" when it is accepted.
std::string ErrorOf(const TempDir& dir, const std::string& toml) {
    try {
        Parse(dir, toml);
    } catch (const BuildError& e) {
        return e.what();
    }
    return "";
}

// Looks for the fragments one by one, anywhere in the message, so their order and the words
// between them may change. A failure does not stop the caller, whose loop goes on to the next
// case.
void ExpectError(const TempDir& dir, const std::string& toml, const std::vector<std::string>& expected) {
    std::string error = ErrorOf(dir, toml);
    if (error.empty()) {
        ADD_FAILURE() << "accepted:\n" << toml;
        return;
    }
    for (const std::string& want : expected)
        EXPECT_NE(error.find(want), std::string::npos) << toml << "\ngave: " << error << "\nwanted: " << want;
}

const char kHeader[] = "product = \"Hello\"\nsource = \"files\"\n";

}  // namespace

// Every text the runtime expands: a name between two "#" it does not know
// would become nothing, so it is an error naming the name, the key and the
// line, with the nearest name when there is one.
TEST(ManifestChecks, UnknownPathVariablesAreErrorsWhereverTheSetupExpandsThem) {
    struct Case {
        std::string toml;  // after kHeader
        std::vector<std::string> expected;
    };
    const std::string ini = "[[ini]]\nsection = \"S\"\nkey = \"K\"\n";
    // A name runs from one "#" to the next whatever lies between, so "Item #1 and #2" yields '#1
    // and #'; the message then lists the variables. Single-quoted manifest strings take a
    // backslash as it is; in double quotes it is doubled for TOML and again for C++.
    const Case cases[] = {
        {"install_dir = '#ProgramFiles#\\Hello'\n",
         {"setup.toml:3", "install_dir", "unknown path variable '#ProgramFiles#'", "did you mean '#Program Files#'"}},
        {"[[language]]\nname = \"E\"\ninstall_dir = '#programfiles#\\Hello'\n",
         {"setup.toml:5", "language[0].install_dir", "'#programfiles#'", "did you mean '#Program Files#'"}},
        {"install_dir = '#parent#\\Hello'\n", {"install_dir", "'#parent#'"}},  // the marker stands alone
        {"required_file = '#Windws#\\notepad.exe'\n", {"setup.toml:3", "required_file", "did you mean '#Windows#'"}},
        {"[previous_folder]\nini_file = '#Windos#\\a.ini'\nini_section = \"S\"\nini_key = \"K\"\n",
         {"setup.toml:4", "previous_folder.ini_file", "'#Windos#'"}},
        {"[[file]]\npath = \"readme.txt\"\ntarget_path = '#CommonFile#\\Hello'\n",
         {"setup.toml:5", "file[0].target_path", "did you mean '#CommonFiles#'"}},
        {"[[shortcut]]\ntarget = \"hello.exe\"\nname = \"Hello\"\narguments = '\"#InstalDir#\\readme.txt\"'\n",
         {"setup.toml:6", "shortcut[0].arguments", "did you mean '#InstallDir#'"}},
        {"[[registry]]\nroot = \"HKCU\"\nkey = \"Software\\\\Hello\"\nvalue = \"#InstallFolder#\"\n",
         {"setup.toml:6", "registry[0].value", "'#InstallFolder#'", "did you mean '#InstallDir#'"}},
        {"[[registry]]\nroot = \"HKCU\"\nkey = \"Software\\\\Hello\"\nvalue = \"Item #1 and #2\"\n",
         {"registry[0].value", "'#1 and #'", "the path variables are #Windows#", "#Date#"}},
        {"[[registry]]\nroot = \"HKCU\"\nkey = \"Software\\\\Hello\"\ndword = \"#Dat#\"\n",
         {"setup.toml:6", "registry[0].dword", "did you mean '#Date#'"}},
        {ini + "file = \"conf/app.ini\"\nvalue = \"#InstallDir#\\\\#Subdir#\"\n",
         {"setup.toml:7", "ini[0].value", "'#Subdir#'"}},
        {ini + "file = '#Windows#\\#Product#.ini'\nvalue = \"v\"\n", {"setup.toml:6", "ini[0].file", "'#Product#'"}},
        {"[[file_edit]]\nfile = '#AppDat#\\x.cfg'\ntext = \"a\"\nappend = true\n",
         {"setup.toml:4", "file_edit[0].file", "did you mean '#AppData#'"}},
        {"[[file_edit]]\nfile = \"readme.txt\"\ntext = \"#UserNam#\"\nappend = true\n",
         {"setup.toml:5", "file_edit[0].text", "did you mean '#UserName#'"}},
        {"[[run]]\nfile = \"hello.exe\"\nstage = \"after_install\"\narguments = '/d \"#SourceDirectory#\"'\n",
         {"setup.toml:6", "run[0].arguments", "'#SourceDirectory#'", "did you mean '#SourceDir#'"}},
        {"[messages.finish]\ntext2 = \"See <link=#InstallDr#\\\\readme.txt>the notes</link>.\"\n",
         {"setup.toml:4", "messages.finish.text2", "the link to '#InstallDr#\\readme.txt'", "'#InstallDr#'"}},
    };
    TempDir dir;
    WriteSource(dir);
    for (const Case& c : cases) ExpectError(dir, kHeader + c.toml, c.expected);

    // What the runtime expands as written: any case, a "#" without a
    // partner, the marker #parent# on its own, no variable at all.
    PackageSpec p = Parse(dir, std::string(kHeader) + R"(install_dir = "#parent#"
required_file = '#windows#\notepad.exe'
[[registry]]
root = "HKCU"
key = "Software\\#NotExpanded#"
value = "#INSTALLDIR# holds 100#"
[[run]]
file = "hello.exe"
stage = "after_install"
arguments = '/to "#InstallDir#" /date #Date# /n 5#'
)");
    EXPECT_EQ(p.languages[0].installDir, "#parent#");
    EXPECT_EQ(p.languages[0].registryEntries[0].data, "#INSTALLDIR# holds 100#");
}

// The builder fills in {product} for each set separately. A top-level text reaches both sets, and
// the name comes from the set's own product key or, where it has none, from the top level, so one
// title gives two different welcomes.
TEST(ManifestChecks, ProductStandsInTheManifestsOwnTexts) {
    TempDir dir;
    WriteSource(dir);
    PackageSpec p = Parse(dir, std::string(kHeader) + R"(
[messages.welcome]
title = "Welcome to {product}"
[messages.finish]
error = "{product} failed: %s"
[[language]]
name = "English"
[[language]]
name = "Deutsch"
product = "Hallo 100%"
[language.messages.welcome]
text2 = "{product} und {product}"
)");
    ASSERT_EQ(p.languages.size(), 2u);
    // messages is indexed by group, then by text: [0] is welcome, with title at 0 and text2 at 3,
    // and [6][5] is the error text of finish.
    EXPECT_EQ(p.languages[0].messages[0][0], "Welcome to Hello");
    EXPECT_EQ(p.languages[1].messages[0][0], "Welcome to Hallo 100%");
    EXPECT_EQ(p.languages[1].messages[0][3], "Hallo 100% und Hallo 100%");
    // A text the runtime formats keeps the product's "%" a percent sign.
    EXPECT_EQ(p.languages[0].messages[6][5], "Hello failed: %s");
    // The %s makes this text a format. With a single percent sign "100% failed" would contain "%
    // f", a valid printf conversion; "%%" comes out as one "%" once formatted.
    EXPECT_EQ(p.languages[1].messages[6][5], "Hallo 100%% failed: %s");
    EXPECT_NO_THROW(BuildPackage(p));
}

TEST(ManifestChecks, ALanguageIdBelongsToOneSet) {
    TempDir dir;
    WriteSource(dir);
    ExpectError(dir, "product = \"A\"\n[[language]]\nname = \"English\"\nlanguages = [0x0409, 0x0809]\n"
                     "[[language]]\nname = \"US\"\nlanguages = [0x0C09,\n  0x0409]\n",
                {"setup.toml:8", "language[1].languages", "0x0409", "language[0] (line 4)"});
    ExpectError(dir, "product = \"A\"\n[[language]]\nname = \"E\"\nlanguages = [0x0407, 0x0407]\n",
                {"setup.toml:4", "language[0].languages", "0x0407", "language[0] (line 4)"});
    EXPECT_EQ(ErrorOf(dir, "product = \"A\"\n[[language]]\nname = \"E\"\nlanguages = [0x0409]\n"
                           "[[language]]\nname = \"D\"\nlanguages = [0x0407]\n"),
              "");
}

// The two TOML mistakes of every Windows user, and a text file that is not
// UTF-8, say what to write instead.
TEST(ManifestChecks, SyntaxAndTextFileErrorsSayWhatToWriteInstead) {
    struct Case {
        std::string toml;
        std::vector<std::string> expected;
    };
    // The two paths break TOML differently: \P is no escape at all, while \U begins an eight-digit
    // Unicode escape that "sers" cannot fill. Both must lead to the same advice. An unclosed quote
    // is reported on the line where its string began.
    const Case cases[] = {
        {"product = \"A\"\ninstall_dir = \"C:\\Program Files\\A\"\n",
         {"setup.toml:2", "backslash", "write \\\\ for each backslash", "single quotes"}},
        {"product = \"A\"\ninstall_dir = \"C:\\Users\\A\"\n", {"setup.toml:2", "write \\\\ for each backslash"}},
        {"product = \"A\ninstall_dir = \"x\"\n", {"setup.toml:1", "no closing quote", "end of the line"}},
        {"product = 'A\n", {"setup.toml:1", "no closing quote"}},
        {"product = \"A\"\nsource = \"files", {"setup.toml:2", "no closing quote", "end of the file"}},
        {"product = \"A\"\n[messages.licence]\nlicence = { file = \"latin1.txt\" }\n",
         {"setup.toml:3", "messages.licence.licence.file", "latin1.txt", "not UTF-8", "byte 11 (0xE9, line 2)"}},
        {"product = \"A\"\n[messages.licence]\nlicence = { file = \"odd16.txt\" }\n",
         {"messages.licence.licence.file", "odd16.txt", "UTF-16", "odd number"}},
    };
    TempDir dir;
    WriteSource(dir);
    // Offsets count from 0: "Licence" and its line break take bytes 0 to 7 and "Caf" 8 to 10, so
    // 0xE9 is byte 11. In UTF-8 it would open a three-byte character, which a space cannot
    // continue.
    dir.Write("latin1.txt", "Licence\nCaf\xE9 terms\n");
    // The mark, a whole "A" and half of the next unit. The length is given because of the zero
    // byte, and the literal is split because "\xFEA" would be read as one longer hex escape.
    dir.Write("odd16.txt", std::string("\xFF\xFE" "A\0B", 5));
    for (const Case& c : cases) ExpectError(dir, c.toml, c.expected);
}

TEST(ManifestChecks, NamesNearlyRightGetTheNearest) {
    struct Case {
        std::string toml;
        std::vector<std::string> expected;
    };
    // A wrong group is reported on the line of its table header, a wrong text in a known group on
    // its own line. PRODUCT is an unknown key and not a second product, since keys are
    // case-sensitive, yet the suggestion still finds the lower-case name.
    const Case cases[] = {
        {"product = \"A\"\nscreens = [\"welcome\", \"directry\"]\n",
         {"setup.toml:2", "screens", "'directry' is not a screen", "did you mean 'directory'"}},
        {"product = \"A\"\n[preview]\nscreen = \"licence agreement\"\n", {"setup.toml:3", "preview.screen", "'licence agreement'"}},
        {"product = \"A\"\n[messages.welcome]\ntitel = \"x\"\n",
         {"setup.toml:3", "unknown message 'messages.welcome.titel'", "did you mean 'title'"}},
        {"product = \"A\"\n[messages.directory]\nspace_neded = \"x\"\n", {"did you mean 'space_needed'"}},
        {"product = \"A\"\n[messages.buttons]\ncancle = \"x\"\n", {"did you mean 'cancel'"}},
        {"product = \"A\"\n[messages.finnish]\ntitle = \"x\"\n",
         {"setup.toml:2", "unknown message group 'messages.finnish'", "did you mean 'finish'"}},
        {"product = \"A\"\nPRODUCT = \"B\"\n", {"setup.toml:2", "unknown key 'PRODUCT'", "did you mean 'product'"}},
    };
    TempDir dir;
    for (const Case& c : cases) ExpectError(dir, c.toml, c.expected);
}

TEST(ManifestChecks, TextFilesAreUtf8OrUtf16WithItsMark) {
    TempDir dir;
    WriteSource(dir);
    // "Café €" and a second line, with and without a mark, in UTF-16 both ways round.
    const std::string utf8 = "Caf\xC3\xA9 \xE2\x82\xAC\r\nline 2";
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each UTF-16 text has 30 bytes: two for the mark and 28 for 14 units, CR and LF among them.
    // The literals break before "2" because "\02" would be one octal escape.
    const Case cases[] = {
        {"plain.txt", utf8},
        {"marked.txt", "\xEF\xBB\xBF" + utf8},
        {"le.txt", std::string("\xFF\xFE" "C\0a\0f\0\xE9\0 \0\xAC\x20\r\0\n\0l\0i\0n\0e\0 \0" "2\0", 30)},
        {"be.txt", std::string("\xFE\xFF\0C\0a\0f\0\xE9\0 \x20\xAC\0\r\0\n\0l\0i\0n\0e\0 \0" "2", 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write(c.name, c.bytes);
        PackageSpec p = Parse(dir, "product = \"A\"\n[messages.welcome]\ntext2 = { file = \"" + std::string(c.name) + "\" }\n");
        // Four encodings, one result: the mark is gone, CR LF has become a line feed, and the text
        // is in Windows-1252, where é is 0xE9 and the euro sign 0x80.
        EXPECT_EQ(p.languages[0].messages[0][3], "Caf\xE9 \x80\nline 2");
    }
    // A character beyond the first 65,536 is two UTF-16 units, read as one.
    dir.Write("pair.txt", std::string("\xFF\xFE" "A\0\x3D\xD8\x00\xDE", 8));
    // The units 0xD83D and 0xDE00 make 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600. Windows-1252 has
    // no such character, so the text is refused, but under the number of the whole character.
    ExpectError(dir, "product = \"A\"\n[messages.welcome]\ntext2 = { file = \"pair.txt\" }\n",
                {"messages.welcome.text2", "U+1F600"});
    // The mark takes bytes 0 and 1 and "A" 2 and 3, so the first half of a pair is at byte 4, with
    // "B" where its second half belongs.
    dir.Write("half.txt", std::string("\xFF\xFE" "A\0\x3D\xD8" "B\0", 8));
    ExpectError(dir, "product = \"A\"\n[messages.welcome]\ntext2 = { file = \"half.txt\" }\n",
                {"half.txt", "byte 4", "half of a character"});

    // The manifest itself, from its file.
    const std::string manifest = "product = \"Caf\xC3\xA9\"\nsource = \"files\"\n";
    std::string le = "\xFF\xFE";
    // Makes UTF-16 by hand: an ASCII byte gains a zero byte, and é, C3 A9 in UTF-8, drops the C3
    // and turns A9 into E9. This holds only while é is the one character outside ASCII.
    for (char ch : manifest) {
        if ((unsigned char)ch == 0xC3) continue;
        le += (unsigned char)ch == 0xA9 ? '\xE9' : ch;
        le += '\0';
    }
    dir.Write("utf16.toml", le);
    EXPECT_EQ(LoadManifest(dir.path / "utf16.toml").languages[0].product, "Caf\xE9");
    dir.Write("latin1.toml", "product = \"A\"\nsource = \"files\"\n# Caf\xE9\n");
    try {
        LoadManifest(dir.path / "latin1.toml");
        ADD_FAILURE() << "a Latin-1 manifest was read";
    } catch (const BuildError& e) {
        std::string error = e.what();
        EXPECT_NE(error.find("latin1.toml"), std::string::npos) << error;
        EXPECT_NE(error.find("byte 36 (0xE9, line 3)"), std::string::npos) << error;
        EXPECT_NE(error.find("save the file as UTF-8"), std::string::npos) << error;
    }
}

// A pattern without a slash is compared with the last name of a path at whatever depth. A slash at
// the start or inside ties it to the whole path from the top; one at the end only demands a
// folder.
TEST(ManifestChecks, FilePatternsMatchNamesAnywhereAndPathsFromTheTop) {
    struct Case {
        const char* pattern;
        const char* path;
        bool folder, matches;
    };
    const Case cases[] = {
        {"*.pdb", "hello.pdb", false, true},
        {"*.pdb", "bin/deep/tool.PDB", false, true},  // upper and lower case alike
        {"*.pdb", "hello.pdb.txt", false, false},
        {"Thumbs.db", "img/thumbs.db", false, true},
        {"?.txt", "a.txt", false, true},
        {"?.txt", "ab.txt", false, false},
        {"obj", "src/obj", true, true},
        {"docs/*.tmp", "docs/a.tmp", false, true},
        {"docs/*.tmp", "docs/old/a.tmp", false, false},  // "*" stays in one folder
        {"docs/*.tmp", "x/docs/a.tmp", false, false},    // a path counts from the top
        {"docs\\*.tmp", "docs/a.tmp", false, true},
        {"/build.log", "build.log", false, true},
        {"/build.log", "sub/build.log", false, false},
        {"docs/**/*.tmp", "docs/a.tmp", false, true},
        {"docs/**/*.tmp", "docs/x/y/a.tmp", false, true},
        {"**/cache", "a/b/cache", true, true},
        {"cache/", "a/cache", true, true},
        {"cache/", "a/cache", false, false},              // folders only
        {"*a*a*a*a*a*a*a*a*b", std::string(200, 'a').c_str(), false, false},  // no backtracking for ever
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesFilePattern(c.pattern, c.path, c.folder), c.matches) << c.pattern << " on " << c.path;
    // The result is a complaint, or "" for a usable pattern. ".." is refused because it would lead
    // out of the source folder.
    EXPECT_NE(FilePatternProblem(""), "");
    EXPECT_NE(FilePatternProblem("/"), "");
    EXPECT_NE(FilePatternProblem("../secret.txt"), "");
    EXPECT_EQ(FilePatternProblem("docs/*.tmp"), "");
}

TEST(ManifestChecks, ExcludeLeavesFilesOfTheSourceOut) {
    TempDir dir;
    dir.Write("files/hello.exe", "MZ");
    dir.Write("files/hello.pdb", "debug");
    dir.Write("files/Thumbs.db", "t");
    dir.Write("files/docs/guide.txt", "g");
    dir.Write("files/docs/draft.tmp", "d");
    dir.Write("files/docs/old/notes.tmp", "n");
    dir.Write("files/obj/a.o", "o");
    // The one file in its folder, so "*.pdb" empties that folder.
    dir.Write("files/only/x.pdb", "x");
    fs::create_directories(dir.path / "files" / "empty");
    auto paths = [](const LanguageSpec& l) {
        std::vector<std::string> out;
        for (const FileSpec& f : l.files) out.push_back(f.path);
        return out;
    };
    struct Case {
        const char* exclude;
        std::vector<std::string> kept;
    };
    // Entries come in byte order, capitals first, with backslashes; a folder that was empty from
    // the start is an entry ending in one. Comparing whole vectors checks the order too.
    const std::vector<std::string> all = {"Thumbs.db", "docs\\draft.tmp", "docs\\guide.txt", "docs\\old\\notes.tmp",
                                          "empty\\", "hello.exe", "hello.pdb", "obj\\a.o", "only\\x.pdb"};
    const Case cases[] = {
        {"[]", all},
        // A folder emptied by the patterns is left out, not made empty.
        {"[\"*.pdb\", \"Thumbs.db\"]", {"docs\\draft.tmp", "docs\\guide.txt", "docs\\old\\notes.tmp", "empty\\", "hello.exe", "obj\\a.o"}},
        {"[\"docs/*.tmp\", \"obj\"]", {"Thumbs.db", "docs\\guide.txt", "docs\\old\\notes.tmp", "empty\\", "hello.exe", "hello.pdb", "only\\x.pdb"}},
        {"[\"docs/**/*.tmp\", \"empty/\"]", {"Thumbs.db", "docs\\guide.txt", "hello.exe", "hello.pdb", "obj\\a.o", "only\\x.pdb"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exclude);
        PackageSpec p = Parse(dir, std::string(kHeader) + "exclude = " + c.exclude + "\n");
        EXPECT_EQ(paths(p.languages[0]), c.kept);
    }

    // A set's own list replaces the top level's; a pattern that leaves
    // nothing out is said.
    BuildInputs inputs;
    // Set E has no list and takes the top level's; set D has its own, so "*.pdb" does not apply
    // there.
    PackageSpec p = Parse(dir, std::string(kHeader) + "exclude = [\"*.pdb\", \"*.bak\"]\n[[language]]\nname = \"E\"\n"
                                                      "[[language]]\nname = \"D\"\nexclude = [\"*.tmp\"]\n",
                          &inputs);
    std::vector<std::string> first = paths(p.languages[0]), second = paths(p.languages[1]);
    EXPECT_EQ(first.size(), 7u);
    EXPECT_EQ(std::count(first.begin(), first.end(), "hello.pdb"), 0);
    // Nine entries less the two .tmp files, one of them in docs\old; hello.pdb is back.
    EXPECT_EQ(second.size(), 7u);
    EXPECT_EQ(std::count(second.begin(), second.end(), "hello.pdb"), 1);
    // Only "*.bak" is warned about, since "*.pdb" and "*.tmp" each left something out.
    ASSERT_EQ(inputs.warnings.size(), 1u);
    EXPECT_NE(inputs.warnings[0].find("setup.toml:3: exclude: '*.bak' leaves nothing out"), std::string::npos) << inputs.warnings[0];

    // An excluded file is not there for a [[file]] table.
    ExpectError(dir, std::string(kHeader) + "exclude = [\"*.pdb\"]\n[[file]]\npath = \"hello.pdb\"\nread_only = true\n",
                {"file[0].path", "hello.pdb", "not a file of the source folder"});
    ExpectError(dir, std::string(kHeader) + "exclude = [\"../x\"]\n", {"setup.toml:3", "exclude", "'..'"});
    ExpectError(dir, std::string(kHeader) + "exclude = [\"\"]\n", {"setup.toml:3", "exclude", "empty"});
    ExpectError(dir, std::string(kHeader) + "exclude = [3]\n", {"setup.toml:3", "exclude", "patterns in quotes"});
}
