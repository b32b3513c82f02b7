// Data volumes: sizes as manifests write them, how the file data is split,
// writing the set of files all or nothing, and inspecting it again.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "builder/manifest.h"
#include "builder/setup_report.h"
#include "builder/volumes.h"
#include "tests/host/support.h"

using namespace setupkit;

namespace {

// Three files that do not compress (stored as they are, plus a little),
// the last with the first one's contents.
PackageSpec ThreeFiles(size_t b = 50000) {
    PackageSpec p = DefaultPackage("Volumes");
    p.threads = 1;
    p.languages[0].files = {FileSpec{"a.bin", Noise(20000, 1)}, FileSpec{"b.bin", Noise(b, 2)},
                            FileSpec{"c.bin", Noise(20000, 1)}};
    return p;
}

// The bytes in front of the file data in a setup file of spec.
uint64_t Front(const Bytes& stub, const PackageSpec& spec) {
    return stub.size() + BuildPackageParts(spec).head.size() + BLOCK_HEADER_SIZE + FILE_DATA_PREFIX;
}

std::string Text(const fs::path& p) { return ReadText(p); }

// Names in a folder, sorted.
std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

void Expect(const std::string& text, const std::string& part) {
    EXPECT_NE(text.find(part), std::string::npos) << "no '" << part << "' in:\n" << text;
}

}  // namespace

TEST(Volumes, SizesAreBytesOrNumbersWithUnits) {
    struct Case {
        const char* text;
        uint64_t bytes;  // 0: refused
    };
    const Case cases[] = {
        {"650 MB", 650000000},     {"1.44 MB", 1440000},     {"1440 KiB", 1474560},  {"700MB", 700000000},
        {"2 GiB", 2147483648u},    {"1.5 KiB", 1536},        {"4294967295", 4294967295u}, {" 100 kb ", 100000},
        {"0.5 MiB", 524288},       {"3 GB", 3000000000u},    {"12 B", 12},           {"0012.50 KB", 12500},
        {"4 GiB", 0},              {"4294967296", 0},        {"5 GB", 0},            {"0", 0},
        {"0.1 B", 0},              {"650 XB", 0},            {"MB", 0},              {"", 0},
        {"-3 MB", 0},              {"6.5.1 MB", 0},          {"99999999999999999999 MB", 0},
    };
    for (const Case& c : cases) {
        if (c.bytes) {
            EXPECT_EQ(ParseVolumeSize(c.text), c.bytes) << c.text;
            continue;
        }
        try {
            ParseVolumeSize(c.text);
            ADD_FAILURE() << "'" << c.text << "' accepted";
        } catch (const BuildError& e) {
            EXPECT_NE(std::string(e.what()).find("e.g. \"650 MB\""), std::string::npos) << e.what();
        }
    }
}

TEST(Volumes, TheManifestTakesASizeTextOrANumber) {
    TempDir dir;
    EXPECT_EQ(ParseManifest("product = \"V\"\nvolume_size = \"1.44 MB\"\n", "setup.toml", dir.path).volumeSize, 1440000u);
    EXPECT_EQ(ParseManifest("product = \"V\"\nvolume_size = 123456\n", "setup.toml", dir.path).volumeSize, 123456u);
    EXPECT_EQ(ParseManifest("product = \"V\"\n", "setup.toml", dir.path).volumeSize, 0u);
    const char* bad[] = {"volume_size = \"lots\"", "volume_size = 0", "volume_size = true", "volume_size = 5000000000"};
    for (const char* line : bad) {
        try {
            ParseManifest(std::string("product = \"V\"\n") + line + "\n", "setup.toml", dir.path);
            ADD_FAILURE() << line << ": accepted";
        } catch (const BuildError& e) {
            EXPECT_NE(std::string(e.what()).find("setup.toml:2"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("volume_size"), std::string::npos) << e.what();
        }
    }
}

TEST(Volumes, PlansFillEveryFileButTheLast) {
    struct Case {
        uint64_t front, stream, volume;
        std::vector<uint32_t> shares;  // empty: refused
    };
    std::vector<uint32_t> most(1000, 1996);  // the setup file and 999 volume files
    most[0] = 1000;
    const Case cases[] = {
        {1000, 5000, 0, {5000}},                      // no volume size
        {1000, 5000, 6000, {5000}},                   // fits exactly
        {1000, 5000, 5999, {4999, 1}},
        {1000, 5000, 2000, {1000, 1996, 1996, 8}},
        {1000, 3992, 2000, {1000, 1996, 996}},
        {1000, 4992, 2000, {1000, 1996, 1996}},       // the last volume full
        {1000, 0, 1000, {0}},                         // no data at all
        {1000, 0, 500, {}},                           // the setup file alone is larger
        {1000, 5000, 1001, {1, 997, 997, 997, 997, 997, 14}},
        {1000, 5000, 1000, {}},                       // no room for file data
        {1000, 5000, 999, {}},
        {1000, 1996ull * 999 + 1000, 2000, most},
        {1000, 1996ull * 999 + 1001, 2000, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.front << " + " << c.stream << " in " << c.volume);
        if (c.shares.empty()) {
            EXPECT_THROW(PlanVolumes(c.front, c.stream, c.volume), BuildError);
            continue;
        }
        EXPECT_EQ(PlanVolumes(c.front, c.stream, c.volume), c.shares);
    }
}

// The setup file is volume_size bytes long, every volume file at most
// that, and joined they give the package's file data, which its entries
// describe as before.
TEST(Volumes, TheSetupAndItsVolumesHoldTheStreamInOrder) {
    TempDir dir;
    PackageSpec spec = ThreeFiles(200000);
    Bytes stub = FakeStub(3000);
    PackageParts parts = BuildPackageParts(spec);
    uint64_t front = Front(stub, spec);
    spec.volumeSize = front + 15000;
    std::vector<uint32_t> plan = PlanVolumes(front, parts.stream.size(), spec.volumeSize);
    ASSERT_GE(plan.size(), 4u);
    fs::path out = dir.path / "setup.exe";
    WriteSetupFile(stub, spec, out);
    std::vector<std::string> names = {"setup.exe"};
    for (size_t k = 1; k < plan.size(); k++) names.push_back(VolumePath(out, (unsigned)k).filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(Names(dir.path), names);
    Bytes setup = ToBytes(Text(out));
    ASSERT_EQ(setup.size(), spec.volumeSize);
    Bytes stream = Walk(setup).fileData;
    EXPECT_EQ(stream.size(), 15000u);
    for (unsigned k = 1; k < plan.size(); k++) {
        Bytes v = ToBytes(Text(VolumePath(out, k)));
        ASSERT_GE(v.size(), 4u);
        EXPECT_EQ(v.size(), k + 1 < plan.size() ? spec.volumeSize : plan.back() + 4u);
        EXPECT_EQ(GetU32(v.data()), v.size() - 4);
        stream.insert(stream.end(), v.begin() + 4, v.end());
    }
    EXPECT_EQ(stream, parts.stream);
    // The blocks are those of the package without volumes.
    Bytes whole = BuildPackage(spec);
    EXPECT_EQ(Bytes(setup.begin() + 3000, setup.begin() + 3000 + parts.head.size()),
              Bytes(whole.begin(), whole.begin() + parts.head.size()));
}

// An earlier build's volume files beyond this build's go with it; a
// refused build (a volume size too small, a folder in the way of a volume)
// leaves every file of the earlier build as it was and no temporary file.
TEST(Volumes, WritingIsAllOrNothingAndClearsStaleVolumes) {
    TempDir dir;
    Bytes stub = FakeStub(3000);
    fs::path out = dir.path / "setup.exe";
    PackageSpec spec = ThreeFiles(100000);
    uint64_t front = Front(stub, spec);
    spec.volumeSize = front + 15000;
    unsigned files = (unsigned)PlanVolumes(front, BuildPackageParts(spec).stream.size(), spec.volumeSize).size();
    ASSERT_GE(files, 4u);
    WriteSetupFile(stub, spec, out);
    auto name = [&](unsigned k) { return VolumePath(out, k).filename().string(); };
    dir.Write(name(files + 1), "after a gap: not this setup's");
    dir.Write("other.D01", "another setup's");
    auto contents = [&] {
        std::map<std::string, std::string> m;
        for (const auto& n : Names(dir.path)) m[n] = Text(dir.path / n);
        return m;
    };
    const auto before = contents();

    PackageSpec tooSmall = spec;
    tooSmall.volumeSize = front;
    try {
        WriteSetupFile(stub, tooSmall, out);
        ADD_FAILURE() << "a volume size without room for file data was accepted";
    } catch (const BuildError& e) {
        EXPECT_NE(std::string(e.what()).find("take " + std::to_string(front) + " bytes before any file data"),
                  std::string::npos) << e.what();
    }
    fs::create_directory(VolumePath(out, files));
    PackageSpec more = spec;
    more.volumeSize = front + 5000;  // needs that name for a volume
    EXPECT_THROW(WriteSetupFile(stub, more, out), BuildError);
    fs::remove(VolumePath(out, files));
    EXPECT_EQ(contents(), before);

    PackageSpec fewer = spec;
    fewer.volumeSize = front + 100000;  // one volume file
    WriteSetupFile(stub, fewer, out);
    EXPECT_EQ(Names(dir.path), (std::vector<std::string>{"other.D01", "setup.D01", name(files + 1), "setup.exe"}));
    PackageSpec one = spec;
    one.volumeSize = 0;
    WriteSetupFile(stub, one, out);
    EXPECT_EQ(Names(dir.path), (std::vector<std::string>{"other.D01", name(files + 1), "setup.exe"}));
    EXPECT_EQ(ToBytes(Text(out)).size(), stub.size() + BuildPackage(one).size());
}

TEST(Volumes, NamesAreThoseTheRuntimeLooksFor) {
    EXPECT_EQ(VolumePath("/a/setup.exe", 1), fs::path("/a/setup.D01"));
    EXPECT_EQ(VolumePath("/a/setup.exe", 99), fs::path("/a/setup.D99"));
    EXPECT_EQ(VolumePath("/a/setup.exe", 100), fs::path("/a/setup.D100"));
    EXPECT_EQ(VolumePath("/a.b/my.setup.exe", 7), fs::path("/a.b/my.setup.D07"));
    EXPECT_EQ(VolumePath("/a.b/setup", 2), fs::path("/a.b/setup.D02"));
    EXPECT_EQ(VolumePath("setup.exe", 3), fs::path("setup.D03"));
}

// A file the build reads may not have a volume's name beside the output.
TEST(Volumes, AnInputNamedLikeAVolumeIsRefused) {
    TempDir dir;
    fs::path out = dir.path / "setup.exe";
    struct Case {
        std::string input;
        bool refused;
    };
    const Case cases[] = {
        {"setup.D01", true}, {"setup.D100", true}, {"setup.D7", false}, {"setup.D1000", false},
        {"setup.D0x", false}, {"other.D01", false}, {"sub/setup.D01", false},
    };
    for (const Case& c : cases) {
        BuildInputs inputs;
        inputs.files.push_back(dir.path / c.input);
        if (c.refused) EXPECT_THROW(CheckVolumePaths(out, inputs), BuildError) << c.input;
        else EXPECT_NO_THROW(CheckVolumePaths(out, inputs)) << c.input;
    }
    // An existing volume file that is a link to an input.
    dir.Write("data.bin", "input");
    fs::create_symlink(dir.path / "data.bin", dir.path / "setup.D01");
    BuildInputs inputs;
    inputs.files.push_back(dir.path / "data.bin");
    EXPECT_THROW(CheckVolumePaths(out, inputs), BuildError);
}

TEST(Volumes, InspectListsTheVolumesAndVerifiesAcrossThem) {
    TempDir dir;
    Bytes stub = FakeStub(3000);
    // b starts in the setup file and, twice a volume long, ends in D02.
    PackageSpec spec = ThreeFiles(2 * (Front(stub, ThreeFiles()) + 30000));
    spec.volumeSize = Front(stub, spec) + 30000;  // b's size may change the packed blocks by a byte
    fs::path out = dir.path / "setup.exe";
    WriteSetupFile(stub, spec, out);
    Bytes setup = ToBytes(Text(out));

    Inspection r = InspectSetupFile(setup, out);
    EXPECT_TRUE(r.problems.empty()) << r.problems[0];
    ASSERT_EQ(r.volumes.size(), 3u);
    EXPECT_EQ(r.volumes[1].name, "setup.D01");
    EXPECT_EQ(r.volumes[2].streamStart, 30000u + (spec.volumeSize - 4));
    EXPECT_TRUE(VerifyFiles(setup, r).empty());
    std::string text = FormatInspection(r);
    Expect(text, "Volumes: 3, ");
    Expect(text, "  setup.exe: 30000 bytes from stream offset 0\n    set 0: a.bin, b.bin (continues in setup.D01), c.bin\n");
    Expect(text, "  setup.D01: " + std::to_string(spec.volumeSize - 4) + " bytes from stream offset 30000\n"
                 "    set 0: b.bin (continued) (continues in setup.D02)\n");
    Expect(text, "    set 0: b.bin (continued)\n");

    // Without the path the setup file alone is read, and b lies beyond it.
    Inspection alone = InspectSetupFile(setup);
    ASSERT_EQ(alone.volumes.size(), 1u);
    Expect(alone.problems.at(0), "'b.bin': stored data lies outside the file data");

    Bytes d02 = ToBytes(Text(VolumePath(out, 2)));
    struct Case {
        const char* what;
        std::function<void()> damage;
        std::string problem;
    };
    const Case cases[] = {
        {"D02 missing", [&] { fs::remove(VolumePath(out, 2)); }, "'b.bin': stored data lies outside the file data (is setup.D02 missing?)"},
        {"D02 cut short", [&] { dir.Write("setup.D02", std::string(d02.begin(), d02.end() - 1)); }, "setup.D02 is cut short"},
        {"D02 without its length", [&] { dir.Write("setup.D02", "ab"); }, "setup.D02 cannot be read or is shorter than its length word"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.damage();
        Inspection d = InspectSetupFile(setup, out);
        ASSERT_FALSE(d.problems.empty());
        Expect(d.problems[0], c.problem);
        dir.Write("setup.D02", std::string(d02.begin(), d02.end()));
    }
    // A byte changed in D01 is found by --verify.
    Bytes d01 = ToBytes(Text(VolumePath(out, 1)));
    d01[100] ^= 0x40;
    dir.Write("setup.D01", std::string(d01.begin(), d01.end()));
    std::vector<std::string> bad = VerifyFiles(setup, InspectSetupFile(setup, out));
    ASSERT_EQ(bad.size(), 1u);
    Expect(bad[0], "'b.bin'");
    // A volume no entry needs is noted.
    dir.Write("setup.D03", std::string("\x02\0\0\0xy", 6));
    Inspection extra = InspectSetupFile(setup, out);
    Expect(FormatInspection(extra), "setup.D03 holds no file's data (left from another build?)");
}
