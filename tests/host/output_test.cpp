// Writing setup files: the stub rules, and nothing left behind on failure.
#include <gtest/gtest.h>

#include <cstring>

#include "builder/output.h"
#include "format/container.h"
#include "tests/host/support.h"

using namespace setupkit;

namespace {

// The order of directory_iterator is unspecified, so the names are sorted before the tests compare
// them with fixed lists. It does not descend into subfolders: a nested folder counts as its own
// name alone.
std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(Output, StubRules) {
    struct Case {
        size_t size;
        long signatureAt;  // -1: none
        const char* refusal;  // null: accepted
    };
    // The rows sit on both sides of each limit. A stub of 199,995 bytes would put the end of a
    // six-byte signature at 200,001, one past the searched range. A signature at 49994 fills the
    // last six bytes of its stub (49994 + 6 = 50000), so a search that stops one position early
    // fails here.
    const Case cases[] = {
        {1019, -1, "only 1019 bytes"},
        {1020, -1, nullptr},
        {199994, -1, nullptr},           // the signature ends at 200,000: still found
        {199995, -1, "first 200,000 bytes"},
        {50000, 1500, "signature at offset 1500"},
        {50000, 49994, "signature at offset 49994"},
        {50000, 10, "signature at offset 10"},
    };
    for (const Case& c : cases) {
        Bytes stub = FakeStub(c.size);
        if (c.signatureAt >= 0) memcpy(&stub[c.signatureAt], PACKAGE_MAGIC, 6);
        if (!c.refusal) {
            EXPECT_NO_THROW(CheckStub(stub)) << c.size;
            continue;
        }
        try {
            CheckStub(stub);
            // Reached when CheckStub returns normally. ADD_FAILURE records the failure without
            // throwing a BuildError, so the handler below is not entered.
            ADD_FAILURE() << c.size << ": accepted";
        } catch (const BuildError& e) {
            EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
        }
    }
}

TEST(Output, SetupFileIsStubThenPackage) {
    TempDir dir;
    Bytes stub = FakeStub(30000);
    PackageSpec spec = DefaultPackage("Hello");
    fs::path out = dir.path / "setup.exe";
    WriteSetupFile(stub, spec, out);
    std::string written = ReadText(out);
    // Building the package a second time gives the expected bytes. This works because the same
    // spec yields the same output on every run.
    Bytes package = BuildPackage(spec);
    ASSERT_EQ(written.size(), stub.size() + package.size());
    EXPECT_EQ(Bytes(written.begin(), written.begin() + stub.size()), stub);
    EXPECT_EQ(Bytes(written.begin() + stub.size(), written.end()), package);
    // The search starts at offset 0, so getting 30000 back also proves that the stub itself holds
    // no earlier match.
    EXPECT_EQ(FindPackageSignature((const uint8_t*)written.data(), (uint32_t)written.size(), 0), stub.size());
    EXPECT_EQ(Names(dir.path), std::vector<std::string>{"setup.exe"});
}

TEST(Output, FailureLeavesNothingAndKeepsTheOldFile) {
    TempDir dir;
    PackageSpec bad = DefaultPackage("Hello");
    bad.languages[0].files.resize(2);
    // Two entries with the same path make BuildPackage refuse the package, so the failure comes
    // after a good stub has been supplied.
    bad.languages[0].files[0].path = bad.languages[0].files[1].path = "same.txt";
    fs::path out = dir.path / "setup.exe";

    EXPECT_THROW(WriteSetupFile(FakeStub(), bad, out), BuildError);
    EXPECT_TRUE(Names(dir.path).empty());

    dir.Write("setup.exe", "the previous installer");
    EXPECT_THROW(WriteSetupFile(FakeStub(), bad, out), BuildError);
    // Here the package is good and the stub is refused: 100 bytes is below the minimum of 1,020.
    EXPECT_THROW(WriteSetupFile(FakeStub(100), DefaultPackage("Hello"), out), BuildError);
    EXPECT_EQ(ReadText(out), "the previous installer");
    EXPECT_EQ(Names(dir.path), std::vector<std::string>{"setup.exe"});

    // A folder in the way of the output: the rename fails, the temporary file goes.
    fs::create_directories(dir.path / "taken" / "inside");
    EXPECT_THROW(WriteSetupFile(FakeStub(), DefaultPackage("Hello"), dir.path / "taken"), BuildError);
    EXPECT_EQ(Names(dir.path), (std::vector<std::string>{"setup.exe", "taken"}));
}

// The output's folder is made when it is missing, but only for a complete
// package: a build that fails leaves no folder behind.
TEST(Output, MakesTheOutputFolderOnlyForAFinishedFile) {
    TempDir dir;
    PackageSpec bad = DefaultPackage("Hello");
    bad.languages[0].files.resize(2);
    bad.languages[0].files[0].path = bad.languages[0].files[1].path = "same.txt";
    dir.Write("plain.txt", "a file, not a folder");
    struct Case {
        fs::path output;
        bool good;                        // the package can be built
        std::vector<std::string> after;   // the names in dir afterwards
    };
    // The rows share one folder and run in order: "out", made by the first, stays in the later
    // lists, while "fresh" must not appear.
    const Case cases[] = {
        {dir.path / "out" / "deeper" / "setup.exe", true, {"out", "plain.txt"}},
        {dir.path / "fresh" / "setup.exe", false, {"out", "plain.txt"}},
        {dir.path / "plain.txt" / "sub" / "setup.exe", true, {"out", "plain.txt"}},  // a file in the way
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output.string());
        bool written = false;
        try {
            WriteSetupFile(FakeStub(), c.good ? DefaultPackage("Hello") : bad, c.output);
            written = true;
        } catch (const BuildError& e) {
            if (c.good) EXPECT_NE(std::string(e.what()).find("cannot create the output folder"), std::string::npos) << e.what();
        }
        // Checks both directions: a call that returns without a file fails, and so does one that
        // throws but leaves a file.
        EXPECT_EQ(written, fs::is_regular_file(c.output));
        EXPECT_EQ(Names(dir.path), c.after);
    }
    EXPECT_EQ(Names(dir.path / "out" / "deeper"), std::vector<std::string>{"setup.exe"});
}

TEST(Output, DefaultStubLookup) {
    TempDir dir;
    fs::path bin = dir.path / "build" / "host";
    fs::create_directories(bin);
    // Folds the found path and the error text into one string, so that every step below is a
    // single comparison.
    auto message = [&](const std::optional<std::string>& env) {
        try {
            return DefaultStubPath(env, bin).string();
        } catch (const BuildError& e) {
            return std::string("error: ") + e.what();
        }
    };
    EXPECT_NE(message(std::nullopt).find("--stub"), std::string::npos);
    fs::path win32 = dir.Write("build/win32/setup-stub.exe", "stub");
    EXPECT_EQ(message(std::nullopt), win32.string());
    // Each new file must win over the ones already there, so the order of these steps matters: the
    // stub in build/win32 still exists when the one beside the program is chosen.
    fs::path beside = dir.Write("build/host/setup-stub.exe", "stub");
    EXPECT_EQ(message(std::nullopt), beside.string());
    fs::path chosen = dir.Write("elsewhere.exe", "stub");
    EXPECT_EQ(message(chosen.string()), chosen.string());
    // A configured path that does not exist is an error, even though both default stubs are
    // present by now; there is no falling back.
    EXPECT_NE(message((dir.path / "gone.exe").string()).find("SETUPKIT_STUB"), std::string::npos);
}

TEST(Output, ReadFileNamesWhatIsMissing) {
    TempDir dir;
    try {
        ReadFile(dir.path / "absent.bin");
        ADD_FAILURE();
    } catch (const BuildError& e) {
        EXPECT_NE(std::string(e.what()).find("absent.bin"), std::string::npos);
    }
    EXPECT_THROW(ReadFile(dir.path), BuildError);
    EXPECT_EQ(ReadFile(dir.Write("x", "abc")), ToBytes("abc"));
}
