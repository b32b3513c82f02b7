// The `setupkit` command beside this test program: exit codes and output.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>

#include "builder/output.h"
#include "tests/host/support.h"

using namespace setupkit;

namespace {

struct Outcome {
    int code;
    std::string output;  // stdout and stderr
};

Outcome Setupkit(const std::string& args, const TempDir& dir) {
    fs::path log = dir.path / "log.txt";
    std::string cmd = "'" + (ExecutableDir() / "setupkit").string() + "' " + args + " > '" + log.string() + "' 2>&1";
    int status = std::system(cmd.c_str());
    Outcome r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(log)};
    fs::remove(log);
    return r;
}

}  // namespace

TEST(Cli, BuildAndInspect) {
    if (!fs::exists(ExecutableDir() / "setupkit")) GTEST_SKIP() << "setupkit is not built beside the tests";
    TempDir dir;
    dir.Write("files/readme.txt", "hello");
    Bytes stub = FakeStub(2000);
    dir.Write("stub.exe", std::string(stub.begin(), stub.end()));
    dir.Write("setup.toml", "product = \"Cli\"\nsource = \"files\"\n");
    std::string p = "'" + dir.path.string() + "/";

    Outcome r = Setupkit("build " + p + "setup.toml' -o " + p + "setup.exe' --stub " + p + "stub.exe'", dir);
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
    EXPECT_NE(Setupkit("build " + p + "bad.toml' -o x --stub y", dir).output.find("bad.toml:2: unknown key 'sorce'"),
              std::string::npos);
}

TEST(Cli, UninstallerFromTheCommandLineOrBesideTheStub) {
    if (!fs::exists(ExecutableDir() / "setupkit")) GTEST_SKIP() << "setupkit is not built beside the tests";
    TempDir dir;
    dir.Write("files/readme.txt", "hello");
    Bytes stub = FakeStub(2000);
    dir.Write("stub/stub.exe", std::string(stub.begin(), stub.end()));
    dir.Write("tools/remove.exe", "MZ remover");
    dir.Write("setup.toml", "product = \"Cli\"\nsource = \"files\"\n[uninstaller]\n");
    std::string p = "'" + dir.path.string() + "/";
    std::string stubArg = " --stub " + p + "stub/stub.exe'";
    auto uninstallerOf = [&](const std::string& exe) {
        Outcome r = Setupkit("inspect " + p + exe + "'", dir);
        EXPECT_EQ(r.code, 0) << r.output;
        size_t at = r.output.find("Uninstaller program: ");
        return at == std::string::npos ? std::string("none") : r.output.substr(at + 21, r.output.find('\n', at) - at - 21);
    };

    Outcome r = Setupkit("build --dir " + p + "files' --product Dir --uninstaller " + p + "tools/remove.exe' -o " + p +
                             "dir.exe'" + stubArg, dir);
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(uninstallerOf("dir.exe"), "10 bytes");
    r = Setupkit("build --dir " + p + "files' --product Dir -o " + p + "plain.exe'" + stubArg, dir);
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(uninstallerOf("plain.exe"), "none");  // none unless asked for

    // A manifest that names no program gets the one beside the stub.
    r = Setupkit("build " + p + "setup.toml' -o " + p + "out.exe'" + stubArg, dir);
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.output.find("uninst.exe"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(dir.path / "out.exe"));
    dir.Write("stub/uninst.exe", "MZ bundled uninstaller");
    r = Setupkit("build " + p + "setup.toml' -o " + p + "out.exe'" + stubArg, dir);
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(uninstallerOf("out.exe"), "22 bytes");
}

TEST(Cli, PreviewWritesOneScreenOfTheManifest) {
    if (!fs::exists(ExecutableDir() / "setupkit")) GTEST_SKIP() << "setupkit is not built beside the tests";
    TempDir dir;
    Bytes stub = FakeStub(2000);
    dir.Write("stub.exe", std::string(stub.begin(), stub.end()));
    dir.Write("setup.toml", "product = \"Cli\"\n[[language]]\nname = \"English\"\n[[language]]\nname = \"Deutsch\"\n");
    dir.Write("bare.toml", "product = \"Cli\"\nscreens = [\"welcome\"]\n[look]\ndefault = false\n[[look.bar_control]]\nid = 2\nkind = \"button\"\n"
                           "rect = [400, 10, 475, 33]\n[look.welcome]\n");
    std::string p = "'" + dir.path.string() + "/", stubArg = " --stub " + p + "stub.exe'";

    Outcome r = Setupkit("preview " + p + "setup.toml' licence --language 1 -o " + p + "licence.exe'" + stubArg, dir);
    ASSERT_EQ(r.code, 0) << r.output;
    WalkedPackage w = Walk(ReadFile(dir.path / "licence.exe"));
    EXPECT_EQ(Bodies(w, BLOCK_PREVIEW)[0], (Bytes{SCREEN_LICENSE, 0, 1, 0}));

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
    EXPECT_EQ(Setupkit("preview " + p + "bare.toml' welcome -o " + p + "out.exe'" + stubArg, dir).code, 0);
}
