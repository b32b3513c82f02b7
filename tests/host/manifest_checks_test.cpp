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

PackageSpec Parse(const TempDir& dir, const std::string& toml, BuildInputs* inputs = nullptr) {
    return ParseManifest(toml, "setup.toml", dir.path, inputs);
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
    PackageSpec p = Parse(dir, std::string(kHeader) + "exclude = [\"*.pdb\", \"*.bak\"]\n[[language]]\nname = \"E\"\n"
                                                      "[[language]]\nname = \"D\"\nexclude = [\"*.tmp\"]\n",
                          &inputs);
    std::vector<std::string> first = paths(p.languages[0]), second = paths(p.languages[1]);
    EXPECT_EQ(first.size(), 7u);
    EXPECT_EQ(std::count(first.begin(), first.end(), "hello.pdb"), 0);
    EXPECT_EQ(second.size(), 7u);
    EXPECT_EQ(std::count(second.begin(), second.end(), "hello.pdb"), 1);
    ASSERT_EQ(inputs.warnings.size(), 1u);
    EXPECT_NE(inputs.warnings[0].find("setup.toml:3: exclude: '*.bak' leaves nothing out"), std::string::npos) << inputs.warnings[0];

    // An excluded file is not there for a [[file]] table.
    ExpectError(dir, std::string(kHeader) + "exclude = [\"*.pdb\"]\n[[file]]\npath = \"hello.pdb\"\nread_only = true\n",
                {"file[0].path", "hello.pdb", "not a file of the source folder"});
    ExpectError(dir, std::string(kHeader) + "exclude = [\"../x\"]\n", {"setup.toml:3", "exclude", "'..'"});
    ExpectError(dir, std::string(kHeader) + "exclude = [\"\"]\n", {"setup.toml:3", "exclude", "empty"});
    ExpectError(dir, std::string(kHeader) + "exclude = [3]\n", {"setup.toml:3", "exclude", "patterns in quotes"});
}
