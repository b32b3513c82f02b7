// The manifest's [[run]] tables: what each key sets on the installed file's
// entry, and the errors, with key and line, for what cannot run.
#include <gtest/gtest.h>

#include "builder/entry_names.h"
#include "builder/manifest.h"
#include "tests/host/support.h"

using namespace setupkit;

namespace {

// One step of the run stage inside an entry's flags, so stage n is n * kUnit: 1 is after_install,
// 2 finish_screen, 3 after_wizard and 4 optional.
const uint32_t kUnit = EF_RUN_STAGE_UNIT;

PackageSpec Parse(const TempDir& dir, const std::string& toml) { return ParseManifest(toml, "setup.toml", dir.path); }

// setup.ini is left out because the manifest below declares it external. The empty folder is there
// to be refused as something to run.
void WriteSource(const TempDir& dir) {
    dir.Write("files/setup.exe", "MZ setup");
    dir.Write("files/bin/tool.exe", "MZ tool");
    dir.Write("files/readme.txt", "Read me.\n");
    dir.Write("files/redist/dotnet.exe", "MZ dotnet");
    fs::create_directories(dir.path / "files" / "empty");
}

// Finds an entry by its exact path, written with backslashes as the spec stores it. A missing
// entry throws and so ends the test. The reference points into l and lasts only as long as its
// spec.
const FileSpec& Entry(const LanguageSpec& l, const std::string& path) {
    for (const FileSpec& f : l.files)
        if (f.path == path) return f;
    throw std::runtime_error("no entry " + path);
}

// The arguments are the eighth string of an entry. An entry without them may have a shorter list,
// so the size is checked first and "" returned.
std::string Arguments(const FileSpec& f) { return f.strings.size() >= 8 ? f.strings[7] : ""; }

}  // namespace

TEST(ManifestPrograms, RunTablesSetTheEntriesOfEverySet) {
    TempDir dir;
    WriteSource(dir);
    // The [[run]] tables stand at the top level and reach both sets. view_button = true is needed
    // for the two documents with stage "optional", and the [[file]] table with external = true
    // lets setup.ini be run without being in the source.
    PackageSpec p = Parse(dir, R"(
product = "Hello"
source = "files"
[options]
view_button = true
[[language]]
name = "English"
[[language]]
name = "Deutsch"
[[file]]
path = "bin/tool.exe"
target_path = "#CommonFiles#\\Hello"
[[file]]
path = "setup.ini"
external = true
[[run]]
file = "setup.exe"
stage = "after_install"
arguments = "/quiet \"#InstallDir#\""
wait = true
delete_after = true
ask_first = true
after_restart = true
[[run]]
file = "bin/tool.exe"
stage = "finish_screen"
arguments = "--first-run"
[[run]]
file = "redist\\dotnet.exe"
stage = "after_wizard"
wait = true
unless_dotnet = "2.0"
[[run]]
file = "readme.txt"
stage = "optional"
document = true
[[run]]
file = "setup.ini"
stage = "optional"
document = true
ask_first = true
)");
    ASSERT_EQ(p.languages.size(), 2u);
    for (const LanguageSpec& l : p.languages) {
        SCOPED_TRACE(l.name);
        const FileSpec& setup = Entry(l, "setup.exe");
        // The whole word is compared, so a flag set by mistake fails as well as one missing.
        // OS_ALL is there although the manifest does not mention it.
        EXPECT_EQ(setup.flags, OS_ALL | 1 * kUnit | EF_WAIT | EF_DELETE_AFTER_RUN | EF_ASK_FIRST | EF_AFTER_RESTART);
        EXPECT_EQ(Arguments(setup), "/quiet \"#InstallDir#\"");
        EXPECT_EQ(setup.flags2, 0u);
        const FileSpec& tool = Entry(l, "bin\\tool.exe");
        EXPECT_EQ(tool.flags, OS_ALL | 2 * kUnit);
        EXPECT_EQ(Arguments(tool), "--first-run");
        // With arguments at index 7 and the target folder at 8, setting one must not move the
        // other.
        ASSERT_EQ(tool.strings.size(), 9u) << "the target folder stays string 9";
        EXPECT_EQ(tool.strings[8], "#CommonFiles#\\Hello");
        const FileSpec& dotnet = Entry(l, "redist\\dotnet.exe");
        EXPECT_EQ(dotnet.flags, OS_ALL | 3 * kUnit | EF_WAIT);
        // "2.0" is the third version in the list, hence 3.
        EXPECT_EQ(dotnet.flags2, 3u << EF2_FRAMEWORK_SHIFT);
        EXPECT_EQ(Entry(l, "readme.txt").flags, OS_ALL | 4 * kUnit | EF_DOCUMENT);
        EXPECT_EQ(Arguments(Entry(l, "readme.txt")), "");
        // The external bit comes from the [[file]] table and is masked out, leaving what [[run]]
        // set.
        EXPECT_EQ(Entry(l, "setup.ini").flags & ~EF_EXTERNAL, OS_ALL | 4 * kUnit | EF_DOCUMENT | EF_ASK_FIRST);
    }
    // inspect speaks the manifest's words.
    const LanguageSpec& l = p.languages[0];
    const FileSpec& setup = Entry(l, "setup.exe");
    EXPECT_EQ(DescribeEntry(0, setup.flags, setup.flags2, setup.targetFolder),
              "run=after_install wait delete_after ask_first after_restart");
    const FileSpec& dotnet = Entry(l, "redist\\dotnet.exe");
    EXPECT_EQ(DescribeEntry(0, dotnet.flags, dotnet.flags2, dotnet.targetFolder), "run=after_wizard wait unless_dotnet=2.0");
    // Numbers without a name are shown in hex instead of being dropped: stage 7 as the bits stand
    // in flags, 0x7000000, but the framework number shifted down, 0x6.
    EXPECT_EQ(DescribeEntry(0, OS_ALL | 7 * kUnit, 6u << EF2_FRAMEWORK_SHIFT, 0), "run=0x7000000 unless_dotnet=0x6");
    // Each .NET version has its own number; files without a table run nowhere.
    const char* versions[] = {"1.0", "1.1", "2.0", "3.0"};
    // Versions count from 1, so "1.0" gives 1 and "3.0" gives 4, and 0 is left to mean no
    // condition, as for setup.exe above.
    for (uint32_t v = 0; v < 4; v++) {
        PackageSpec q = Parse(dir, std::string("product = \"A\"\nsource = \"files\"\n[[run]]\nfile = \"setup.exe\"\n"
                                               "stage = \"after_install\"\nunless_dotnet = \"") +
                                       versions[v] + "\"\n");
        EXPECT_EQ(Entry(q.languages[0], "setup.exe").flags2, (v + 1) << EF2_FRAMEWORK_SHIFT) << versions[v];
        EXPECT_EQ(Entry(q.languages[0], "readme.txt").flags & EF_RUN_STAGE, 0u);
    }
}

TEST(ManifestPrograms, MistakesNameTheKeyAndLine) {
    struct Case {
        const char* tables;  // after product and source, from line 3
        std::vector<const char*> expected;
    };
    const Case cases[] = {
        {"[[run]]\nstage = \"after_install\"\n", {"setup.toml:3", "run[0]", "needs the installed file"}},
        {"[[run]]\nfile = \"missing.exe\"\nstage = \"after_install\"\n",
         {"setup.toml:4", "run[0].file", "'missing.exe' is not a file the setup installs"}},
        {"[[run]]\nfile = \"setup.exe\"\n", {"setup.toml:3", "run[0]", "needs a stage", "optional"}},
        {"[[run]]\nfile = \"setup.exe\"\nstage = \"at_the_end\"\n",
         {"setup.toml:5", "run[0].stage", "after_install, finish_screen, after_wizard, optional"}},
        {"[[run]]\nfile = \"setup.exe\"\nstage = 1\n", {"run[0].stage", "must be one of"}},
        {"[[run]]\nfile = \"setup.exe\"\nstage = \"after_install\"\ndelete_after = true\n",
         {"setup.toml:6", "run[0].delete_after", "needs wait = true"}},
        {"[[run]]\nfile = \"setup.exe\"\nstage = \"after_install\"\nunless_dotnet = \"4.0\"\n",
         {"setup.toml:6", "run[0].unless_dotnet", "1.0, 1.1, 2.0, 3.0"}},
        {"[[run]]\nfile = \"setup.exe\"\nstage = \"after_install\"\nunless_dotnet = 2.0\n",
         {"setup.toml:6", "run[0].unless_dotnet", "must be one of"}},
        {"[[run]]\nfile = \"setup.exe\"\nstage = \"after_install\"\nargments = \"x\"\n",
         {"setup.toml:6", "unknown key 'run[0].argments'", "did you mean 'arguments'"}},
        {"[[run]]\nfile = \"setup.exe\"\nstage = \"after_install\"\nwait = \"yes\"\n",
         {"setup.toml:6", "run[0].wait", "true or false"}},
        {"[[run]]\nfile = \"setup.exe\"\nstage = \"after_install\"\narguments = 5\n", {"run[0].arguments", "text"}},
        {"[[run]]\nfile = \"readme.txt\"\nstage = \"after_install\"\ndocument = true\nwait = true\n",
         {"setup.toml:7", "run[0].wait", "not waited for"}},
        {"[[run]]\nfile = \"readme.txt\"\nstage = \"after_install\"\ndocument = true\narguments = \"-x\"\n",
         {"setup.toml:7", "run[0].arguments", "without arguments"}},
        {"[[run]]\nfile = \"setup.exe\"\nstage = \"after_wizard\"\nafter_restart = true\n",
         {"setup.toml:6", "run[0].after_restart", "after_install and finish_screen"}},
        {"[[run]]\nfile = \"empty/\"\nstage = \"after_install\"\n", {"setup.toml:4", "run[0].file", "folder"}},
        {"[[run]]\nfile = \"setup.exe\"\nstage = \"after_install\"\n[[run]]\nfile = \"setup.exe\"\nstage = \"optional\"\n",
         {"setup.toml:7", "run[1].file", "already has a [[run]] table"}},
        {"[[run]]\nfile = \"readme.txt\"\nstage = \"optional\"\ndocument = true\n",
         {"setup.toml:5", "run[0].stage", "options.view_button"}},
        {"run = \"setup.exe\"\n", {"setup.toml:3", "run", "list"}},
        {"run = [\"setup.exe\"]\n", {"setup.toml:3", "run", "[[run]] tables"}},
    };
    TempDir dir;
    WriteSource(dir);
    for (const Case& c : cases) {
        std::string toml = std::string("product = \"A\"\nsource = \"files\"\n") + c.tables;
        try {
            Parse(dir, toml);
            ADD_FAILURE() << "accepted:\n" << toml;
        } catch (const BuildError& e) {
            // Each fragment is searched for separately, so one message can report several missing
            // parts.
            for (const char* want : c.expected)
                EXPECT_NE(std::string(e.what()).find(want), std::string::npos) << toml << "\ngave: " << e.what();
        }
    }
}
