// Installing from a setup whose file data goes on in volume files beside
// it, as the builder splits it, from a fixed disk (no disk is asked for).
#include <gtest/gtest.h>
#include "app/context.h"
#include "app/memory.h"
#include "tests/unit/install_fixture.h"
#include "builder/package.h"
#include <functional>

using namespace setupkit;

namespace {

// Stored without compression, so that the cuts below land where they are
// meant to: a and c alike (c's data is a's, in the setup file), b long
// enough to fill many volumes, d last.
struct Product {
    std::vector<FileSpec> files;
    PackageSpec spec;
    uint32_t aStored = 0, bStored = 0, stream = 0, front = 0;
    Product() {
        const struct { const char* name; size_t size; uint32_t seed; } made[] = {
            {"a.bin", 3000, 1}, {"b\\b.bin", 40000, 2}, {"c.bin", 3000, 1}, {"d.txt", 700, 3}};
        for (const auto& m : made) {
            files.push_back(File(m.name, Pattern(m.size, m.seed)));
            files.back().compression = Compression::Store;
        }
        spec = PackageWith(files);
        spec.defaultLook = false;  // small blocks in front of the data: small volumes
        PackageParts parts = BuildPackageParts(spec);
        front = (uint32_t)(1024 + parts.head.size() + 12);
        stream = (uint32_t)parts.stream.size();
    }
    // A split whose setup file holds `share` bytes of file data.
    PackageSpec Split(uint32_t share) const {
        PackageSpec s = spec;
        s.volumeSize = front + share;
        return s;
    }
};

struct EngineVolumes : testing::Test, EngineRun {
    Product product;

    void SetUp() override {
        // Where the stored data lies, from the package itself.
        p.Load(product.spec);
        product.aStored = GetU32(p.Entry(0) + FE_STORED_SIZE);
        product.bStored = GetU32(p.Entry(1) + FE_STORED_SIZE);
        ASSERT_EQ(GetU32(p.Entry(2) + FE_DATA_OFFSET), 0u) << "c's data is a's";
    }
    void TearDown() override { Close(); }
    bool Installed(uint32_t i) const {
        return ReadAll(p.target / product.files[i].path) == product.files[i].data;
    }
};

// Boundaries inside an entry and right at its start (the reader then opens
// the next volume and starts at its first data byte), an entry over many
// volumes, and c read from the setup file again after b.
TEST_F(EngineVolumes, EveryCutInstallsByteForByte) {
    const uint32_t a = product.aStored, b = product.bStored;
    const struct { const char* what; uint32_t share; } cases[] = {
        {"one byte in the setup file", 1},
        {"a ends in D01", a - 1},
        {"b starts D01", a},
        {"b starts in the setup file", a + 1},
        {"b from the middle of the setup file", a + b / 2},
        {"d starts a volume", a + b},
        {"all but the last byte", product.stream - 1},
        {"all of it", product.stream},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        p.Load(product.Split(c.share));
        for (const auto& f : product.files) DeleteFileA((p.target / f.path).c_str());
        EXPECT_EQ(gSetup.fileDataLength, c.share);
        EXPECT_EQ(Install(), 0);
        for (uint32_t i = 0; i < product.files.size(); i++) EXPECT_TRUE(Installed(i)) << product.files[i].path;
        EXPECT_TRUE(NoTemporaryFiles());
        if (c.share == 1) EXPECT_GE(p.volumes.size(), 8u);
        if (c.share == product.stream) EXPECT_TRUE(p.volumes.empty());
        Close();
    }
}

// The data of an entry in a volume that is missing, cut short or without
// its length word: a read error naming that volume, whether the entry
// starts in it (found by seeking) or runs into it (found by reading). The
// entries before stay, the entry is not there, nor its temporary file, nor
// any entry after it. With the volume back, the next attempt installs all
// from the setup file's data on.
TEST_F(EngineVolumes, AVolumeThatCannotBeReadStopsWithAnErrorNamingIt) {
    const uint32_t a = product.aStored;
    struct Case {
        const char* what;
        uint32_t share;
        unsigned volume;  // the one damaged
        std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)> damage;
    };
    auto missing = [](const std::vector<uint8_t>&) { return std::vector<uint8_t>(); };
    auto cut = [](const std::vector<uint8_t>& v) { return std::vector<uint8_t>(v.begin(), v.end() - 1); };
    auto noLength = [](const std::vector<uint8_t>& v) { return std::vector<uint8_t>(v.begin(), v.begin() + 3); };
    const Case cases[] = {
        {"b starts in a missing D01", a, 1, missing},
        {"b runs into a missing D01", a + 100, 1, missing},
        {"b runs into D02, cut short", a + 100, 2, cut},
        {"b runs into D01 without its length", a + 100, 1, noLength},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p.Load(product.Split(c.share));
        for (const auto& f : product.files) DeleteFileA((p.target / f.path).c_str());
        ASSERT_GE(p.volumes.size(), c.volume);
        const std::string volume = p.volumes[c.volume - 1]->path;
        const std::vector<uint8_t> whole = ReadAll(volume);
        std::vector<uint8_t> damaged = c.damage(whole);
        if (damaged.empty()) DeleteFileA(volume.c_str());
        else WriteAll(volume, damaged);

        EXPECT_EQ(Install(), 18);
        EXPECT_EQ(std::string(gSetup.errorDetail), volume);
        EXPECT_TRUE(Installed(0));
        for (uint32_t i = 1; i < product.files.size(); i++)
            EXPECT_FALSE(Exists(p.target / product.files[i].path)) << product.files[i].path;
        EXPECT_TRUE(NoTemporaryFiles());
        Close();

        WriteAll(volume, whole);
        EXPECT_EQ(Install(), 0);
        for (uint32_t i = 0; i < product.files.size(); i++) EXPECT_TRUE(Installed(i)) << product.files[i].path;
        Close();
    }
}

}  // namespace
