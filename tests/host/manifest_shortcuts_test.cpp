// The [[shortcut]] tables: what they put into the file entries, what
// inspect shows of them, and the errors for what they get wrong.
#include <gtest/gtest.h>

#include "builder/manifest.h"
#include "builder/setup_report.h"
#include "tests/host/support.h"

using namespace setupkit;

namespace {

const char kHead[] = "product = \"Hello\"\nsource = \"files\"\n";

// `bin` exists only as the folder around tool.exe, which lets a case show that a folder is no
// valid shortcut target.
void WriteSource(const TempDir& dir) {
    dir.Write("files/hello.exe", "MZ hello");
    dir.Write("files/bin/tool.exe", "MZ tool");
    dir.Write("files/readme.txt", "Read me.\n");
}

PackageSpec Parse(const TempDir& dir, const std::string& toml) { return ParseManifest(toml, "setup.toml", dir.path); }

// The reference points into the language set, so the PackageSpec holding it must stay alive while
// it is used.
const FileSpec& Find(const LanguageSpec& l, const std::string& path) {
    for (const auto& f : l.files)
        if (f.path == path) return f;
    throw std::runtime_error(path + " is missing");
}

// Works on a copy brought to exactly seven texts: a shorter list is padded with empty ones and a
// longer one is cut. In the expectations below, 0 to 3 are folders, name, arguments and icon of
// the program-group shortcut, 4 is the desktop shortcut's name and 6 its icon.
std::vector<std::string> Strings(const FileSpec& f) {
    std::vector<std::string> s = f.strings;
    s.resize(7);
    return s;
}

}  // namespace

// The [[shortcut]] tables stand outside any language, so the same fields are expected in both
// sets.
TEST(ManifestShortcuts, TablesFillTheEntrysShortcutFields) {
    TempDir dir;
    WriteSource(dir);
    dir.Write("files/Docs/manual.pdf", "pdf");
    // The first two hello.exe tables differ only in their folder and in the slash of the icon
    // path. As their other settings agree, they merge into one set of program-group fields, while
    // the third table fills the separate desktop fields.
    PackageSpec p = Parse(dir, std::string(kHead) + R"(
[[language]]
name = "English"
[[language]]
name = "Deutsch"
[[file]]
path = "readme.txt"
target_path = "#CommonFiles#\\Hello"

[[shortcut]]
target = "hello.exe"
name = "Hello"
folder = ["#Start Menu#\\Programs\\Hello", "#QuickLaunch#"]
arguments = "/open \"#InstallDir#\\readme.txt\""
icon = "res/hello.ico"
icon_index = 2
show = "maximized"
all_users = true
[[shortcut]]
target = "hello.exe"
name = "Hello"
folder = "Tools/Hello"
arguments = "/open \"#InstallDir#\\readme.txt\""
icon = "res\\hello.ico"
icon_index = 2
show = "maximized"
all_users = true
[[shortcut]]
target = "hello.exe"
desktop = true
name = "Hello 2.0"
show = "minimized"

[[shortcut]]
target = "bin/tool.exe"
name = "Tool.PIF"
folder = ["#Desktop#", ""]

[[shortcut]]
target = "readme.txt"
name = "Read me.lnk"

[[shortcut]]
target = "Docs/manual.pdf"
desktop = true
name = "Manual"
icon = "manual.ico"
all_users = true
)");
    ASSERT_EQ(p.languages.size(), 2u);
    for (const LanguageSpec& l : p.languages) {
        SCOPED_TRACE(l.name);
        const FileSpec& hello = Find(l, "hello.exe");
        // Folders of both tables are joined with ';' in the order written, and '/' has become
        // '\\'. "Hello 2.0" still gets .lnk, so its ".0" does not count as an extension.
        EXPECT_EQ(Strings(hello), (std::vector<std::string>{
                                      "#Start Menu#\\Programs\\Hello;#QuickLaunch#;Tools\\Hello", "Hello.lnk",
                                      "/open \"#InstallDir#\\readme.txt\"", "res\\hello.ico", "Hello 2.0.lnk", "", ""}));
        EXPECT_EQ(hello.iconIndex, 2);
        // Two show values share this field: maximized (2) for the program group in the low bits,
        // and minimized (1) for the desktop two bits higher, which makes 2 | 4 = 6.
        EXPECT_EQ(hello.flags2, 2u | (1u << 2));
        // Only the program-group bit is set, because the desktop table of hello.exe does not ask
        // for all_users.
        EXPECT_EQ(hello.flags, OS_ALL | EF_ALL_USERS_SHORTCUTS);

        // A last empty element (the Programs folder) survives the runtime's
        // rule that an empty text after the last ";" ends the list.
        const FileSpec& tool = Find(l, "bin\\tool.exe");
        // Joining "#Desktop#" and "" gives "#Desktop#;", and one more ';' keeps the empty element.
        // The name already ends in .PIF and gets no .lnk behind it.
        EXPECT_EQ(Strings(tool), (std::vector<std::string>{"#Desktop#;;", "Tool.PIF", "", "", "", "", ""}));
        EXPECT_EQ(tool.flags2, 0u);
        EXPECT_EQ(tool.flags, OS_ALL);

        // Shortcut texts join the folder of string 9 without disturbing it.
        const FileSpec& readme = Find(l, "readme.txt");
        // The full list is checked here, not through Strings, which would cut off the last text,
        // the one that holds the target folder.
        ASSERT_EQ(readme.strings.size(), (size_t)FE_STRING_COUNT);
        // No folder was given, so the folder text stays empty while the name is set.
        EXPECT_EQ(readme.strings[0], "");
        EXPECT_EQ(readme.strings[1], "Read me.lnk");
        EXPECT_EQ(readme.strings.back(), "#CommonFiles#\\Hello");
        EXPECT_EQ(readme.targetFolder, (uint32_t)TARGET_STRING9);

        const FileSpec& manual = Find(l, "Docs\\manual.pdf");
        // A desktop shortcut alone leaves the four program-group texts empty, so its icon must
        // land in 6 and not in 3.
        EXPECT_EQ(Strings(manual), (std::vector<std::string>{"", "", "", "", "Manual.lnk", "", "manual.ico"}));
        EXPECT_EQ(manual.flags, OS_ALL | EF_ALL_USERS_DESKTOP);
        EXPECT_EQ(manual.iconIndex, 0);
    }

    // inspect reads them back from the package in the manifest's words.
    Bytes file = FakeStub(1100);
    // The package goes straight behind the stub, so the report is made from the bytes of a whole
    // setup file and not from the description `p`.
    Bytes package = BuildPackage(p);
    file.insert(file.end(), package.begin(), package.end());
    std::string report = FormatInspection(InspectSetupFile(file));
    // Adjacent literals join, so the first text spans two report lines and also fixes their order.
    // The quotes inside the arguments are shown as they are, without escapes.
    for (const char* line : {
             "      shortcut \"Hello.lnk\" in \"#Start Menu#\\Programs\\Hello\", \"#QuickLaunch#\", \"Tools\\Hello\" "
             "arguments \"/open \"#InstallDir#\\readme.txt\"\" icon \"res\\hello.ico\" icon_index=2 show=maximized "
             "all_users\n      desktop shortcut \"Hello 2.0.lnk\" show=minimized\n",
             "      shortcut \"Tool.PIF\" in \"#Desktop#\", \"\"\n",
             "      desktop shortcut \"Manual.lnk\" icon \"manual.ico\" all_users\n",
         })
        EXPECT_NE(report.find(line), std::string::npos) << line << "\nnot in:\n" << report;
    // The bits shown there are not repeated as raw flags.
    EXPECT_EQ(report.find("flags+"), std::string::npos) << report;
    // Needs its own search, since "flags2+" does not contain "flags+".
    EXPECT_EQ(report.find("flags2+"), std::string::npos) << report;
}

// Each case is a complete manifest with one mistake, and the message must name the key with its
// index, as in shortcut[0].name. Where a needed key is absent altogether, the line given is that
// of the table's header.
TEST(ManifestShortcuts, MistakesNameTheKeyAndLine) {
    struct Case {
        const char* toml;
        std::vector<const char*> expected;  // all must appear in the message
    };
    // Backslashes are unescaped twice, by C++ and then by TOML. The eight in "Vendor\\\\\\\\App"
    // are four in the manifest and two in the value, which leaves an empty folder name between
    // them. In the conflict cases lines are counted through both tables: with four lines in the
    // first, from 3 to 6, the second opens at 7 and its fifth line, arguments, is 11. A setting
    // the second table merely leaves out, such as icon, has no line of its own and is reported at
    // the header.
    const Case cases[] = {
        {"[[shortcut]]\nname = \"Hello\"\n", {"setup.toml:3", "shortcut[0]", "needs a target"}},
        {"[[shortcut]]\ntarget = \"hello.ex\"\nname = \"Hello\"\n",
         {"setup.toml:4", "shortcut[0].target", "'hello.ex' is not installed"}},
        {"[[shortcut]]\ntarget = \"bin\"\nname = \"Hello\"\n", {"shortcut[0].target", "not installed"}},
        {"[[shortcut]]\ntarget = \"hello.exe\"\n", {"setup.toml:3", "shortcut[0]", "needs a name"}},
        {"[[shortcut]]\ntarget = \"hello.exe\"\nname = \"Hello: the program\"\n",
         {"setup.toml:5", "shortcut[0].name", "':'"}},
        {"[[shortcut]]\ntarget = \"hello.exe\"\nname = \"Tools\\\\Hello\"\n", {"shortcut[0].name", "'\\'"}},
        {"[[shortcut]]\ntarget = \"hello.exe\"\nname = \"Hello?\"\n", {"shortcut[0].name", "'?'"}},
        {"[[shortcut]]\ntarget = \"hello.exe\"\nname = \"\"\n", {"shortcut[0].name", "empty"}},
        {"[[shortcut]]\ntarget = \"hello.exe\"\nname = \"Hello.\"\n", {"shortcut[0].name", "dot"}},
        {"[[shortcut]]\ntarget = \"hello.exe\"\nname = \"CON\"\n", {"shortcut[0].name", "device"}},
        {"[[shortcut]]\ntarget = \"hello.exe\"\nname = \"lpt1.lnk\"\n", {"shortcut[0].name", "device"}},
        {"[[shortcut]]\ntarget = \"hello.exe\"\nname = \"Tab\\there\"\n", {"shortcut[0].name", "control"}},
        {"[[shortcut]]\ntarget = \"hello.exe\"\nname = \"Hello\"\nfolder = \"Hello;World\"\n",
         {"setup.toml:6", "shortcut[0].folder", "';'"}},
        {"[[shortcut]]\ntarget = \"hello.exe\"\nname = \"Hello\"\nfolder = [\"A\", \"B|C\"]\n",
         {"shortcut[0].folder", "'|'"}},
        {"[[shortcut]]\ntarget = \"hello.exe\"\nname = \"Hello\"\nfolder = \"Vendor\\\\\\\\App\"\n",
         {"shortcut[0].folder", "empty"}},
        {"[[shortcut]]\ntarget = \"hello.exe\"\nname = \"Hello\"\nfolder = \"#Start Menu#\\\\..\\\\x\"\n",
         {"shortcut[0].folder", "dot"}},
        {"[[shortcut]]\ntarget = \"hello.exe\"\nname = \"Hello\"\nfolder = \"#Startup#\\\\Sub\"\n",
         {"shortcut[0].folder", "#Startup# takes no sub-folder"}},
        {"[[shortcut]]\ntarget = \"hello.exe\"\nname = \"Hello\"\nfolder = \"#StartMenu#\\\\Hello\"\n",
         {"shortcut[0].folder", "unknown keyword", "#Start Menu#"}},
        {"[[shortcut]]\ntarget = \"hello.exe\"\nname = \"Hello\"\nfolder = []\n", {"shortcut[0].folder", "at least one"}},
        {"[[shortcut]]\ntarget = \"hello.exe\"\nname = \"Hello\"\nfolder = [1]\n", {"shortcut[0].folder", "in quotes"}},
        {"[[shortcut]]\ntarget = \"hello.exe\"\nname = \"Hello\"\nshow = \"hidden\"\n",
         {"setup.toml:6", "shortcut[0].show", "normal, minimized, maximized"}},
        {"[[shortcut]]\ntarget = \"hello.exe\"\nname = \"Hello\"\nicon_index = -1\n", {"shortcut[0].icon_index", "-1"}},
        {"[[shortcut]]\ntarget = \"hello.exe\"\nname = \"Hello\"\nicon = \"C:\\\\icons\\\\a.ico\"\n",
         {"shortcut[0].icon", "':'"}},
        {"[[shortcut]]\ntarget = \"hello.exe\"\nname = \"Hello\"\nall_users = 1\n", {"shortcut[0].all_users", "true or false"}},
        {"[[shortcut]]\ntarget = \"hello.exe\"\nname = \"Hello\"\nfolders = \"X\"\n",
         {"unknown key 'shortcut[0].folders'", "did you mean 'folder'"}},
        {"[[shortcut]]\ntarget = \"hello.exe\"\nname = \"Hello\"\ndesktop = true\nfolder = \"X\"\n",
         {"setup.toml:7", "shortcut[0].folder", "desktop"}},
        {"[[shortcut]]\ntarget = \"hello.exe\"\nname = \"Hello\"\ndesktop = true\nicon_index = 1\n",
         {"setup.toml:7", "shortcut[0].icon_index", "first icon"}},
        // One entry holds one set of program-group settings and one desktop shortcut.
        {"[[shortcut]]\ntarget = \"hello.exe\"\nname = \"Hello\"\narguments = \"/a\"\n"
         "[[shortcut]]\ntarget = \"hello.exe\"\nname = \"Hello\"\nfolder = \"X\"\narguments = \"/b\"\n",
         {"setup.toml:11", "shortcut[1].arguments", "shortcut[0] (line 3)", "'hello.exe'"}},
        {"[[shortcut]]\ntarget = \"hello.exe\"\nname = \"Hello\"\nicon = \"a.ico\"\n"
         "[[shortcut]]\ntarget = \"hello.exe\"\nname = \"Hello\"\nfolder = \"X\"\n",
         {"setup.toml:7", "shortcut[1].icon", "shortcut[0] (line 3)"}},
        {"[[shortcut]]\ntarget = \"hello.exe\"\nname = \"Hello\"\n"
         "[[shortcut]]\ntarget = \"hello.exe\"\nname = \"Hello\"\nfolder = \"X\"\nshow = \"minimized\"\n",
         {"setup.toml:10", "shortcut[1].show"}},
        {"[[shortcut]]\ntarget = \"hello.exe\"\nname = \"Hello\"\n"
         "[[shortcut]]\ntarget = \"hello.exe\"\nname = \"Hallo\"\nfolder = \"X\"\n",
         {"setup.toml:8", "shortcut[1].name"}},
        {"[[shortcut]]\ntarget = \"hello.exe\"\nname = \"Hello\"\ndesktop = true\n"
         "[[shortcut]]\ntarget = \"hello.exe\"\nname = \"Hello 2\"\ndesktop = true\n",
         {"setup.toml:7", "shortcut[1]", "already has its desktop shortcut", "#Desktop#"}},
        {"shortcut = 3\n", {"setup.toml:3", "shortcut", "list"}},
    };
    // One source folder serves all cases, as they differ only in the manifest text.
    TempDir dir;
    WriteSource(dir);
    for (const Case& c : cases) {
        std::string toml = std::string(kHead) + c.toml;
        try {
            Parse(dir, toml);
            // Reached only if the parser threw nothing. It does not stop the loop, so one run
            // lists every manifest wrongly accepted.
            ADD_FAILURE() << "accepted:\n" << toml;
        } catch (const BuildError& e) {
            // An exception of another type is not caught here and ends the test, so mistakes have
            // to come out as BuildError.
            for (const char* want : c.expected)
                EXPECT_NE(std::string(e.what()).find(want), std::string::npos) << toml << "\ngave: " << e.what();
        }
    }
}
