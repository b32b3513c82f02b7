// The `setupkit` command beside this test program: exit codes and output.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <map>

#include "builder/compress.h"
#include "builder/output.h"
#include "builder/setup_report.h"
#include "builder/sha256.h"
#include "tests/host/support.h"

using namespace setupkit;

namespace {

// What one run of the command left behind. `code` is the exit status, or -1 when the shell started
// for it did not exit normally. Since -1 also differs from 0, tests that expect a refusal look for
// its message in `output` as well as for a non-zero code.
struct Outcome {
    int code;
    std::string output;  // stdout and stderr
};

// `setupkit args`; with `memoryMb` its address space is limited to that
// (setrlimit through the shell's ulimit), so that a huge allocation fails.
Outcome Setupkit(const std::string& args, const TempDir& dir, size_t memoryMb = 0) {
    // The log lies in the test's own folder and has a fixed name, so a test runs one command at a
    // time and must not use log.txt for a file of its own.
    fs::path log = dir.path / "log.txt";
    // The program and the log are quoted here, but `args` goes to the shell as it is, so callers
    // quote their own paths. 2>&1 has to follow the redirection to the log: the other way round,
    // stderr would still go to the terminal.
    std::string cmd = "'" + (ExecutableDir() / "setupkit").string() + "' " + args + " > '" + log.string() + "' 2>&1";
    // ulimit -v counts in units of 1024 bytes: 256 MB becomes 262144. It holds for the shell that
    // std::system starts and for the command run from it, not for this test process. With && the
    // command does not run at all if the limit cannot be set.
    if (memoryMb) cmd = "ulimit -v " + std::to_string(memoryMb * 1024) + " && " + cmd;
    int status = std::system(cmd.c_str());
    Outcome r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(log)};
    // Removed once its text is in `r`: Snapshot compares the whole folder before and after a run,
    // and a log left there would count as something written.
    fs::remove(log);
    return r;
}

// Every entry below `root` with its contents (links as their targets), to
// see that a refused build wrote nothing.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    // Keys are paths relative to `root`. The iterator does not descend into linked folders, so a
    // link to a folder is one entry and its files appear just under their real place.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        // The entry is made before its kind is known, so a folder is recorded too, with an empty
        // text, and even a new empty folder makes two snapshots differ.
        std::string& v = out[e.path().lexically_relative(root).string()];
        // Links are asked for first because is_regular_file follows them: a link replaced by a
        // plain file with the same contents would otherwise look unchanged.
        if (e.is_symlink()) v = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file()) v = ReadText(e.path());
    }
    return out;
}

// Built from iterators, the string keeps zero bytes; from a plain char pointer it would end at the
// first one.
void WriteBytes(const TempDir& dir, const std::string& name, const Bytes& b) {
    dir.Write(name, std::string(b.begin(), b.end()));
}

}  // namespace

// Takes one small product through build and inspect, from a manifest and from a bare folder, then
// runs commands that have to fail. The order matters: setup.exe from the first build serves later
// as a stub that must be refused.
TEST(Cli, BuildAndInspect) {
    if (!fs::exists(ExecutableDir() / "setupkit")) GTEST_SKIP() << "setupkit is not built beside the tests";
    TempDir dir;
    dir.Write("files/readme.txt", "hello");
    Bytes stub = FakeStub(2000);
    dir.Write("stub.exe", std::string(stub.begin(), stub.end()));
    dir.Write("uninst.exe", "MZ the builder's uninstaller");  // --dir installs it
    dir.Write("setup.toml", "product = \"Cli\"\nsource = \"files\"\n");
    // `p` opens a single quote that the argument has to close: p + "setup.toml'" gives
    // '/folder/setup.toml' as one shell word. A use without the closing quote would swallow the
    // arguments after it.
    std::string p = "'" + dir.path.string() + "/";

    Outcome r = Setupkit("build " + p + "setup.toml' -o " + p + "setup.exe' --stub " + p + "stub.exe'", dir);
    // An assertion, not an expectation, because the steps below need setup.exe to exist.
    ASSERT_EQ(r.code, 0) << r.output;
    r = Setupkit("inspect " + p + "setup.exe' --verify", dir);
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("readme.txt"), std::string::npos) << r.output;

    r = Setupkit("build --dir " + p + "files' --product Dir --silent -o " + p + "dir.exe' --stub " + p + "stub.exe'", dir);
    EXPECT_EQ(r.code, 0) << r.output;
    r = Setupkit("build " + p + "setup.toml' --silent -o " + p + "silent.exe' --stub " + p + "stub.exe'", dir);
    EXPECT_EQ(r.code, 0) << r.output;
    r = Setupkit("inspect " + p + "silent.exe'", dir);
    EXPECT_NE(r.output.find("silent"), std::string::npos) << r.output;

    // Failures: a message, a non-zero code, no output file.
    dir.Write("bad.toml", "product = \"Cli\"\nsorce = \"files\"\n");
    // The build commands share the output name out.exe, which nothing before them creates, so one
    // check in the loop serves them all. Besides the bad manifest and the two bad stubs, they
    // leave out --product with --dir, give --product together with a manifest, and inspect a stub
    // that has no package behind it.
    const std::string failing[] = {
        "build " + p + "bad.toml' -o " + p + "out.exe' --stub " + p + "stub.exe'",
        "build " + p + "setup.toml' -o " + p + "out.exe' --stub " + p + "setup.exe'",  // already a setup file
        "build " + p + "setup.toml' -o " + p + "out.exe' --stub " + p + "missing.exe'",
        "build --dir " + p + "files' -o " + p + "out.exe' --stub " + p + "stub.exe'",
        "build " + p + "setup.toml' --product X -o " + p + "out.exe' --stub " + p + "stub.exe'",
        "inspect " + p + "stub.exe'",
    };
    for (const auto& args : failing) {
        r = Setupkit(args, dir);
        EXPECT_NE(r.code, 0) << args;
        EXPECT_NE(r.output.find("setupkit: "), std::string::npos) << args << "\n" << r.output;
        EXPECT_FALSE(fs::exists(dir.path / "out.exe")) << args;
    }
    // The mistake in the manifest has to be reported with its file and line, whatever the short
    // names given for output and stub refer to.
    EXPECT_NE(Setupkit("build " + p + "bad.toml' -o x --stub y", dir).output.find("bad.toml:2: unknown key 'sorce'"),
              std::string::npos);
}

// Follows where the uninstaller comes from: named by an option, turned off, or taken from
// uninst.exe beside the stub. The stub has a folder of its own so that nothing lies beside it
// until the test writes uninst.exe there; the builds before that point rely on its absence.
TEST(Cli, UninstallerFromTheCommandLineOrBesideTheStub) {
    if (!fs::exists(ExecutableDir() / "setupkit")) GTEST_SKIP() << "setupkit is not built beside the tests";
    TempDir dir;
    dir.Write("files/readme.txt", "hello");
    Bytes stub = FakeStub(2000);
    dir.Write("stub/stub.exe", std::string(stub.begin(), stub.end()));
    dir.Write("tools/remove.exe", "MZ remover");
    // The empty [uninstaller] table asks for an uninstaller without naming its program, which
    // leaves the one beside the stub.
    dir.Write("setup.toml", "product = \"Cli\"\nsource = \"files\"\n[uninstaller]\n");
    std::string p = "'" + dir.path.string() + "/";
    std::string stubArg = " --stub " + p + "stub/stub.exe'";
    // Reads the answer from the inspect report. The label is 21 characters long, so the text from
    // at + 21 up to the line's end is the value, such as "10 bytes"; a report without the label
    // gives "none".
    auto uninstallerOf = [&](const std::string& exe) {
        Outcome r = Setupkit("inspect " + p + exe + "'", dir);
        EXPECT_EQ(r.code, 0) << r.output;
        size_t at = r.output.find("Uninstaller program: ");
        return at == std::string::npos ? std::string("none") : r.output.substr(at + 21, r.output.find('\n', at) - at - 21);
    };

    Outcome r = Setupkit("build --dir " + p + "files' --product Dir --uninstaller " + p + "tools/remove.exe' -o " + p +
                             "dir.exe'" + stubArg, dir);
    ASSERT_EQ(r.code, 0) << r.output;
    // "MZ remover" is 10 bytes long, so the size tells this program from the bundled one of 22
    // bytes used further down.
    EXPECT_EQ(uninstallerOf("dir.exe"), "10 bytes");
    r = Setupkit("build --dir " + p + "files' --product Dir --no-uninstaller -o " + p + "plain.exe'" + stubArg, dir);
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(uninstallerOf("plain.exe"), "none");
    r = Setupkit("build --dir " + p + "files' --product Dir --no-uninstaller --uninstaller " + p +
                     "tools/remove.exe' -o " + p + "out.exe'" + stubArg, dir);
    EXPECT_NE(r.code, 0) << "one or the other";

    // A manifest that names no program, and --dir without --uninstaller,
    // get the one beside the stub; without it they fail and say what to do.
    for (const std::string& build : {"build " + p + "setup.toml'", "build --dir " + p + "files' --product Dir"}) {
        r = Setupkit(build + " -o " + p + "out.exe'" + stubArg, dir);
        EXPECT_NE(r.code, 0) << build;
        EXPECT_NE(r.output.find("stub/uninst.exe' is not a file (beside the stub)"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("--no-uninstaller"), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(dir.path / "out.exe"));
    }
    // From here on a program lies beside the stub, and the same two commands that were refused
    // above must succeed.
    dir.Write("stub/uninst.exe", "MZ bundled uninstaller");
    for (const std::string& build : {"build " + p + "setup.toml'", "build --dir " + p + "files' --product Dir"}) {
        r = Setupkit(build + " -o " + p + "out.exe'" + stubArg, dir);
        ASSERT_EQ(r.code, 0) << r.output;
        EXPECT_EQ(uninstallerOf("out.exe"), "22 bytes") << build;
        // Removed so that the second command is judged by the file it writes itself, not by one
        // left from the first.
        fs::remove(dir.path / "out.exe");
    }
}

// A preview has to carry the chosen screen and language set but no file data, and a wrong screen,
// set or option has to be refused with its reason.
TEST(Cli, PreviewWritesOneScreenOfTheManifest) {
    if (!fs::exists(ExecutableDir() / "setupkit")) GTEST_SKIP() << "setupkit is not built beside the tests";
    TempDir dir;
    Bytes stub = FakeStub(2000);
    dir.Write("stub.exe", std::string(stub.begin(), stub.end()));
    // Data that does not compress, too large to hide in the size of a preview.
    std::string noise(100000, '\0');
    // A fixed seed gives the same bytes in each run. The 32-bit state wraps around on overflow,
    // and its top byte is taken because the low bits of such a generator repeat after short
    // periods. The first state is 1103515245 + 12345 = 1103527590, whose top byte is 65.
    uint32_t seed = 1;
    for (char& c : noise) c = (char)((seed = seed * 1103515245u + 12345u) >> 24);
    dir.Write("files/big.bin", noise);
    // Two language sets, numbered 0 and 1: --language 1 below picks the second, and --language 2
    // is the first number out of range.
    dir.Write("setup.toml", "product = \"Cli\"\nsource = \"files\"\n[[language]]\nname = \"English\"\n[[language]]\nname = \"Deutsch\"\n");
    // With the default look off and a layout for the welcome screen alone, this manifest can
    // preview "welcome" but has nothing to show for "finish".
    dir.Write("bare.toml", "product = \"Cli\"\nscreens = [\"welcome\"]\n[look]\ndefault = false\n[[look.bar_control]]\nid = 2\nkind = \"button\"\n"
                           "rect = [400, 10, 475, 33]\n[look.welcome]\n");
    std::string p = "'" + dir.path.string() + "/", stubArg = " --stub " + p + "stub.exe'";

    Outcome r = Setupkit("preview " + p + "setup.toml' licence --language 1 -o " + p + "licence.exe'" + stubArg, dir);
    ASSERT_EQ(r.code, 0) << r.output;
    WalkedPackage w = Walk(ReadFile(dir.path / "licence.exe"));
    // The body is four bytes: the screen's number and the language set 1, each followed by a zero
    // byte.
    EXPECT_EQ(Bodies(w, BLOCK_PREVIEW)[0], (Bytes{SCREEN_LICENSE, 0, 1, 0}));
    // It shows one screen and installs nothing: no file data.
    EXPECT_TRUE(w.fileData.empty());
    // The file packed by the manifest holds 100000 bytes that hardly shrink, so a preview below
    // 50000 cannot contain them.
    EXPECT_LT(fs::file_size(dir.path / "licence.exe"), 50000u);
    r = Setupkit("inspect " + p + "licence.exe' --verify", dir);
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("A preview carries no file data"), std::string::npos) << r.output;
    // The file is still listed by name although its data is left out, so the report must describe
    // such a setup and --verify must accept it.
    EXPECT_NE(r.output.find("big.bin"), std::string::npos) << r.output;

    const std::pair<std::string, std::string> failing[] = {
        {"preview " + p + "setup.toml' licenze -o " + p + "out.exe'" + stubArg, "'licenze' is not a screen"},
        {"preview " + p + "setup.toml' welcome --language 2 -o " + p + "out.exe'" + stubArg, "language sets 0 to 1"},
        {"preview " + p + "bare.toml' finish -o " + p + "out.exe'" + stubArg, "no layout"},
        {"preview " + p + "setup.toml' welcome" + stubArg, "--output is required"},
    };
    for (const auto& [args, reason] : failing) {
        r = Setupkit(args, dir);
        EXPECT_NE(r.code, 0) << args;
        EXPECT_NE(r.output.find(reason), std::string::npos) << args << "\n" << r.output;
        EXPECT_FALSE(fs::exists(dir.path / "out.exe")) << args;
    }
    // The counterpart to the "no layout" case: the same manifest works for the screen it does lay
    // out, so that refusal was about the screen and not about the manifest.
    EXPECT_EQ(Setupkit("preview " + p + "bare.toml' welcome -o " + p + "out.exe'" + stubArg, dir).code, 0);
}

TEST(Cli, VersionAndAnOutputInAFolderStillToBeMade) {
    if (!fs::exists(ExecutableDir() / "setupkit")) GTEST_SKIP() << "setupkit is not built beside the tests";
    TempDir dir;
    Outcome r = Setupkit("--version", dir);
    EXPECT_EQ(r.code, 0) << r.output;
    // Compares the first nine characters, the name and the space after it. This also rules out
    // empty output, which the check for a single line below would let through, since npos equals
    // size() - 1 for an empty string.
    EXPECT_EQ(r.output.compare(0, 9, "setupkit "), 0) << r.output;
    EXPECT_NE(r.output.find_first_of("0123456789"), std::string::npos) << r.output;
    // The first line break must be the last character. A second line would put the first break
    // earlier, and text without any break gives npos, which fails too.
    EXPECT_EQ(r.output.find('\n'), r.output.size() - 1) << "one line: " << r.output;

    Bytes stub = FakeStub(2000);
    dir.Write("stub.exe", std::string(stub.begin(), stub.end()));
    dir.Write("files/readme.txt", "hello");
    dir.Write("setup.toml", "product = \"Cli\"\nsource = \"files\"\n");
    // The unknown variable is on the third line, as the expected bad.toml:3 says. Single quotes
    // make it a literal TOML string, in which the backslash is an ordinary character.
    dir.Write("bad.toml", "product = \"Cli\"\nsource = \"files\"\ninstall_dir = '#ProgramFiles#\\Cli'\n");
    std::string p = "'" + dir.path.string() + "/", stubArg = " --stub " + p + "stub.exe'";
    // Neither dist nor dist/1.0 exists yet, so the build has to make both levels. The manifest has
    // no [uninstaller] table, which is why it builds with no uninst.exe beside the stub.
    r = Setupkit("build " + p + "setup.toml' -o " + p + "dist/1.0/setup.exe'" + stubArg, dir);
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_TRUE(fs::is_regular_file(dir.path / "dist" / "1.0" / "setup.exe"));
    // A build that fails makes no folder.
    r = Setupkit("build " + p + "bad.toml' -o " + p + "failed/setup.exe'" + stubArg, dir);
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.output.find("bad.toml:3: install_dir: unknown path variable '#ProgramFiles#'"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(dir.path / "failed"));
}

// Downloaded files: their data files go into the --downloads folder, which
// a package with such files needs, and inspect names each one with its hash.
TEST(Cli, DownloadedFilesGoToTheirFolder) {
    if (!fs::exists(ExecutableDir() / "setupkit")) GTEST_SKIP() << "setupkit is not built beside the tests";
    TempDir dir;
    Bytes stub = FakeStub(2000);
    dir.Write("stub.exe", std::string(stub.begin(), stub.end()));
    dir.Write("files/readme.txt", "read me");
    // big.dat and same.dat have the same 20000 bytes under two names, so that sharing one data
    // file can be seen in the --downloads folder.
    dir.Write("files/big.dat", std::string(20000, 'b'));
    dir.Write("files/same.dat", std::string(20000, 'b'));
    dir.Write("setup.toml", "product = \"Cli\"\nsource = \"files\"\ndownload_base = \"http://example.com/cli/\"\n"
                            "[[file]]\npath = \"big.dat\"\ndownload = true\n[[file]]\npath = \"same.dat\"\ndownload = true\n");
    std::string p = "'" + dir.path.string() + "/", stubArg = " --stub " + p + "stub.exe'";

    // Two refusals: downloaded files without a folder to put them in, and a folder inside the
    // source. The loop also checks that files/web was not created, so the refusal must come before
    // any folder is made.
    const std::pair<std::string, std::string> failing[] = {
        {"build " + p + "setup.toml' -o " + p + "out.exe'" + stubArg, "give --downloads DIR"},
        {"build " + p + "setup.toml' -o " + p + "out.exe' --downloads " + p + "files/web'" + stubArg, "lies inside"},
    };
    for (const auto& [args, reason] : failing) {
        Outcome r = Setupkit(args, dir);
        EXPECT_NE(r.code, 0) << args;
        EXPECT_NE(r.output.find(reason), std::string::npos) << args << "\n" << r.output;
        EXPECT_FALSE(fs::exists(dir.path / "out.exe")) << args;
        EXPECT_FALSE(fs::exists(dir.path / "files" / "web")) << args;
    }

    Outcome r = Setupkit("build " + p + "setup.toml' -o " + p + "setup.exe' --downloads " + p + "web'" + stubArg, dir);
    ASSERT_EQ(r.code, 0) << r.output;
    // Plain http is a warning and not an error: the build above has already been required to
    // return 0. The 3 is the line of download_base in the manifest.
    EXPECT_NE(r.output.find("warning: " + (dir.path / "setup.toml").string() + ":3: download_base: plain http"),
              std::string::npos)
        << r.output;
    // The test does not assume how data files are named: it lists the folder and uses the name
    // found there for the checks on the report.
    std::vector<fs::path> written;
    for (const auto& e : fs::directory_iterator(dir.path / "web")) written.push_back(e.path().filename());
    ASSERT_EQ(written.size(), 1u) << "the two files share one data file";
    r = Setupkit("inspect " + p + "setup.exe' --verify", dir);
    EXPECT_EQ(r.code, 0) << r.output;
    for (const std::string& want :
         {std::string("downloads from \"http://example.com/cli/\""), std::string("DOWNLOAD_HASHES"),
          "data file " + written[0].string() + ", SHA-256 "}) {
        EXPECT_NE(r.output.find(want), std::string::npos) << want << "\n" << r.output;
    }
    // The hash is worked out afresh from the file on disk, so the report has to agree with what
    // would really be downloaded and not just with itself.
    Bytes data = ReadFile(dir.path / "web" / written[0]);
    auto digest = Sha256Of(data.data(), data.size());
    std::string hex;
    // High half of the byte first, then the low half: 0xA7 becomes "a7". The comma keeps both
    // additions in the loop's single statement.
    for (uint8_t b : digest) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
    EXPECT_NE(r.output.find("SHA-256 " + hex), std::string::npos) << r.output;
}

// An output that is an input, or that lies in a source folder (where the
// next build would pack it), is refused before anything is written.
TEST(Cli, RefusesAnOutputThatIsAnInputOrInASourceFolder) {
    if (!fs::exists(ExecutableDir() / "setupkit")) GTEST_SKIP() << "setupkit is not built beside the tests";
    TempDir dir;
    dir.Write("files/readme.txt", "hello");
    dir.Write("licence.txt", "Use it well.");
    WriteBytes(dir, "side.png", PngFile(2, 2, std::vector<uint8_t>(16, 0x80)));
    dir.Write("remove.exe", "MZ remover");
    WriteBytes(dir, "stub.exe", FakeStub(2000));
    dir.Write("uninst.exe", "MZ the builder's uninstaller");
    // Names one input of each sort, a text, a picture and a program, so that the cases below can
    // aim the output at each in turn.
    dir.Write("setup.toml", "product = \"Cli\"\nsource = \"files\"\n[messages.licence]\nlicence = { file = \"licence.txt\" }\n"
                            "[look]\nside_image = \"side.png\"\n[uninstaller]\nprogram = \"remove.exe\"\n");
    fs::create_symlink("setup.toml", dir.path / "link.toml");
    // A hard link has no target to resolve: its path stays hard.toml however it is normalised.
    // That it is the manifest can be told just from the identity of the file, which is what this
    // case exercises, unlike the symbolic link above.
    fs::create_hard_link(dir.path / "setup.toml", dir.path / "hard.toml");
    fs::create_directory_symlink("files", dir.path / "alias");
    std::string p = "'" + dir.path.string() + "/", stub = " --stub " + p + "stub.exe'";
    // Shows that the manifest, its inputs and the stub are in order, so that the refusals below
    // come from the choice of output alone.
    ASSERT_EQ(Setupkit("build " + p + "setup.toml' -o " + p + "good.exe'" + stub, dir).code, 0) << "the manifest builds";
    fs::remove(dir.path / "good.exe");

    // Both prefixes end in "-o " and the loop adds the quoted output path, so a case differs from
    // its neighbours in the output and the expected reason.
    const std::string build = "build " + p + "setup.toml'" + stub + " -o ";
    const std::string folder = "build --dir " + p + "files' --product Dir" + stub + " -o ";
    struct Case {
        std::string command, output, reason;
    };
    const Case cases[] = {
        {build, "setup.toml", "is a file this build reads"},
        {build, "files/../setup.toml", "is a file this build reads"},
        {build, "link.toml", "under another name"},
        {build, "hard.toml", "is '" + dir.path.string() + "/setup.toml' under another name"},
        {build, "licence.txt", "is a file this build reads"},
        {build, "side.png", "is a file this build reads"},
        {build, "remove.exe", "is a file this build reads"},
        {build, "stub.exe", "is a file this build reads"},
        {build, "files/readme.txt", "lies inside '" + dir.path.string() + "/files'"},
        {build, "files/setup.exe", "lies inside '" + dir.path.string() + "/files'"},
        {build, "alias/setup.exe", "so the next build would pack it"},
        {"preview " + p + "setup.toml' welcome" + stub + " -o ", "licence.txt", "is a file this build reads"},
        {folder, "files/setup.exe", "lies inside '" + dir.path.string() + "/files'"},
        {folder, "files/readme.txt", "lies inside"},
        {folder, "stub.exe", "is a file this build reads"},
        {folder, "uninst.exe", "is a file this build reads"},
        {"build --dir " + p + "files' --product Dir --uninstaller " + p + "remove.exe'" + stub + " -o ", "remove.exe",
         "is a file this build reads"},
    };
    // Taken after the inputs and links are in place. Many of the outputs below already exist, so
    // asking whether the file exists would prove nothing; comparing contents also shows an input
    // that was overwritten.
    const auto before = Snapshot(dir.path);
    for (const Case& c : cases) {
        Outcome r = Setupkit(c.command + p + c.output + "'", dir);
        EXPECT_NE(r.code, 0) << c.output;
        // The message has to quote the path as it was given: "files/../setup.toml" is expected
        // with its dots, not in a shortened form.
        EXPECT_NE(r.output.find("the output '" + dir.path.string() + "/" + c.output + "'"), std::string::npos)
            << c.output << "\n" << r.output;
        EXPECT_NE(r.output.find(c.reason), std::string::npos) << c.output << "\n" << r.output;
        EXPECT_EQ(Snapshot(dir.path), before) << c.output << ": something was written";
    }
}

// The body of the first block `id` replaced by a compressed one: method and
// stream, declaring `claimed` unpacked bytes.
Bytes WithBody(const Bytes& file, uint16_t id, uint32_t claimed, Compression method, const Bytes& stream) {
    // `file` stays as it is; the result is a new file with the first matching block exchanged.
    // Blocks behind it move when the new one differs in length.
    for (const InspectedBlock& b : InspectSetupFile(file).blocks) {
        if (b.id != id) continue;
        // Eight bytes of header (id, flags and body size), then five that open a compressed body:
        // the claimed unpacked size in four and the method in one.
        Bytes block(8 + 5);
        PutU16(&block[0], id);
        PutU16(&block[2], BLOCKF_COMPRESSED);
        // The size counts the body without the header: a stream of 100 bytes gives 105 here and a
        // block of 113 bytes in all.
        PutU32(&block[4], (uint32_t)(5 + stream.size()));
        PutU32(&block[8], claimed);
        block[12] = method == Compression::Bzip2 ? METHOD_BZIP2 : METHOD_ZLIB;
        block.insert(block.end(), stream.begin(), stream.end());
        Bytes out(file.begin(), file.begin() + b.offset);
        out.insert(out.end(), block.begin(), block.end());
        // Goes on behind the old block, whose length is its 8 header bytes plus its own body size,
        // not that of the new one.
        out.insert(out.end(), file.begin() + b.offset + 8 + b.size, file.end());
        return out;
    }
    // Marks the test as failed without leaving it; the unchanged file gives the caller something
    // valid to go on with.
    ADD_FAILURE() << "no block " << id;
    return file;
}

// Sizes claimed by a small setup, or bodies a few bytes unpack to, never
// make inspect or --verify allocate without bound: in a quarter of a
// gigabyte of address space each ends with a report, not std::bad_alloc.
TEST(Cli, InspectRefusesAbsurdSizesInLittleMemory) {
    if (!fs::exists(ExecutableDir() / "setupkit")) GTEST_SKIP() << "setupkit is not built beside the tests";
    PackageSpec spec = DefaultPackage("Big");
    FileSpec small, large;
    small.path = "readme.txt";
    small.data = ToBytes("hello");
    large.path = "zeros.bin";
    large.data.assign(192u << 20, 0);  // unpacked whole, it would not fit
    spec.languages[0].files = {small};
    // The uninstall entry and the program below are set so that the package has an UNINSTALL_KEYS
    // block to tamper with; the assertion on keysAt checks that it is there.
    spec.languages[0].flags |= LBF_UNINSTALL_ENTRY;
    spec.uninstaller = UninstallerSpec{ToBytes("MZ remover")};
    Bytes good = FakeStub(1100), package = BuildPackage(spec);
    good.insert(good.end(), package.begin(), package.end());
    spec.languages[0].files = {small, large};
    Bytes bigFile = FakeStub(1100);
    package = BuildPackage(spec);
    bigFile.insert(bigFile.end(), package.begin(), package.end());
    large.data.clear();

    // 0 means not found. It cannot be a real place, because the stub stands in front of the
    // package.
    uint32_t keysAt = 0;
    for (const InspectedBlock& b : InspectSetupFile(good).blocks)
        if (b.id == BLOCK_UNINSTALL_KEYS) keysAt = b.offset;
    ASSERT_NE(keysAt, 0u);
    // The four bytes behind the header are a claimed unpacked size just in a compressed block; in
    // a plain one the write below would change the keys themselves.
    ASSERT_TRUE(GetU16(&good[keysAt + 2]) & BLOCKF_COMPRESSED);
    Bytes keys = Bodies(Walk(good), BLOCK_UNINSTALL_KEYS)[0];
    Bytes fuzzed = good;  // the setup the fuzzer found: its keys claim 405 MB
    // Changes the claimed size alone, 8 bytes into the block, and leaves the compressed stream as
    // it was.
    PutU32(&fuzzed[keysAt + 8], 405000000);
    // 32 MiB of zeros read as empty blocks of 8 header bytes each: 33554432 / 8 = 4194304, the
    // count the report for logs.exe must give.
    Bytes zeros(32u << 20, 0);  // 4 million empty log blocks, or an image table of damaged entries
    Bytes images = zeros;
    PutU32(&images[0], 0xFFFFFFFF);

    struct Case {
        const char* name;
        Bytes file;
        std::string expected;
    };
    // The first two files claim far more than their streams hold. The next two claim their true
    // size but unpack to a vast number of entries, which the report has to sum up. The last is in
    // order and must verify although its 192 MiB of zeros nearly fill the limit.
    const Case cases[] = {
        {"fuzzed.exe", fuzzed, "(UNINSTALL_KEYS): declares 405000000 unpacked bytes from "},
        {"claims.exe", WithBody(good, BLOCK_UNINSTALL_KEYS, 400000000, Compression::Bzip2, CompressStream(Compression::Bzip2, keys.data(), keys.size())),
         "(UNINSTALL_KEYS): decompresses to " + std::to_string(keys.size()) + " bytes, declares 400000000"},
        {"logs.exe", WithBody(good, BLOCK_UNINSTALL_KEYS, (uint32_t)zeros.size(), Compression::Bzip2, CompressStream(Compression::Bzip2, zeros.data(), zeros.size())),
         "the uninstall keys of set 0 hold 4194304 blocks 0x0000"},
        {"images.exe", WithBody(good, BLOCK_IMAGES, (uint32_t)images.size(), Compression::Bzip2, CompressStream(Compression::Bzip2, images.data(), images.size())),
         "more images of the image table are damaged"},
        {"big.exe", bigFile, "All files unpack to their size and checksum."},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // Each file stays below 1 MiB, so what strains the 256 MB limit is what the file claims or
        // unpacks to, not its own length.
        ASSERT_LT(c.file.size(), 1u << 20) << c.name;
        WriteBytes(dir, c.name, c.file);
        // The exit code is left out of the checks because the cases differ in it: big.exe is in
        // order and the others are not. The expected text decides instead.
        Outcome r = Setupkit("inspect '" + (dir.path / c.name).string() + "' --verify", dir, 256);
        EXPECT_EQ(r.output.find("bad_alloc"), std::string::npos) << c.name << "\n" << r.output.substr(0, 2000);
        EXPECT_NE(r.output.find(c.expected), std::string::npos) << c.name << "\n" << r.output.substr(0, 2000);
    }
    WriteBytes(dir, "good.exe", good);
    // The untouched setup passes under the same limit, which shows that 256 MB is enough for the
    // program itself.
    EXPECT_EQ(Setupkit("inspect '" + (dir.path / "good.exe").string() + "' --verify", dir, 256).code, 0);
}

// A link in the source folder that points out of it brings a file from
// elsewhere on this machine into the product: a warning naming both, or an
// error with follow_links = false.
TEST(Cli, LinksOutOfTheSourceFolderWarnOrAreRefused) {
    if (!fs::exists(ExecutableDir() / "setupkit")) GTEST_SKIP() << "setupkit is not built beside the tests";
    TempDir dir;
    // The temporary folder may itself be reached through a link. Messages name a link by the path
    // given (dir.path) but its target by the resolved one (root), so the expected texts need both.
    fs::path root = fs::canonical(dir.path);
    dir.Write("files/readme.txt", "hello");
    dir.Write("elsewhere/secret.txt", "not for the product");
    dir.Write("elsewhere/docs/guide.txt", "a guide");
    // A relative target counts from the folder the link is in, so it starts with ../ to leave
    // files/. The folder link below uses an absolute path, which covers both ways of pointing out.
    fs::create_symlink("../elsewhere/secret.txt", dir.path / "files" / "secret.txt");
    fs::create_directory_symlink(root / "elsewhere" / "docs", dir.path / "files" / "docs");
    fs::create_symlink("readme.txt", dir.path / "files" / "same.txt");  // inside: no word
    WriteBytes(dir, "stub.exe", FakeStub(2000));
    dir.Write("uninst.exe", "MZ the builder's uninstaller");  // --dir installs it
    dir.Write("setup.toml", "product = \"Cli\"\nsource = \"files\"\n");
    dir.Write("strict.toml", "product = \"Cli\"\nsource = \"files\"\nfollow_links = false\n");
    std::string p = "'" + dir.path.string() + "/", stub = " --stub " + p + "stub.exe'";
    const std::string warnings[] = {
        "warning: '" + dir.path.string() + "/files/secret.txt' is a link to '" + root.string() +
            "/elsewhere/secret.txt', outside the source folder",
        "warning: '" + dir.path.string() + "/files/docs' is a link to '" + root.string() + "/elsewhere/docs', outside",
    };

    for (const std::string& command : {"build " + p + "setup.toml'", "build --dir " + p + "files' --product Dir"}) {
        Outcome r = Setupkit(command + stub + " -o " + p + "out.exe'", dir);
        ASSERT_EQ(r.code, 0) << command << "\n" << r.output;
        for (const auto& w : warnings) EXPECT_NE(r.output.find(w), std::string::npos) << command << "\n" << r.output;
        EXPECT_EQ(r.output.find("same.txt"), std::string::npos) << r.output;
        // Linked files are packed under the link's place in the source, so the guide appears as
        // docs\guide.txt, with no trace of elsewhere.
        std::string listing = Setupkit("inspect " + p + "out.exe'", dir).output;
        for (const char* packed : {"secret.txt", "docs\\guide.txt", "same.txt"})
            EXPECT_NE(listing.find(packed), std::string::npos) << packed << "\n" << listing;
        fs::remove(dir.path / "out.exe");
        // What a link brings in is an input like the rest.
        r = Setupkit(command + stub + " -o " + p + "elsewhere/docs/out.exe'", dir);
        // elsewhere/docs is not under files/ by its path; it counts as a source folder just
        // because files/docs leads there. The message therefore names the resolved folder.
        EXPECT_NE(r.output.find("lies inside '" + root.string() + "/elsewhere/docs'"), std::string::npos) << r.output;
        r = Setupkit(command + stub + " -o " + p + "elsewhere/secret.txt'", dir);
        EXPECT_NE(r.output.find("a file this build reads"), std::string::npos) << r.output;
        EXPECT_TRUE(ReadText(dir.path / "elsewhere" / "secret.txt") == "not for the product") << "overwritten";
    }

    Outcome r = Setupkit("build " + p + "strict.toml'" + stub + " -o " + p + "out.exe'", dir);
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.output.find("strict.toml:2: source: '" + dir.path.string() + "/files/docs' is a link to '" + root.string() +
                            "/elsewhere/docs', outside the source folder (follow_links = false)"),
              std::string::npos)
        << r.output;
    EXPECT_FALSE(fs::exists(dir.path / "out.exe"));
}
