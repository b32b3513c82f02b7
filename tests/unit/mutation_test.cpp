// Thousands of damaged variants of a real package are loaded in-process
// with every allocation placed right before a no-access page: a read past
// any buffer faults, and the test fails instead of passing by luck.
#include <gtest/gtest.h>
#include "app/context.h"
#include "app/memory.h"
#include "format/entries.h"
#include "package/loader.h"
#include "package/messages.h"
#include <cstring>
#include "tests/unit/package_fixture.h"
#include <bzlib.h>
#include <zlib.h>

using namespace setupkit;

namespace {

struct Rng {
    uint32_t x;
    uint32_t Next() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    }
    uint32_t Below(uint32_t n) { return n ? Next() % n : 0; }
};

// Offsets of every block header of a setup file.
std::vector<size_t> HeaderOffsets(const std::vector<uint8_t>& setup) {
    std::vector<size_t> out;
    size_t at = 1024 + 6;
    while (at + 8 <= setup.size()) {
        out.push_back(at);
        if (GetU16(&setup[at]) == BLOCK_FILE_DATA) break;
        at += 8 + GetU32(&setup[at + 4]);
    }
    return out;
}

// The same setup file with every compressed block stored plainly, so that
// changed fields reach the records themselves.
std::vector<uint8_t> Uncompressed(const std::vector<uint8_t>& setup) {
    std::vector<uint8_t> out(setup.begin(), setup.begin() + 1024 + 6);
    for (size_t h : HeaderOffsets(setup)) {
        uint16_t id = GetU16(&setup[h]), flags = GetU16(&setup[h + 2]);
        uint32_t size = GetU32(&setup[h + 4]);
        if (id == BLOCK_FILE_DATA) {
            out.insert(out.end(), setup.begin() + h, setup.end());
            break;
        }
        const uint8_t* body = &setup[h + 8];
        if (!(flags & BLOCKF_COMPRESSED)) {
            AppendBlock(out, id, flags, std::vector<uint8_t>(body, body + size));
            continue;
        }
        std::vector<uint8_t> plain(GetU32(body));
        if (body[4] == METHOD_ZLIB) {
            uLongf n = plain.size();
            EXPECT_EQ(uncompress(plain.data(), &n, body + 5, size - 5), Z_OK);
        } else {
            unsigned n = (unsigned)plain.size();
            EXPECT_EQ(BZ2_bzBuffToBuffDecompress((char*)plain.data(), &n, (char*)body + 5, size - 5, 0, 0), BZ_OK);
        }
        AppendBlock(out, id, 0, plain);
    }
    return out;
}

PackageSpec RichPackage() {
    PackageSpec spec = TwoSetPackage();
    spec.checkRoot = 0x80000001;
    spec.checkKey = "Software\\setupkit-tests\\never";
    spec.backgrounds = {{640, 480, Bytes(64, 1)}, {1024, 768, Bytes(64, 2)}};
    spec.extensionData = Bytes(40, 9);
    spec.languages[1].previousFolder.registryKey = "Software\\setupkit-tests\\none";
    spec.languages[1].previousFolder.registryValue = "Path";
    // Some blocks stored plainly, so that damage reaches the records as
    // well as the compressed streams.
    spec.rawBlocks.push_back({BLOCK_BACKGROUND_TITLE, Bytes{'T', 'i', 't', 'l', 'e', 0}});
    // Entry blocks of every kind, in both sets.
    for (auto& set : spec.languages) {
        set.iniEntries = {{"#Windows#\\a.ini", "Main", "Key", "#InstallDir#", INIF_KEEP_EXISTING},
                          {"readme.txt", "S", "K", "", 0}};
        set.registryEntries = {{ROOT_CURRENT_USER, "Software\\setupkit-tests\\never", "Name", ":hex:01,02", 0},
                               {ROOT_MACHINE_OR_USER, "Software\\x", "", "42", REGF_NUMBER | REGF_KEEP_EXISTING}};
        set.fileEdits = {{"a.txt", "text", EDIT_NO_OFFSET, "pattern", 0}, {"b.txt", "more", 12, "", EDITF_APPEND}};
    }
    return spec;
}

class GuardedLoads : public testing::Test {
protected:
    void SetUp() override { SetGuardedAllocations(true); }
    void TearDown() override {
        ResetContext();
        SetGuardedAllocations(false);
    }
    // Loads one variant; the result does not matter, surviving it does.
    void LoadVariant(const std::vector<uint8_t>& bytes) {
        ResetContext();
        gSetup.silentMode = 1;  // never a message box
        auto file = UseSetupFile(bytes);
        if (LoadPackage()) ReadEverything();
    }
    // What later stages read of a loaded package: every text of every set
    // and every file entry with its strings.
    static void ReadEverything() {
        size_t sum = 0;
        for (int set = 0; set < gSetup.languageCount; set++) {
            SwitchLanguage(set);
            for (int g = 0; g < MESSAGE_GROUP_COUNT; g++)
                for (int i = 0; i < 40; i++) sum += strlen(LookupMessage(g, i));
            sum += strlen(gSetup.language->setName) + strlen(gSetup.language->productName);
            uint32_t offset = FL_FIRST_ENTRY;
            for (uint32_t e = 0; e < gSetup.currentFileCount; e++) {
                FileEntryView entry;
                offset = ParseFileEntry(gSetup.currentFileList, offset, &entry);
                for (const char* str : entry.strings) sum += strlen(str);
            }
            // The entry blocks as their appliers walk them.
            const struct {
                uint16_t id;
                uint8_t* body;
                uint32_t size;
            } blocks[] = {{BLOCK_INI_ENTRIES, gSetup.iniEntries[set], gSetup.iniEntriesSize[set]},
                          {BLOCK_REGISTRY_ENTRIES, gSetup.registryEntries[set], gSetup.registryEntriesSize[set]},
                          {BLOCK_FILE_EDITS, gSetup.fileEdits[set], gSetup.fileEditsSize[set]}};
            for (const auto& b : blocks) {
                if (!b.body) continue;
                EXPECT_TRUE(ForEachEntry(b.id, ByteView{b.body, b.size}, [&](const EntryView& e) {
                    sum += strlen(e.file) + strlen(e.section) + strlen(e.key) + strlen(e.name) + strlen(e.value);
                    for (uint32_t k = 0; k < e.patternLength; k++) sum += e.pattern[k];
                }));
            }
        }
        EXPECT_LT(sum, (size_t)1 << 30);
    }
};

TEST_F(GuardedLoads, SurvivesFlippedBytesCutLengthsAndChangedFields) {
    const std::vector<uint8_t> good = SetupBytes(RichPackage());
    ResetContext();
    {
        auto file = UseSetupFile(good);
        ASSERT_TRUE(LoadPackage());
    }
    const std::vector<size_t> headers = HeaderOffsets(good);
    const size_t packageStart = 1024;
    const size_t dataStart = headers.back() + 12;
    Rng rng{12345};

    // Truncations at every 7th byte of the package, and around every header.
    for (size_t cut = packageStart; cut < dataStart; cut += 7) LoadVariant({good.begin(), good.begin() + cut});
    for (size_t h : headers)
        for (size_t d = 0; d < 14; d++) LoadVariant({good.begin(), good.begin() + std::min(good.size(), h + d)});

    // Single and multiple byte flips anywhere in the blocks.
    for (int i = 0; i < 1500; i++) {
        auto bad = good;
        int flips = 1 + (int)rng.Below(4);
        for (int f = 0; f < flips; f++) bad[packageStart + rng.Below((uint32_t)(dataStart - packageStart))] ^= (uint8_t)(1 + rng.Below(255));
        LoadVariant(bad);
    }

    // Header fields: ids, flags and sizes replaced by edge values.
    const uint32_t edges[] = {0, 1, 4, 5, 7, 0x7F, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFF8, 0xFFFFFFFF};
    for (size_t h : headers) {
        for (uint32_t v : edges) {
            auto bad = good;
            PutU32(&bad[h + 4], v);
            LoadVariant(bad);
            bad = good;
            PutU16(&bad[h + 2], (uint16_t)v);
            LoadVariant(bad);
            bad = good;
            PutU16(&bad[h], (uint16_t)(0x1435 + rng.Below(0x12)));
            LoadVariant(bad);
        }
    }

    // Offsets and counts inside the records, in a copy whose blocks are all
    // stored plainly: every u16/u32 position of the first 400 bytes of each
    // record gets edge values.
    const std::vector<uint8_t> plain = Uncompressed(good);
    ResetContext();
    {
        auto file = UseSetupFile(plain);
        ASSERT_TRUE(LoadPackage());
    }
    for (size_t h : HeaderOffsets(plain)) {
        uint32_t size = GetU32(&plain[h + 4]);
        if (GetU16(&plain[h]) == BLOCK_FILE_DATA) continue;
        for (uint32_t field = 0; field + 4 <= size && field < 400; field += 2) {
            auto bad = plain;
            PutU32(&bad[h + 8 + field], edges[rng.Below(sizeof(edges) / sizeof(edges[0]))]);
            LoadVariant(bad);
            bad = plain;
            PutU16(&bad[h + 8 + field], (uint16_t)rng.Next());
            LoadVariant(bad);
            // Offsets that land in the last bytes of the block, where a
            // count or a string would run past its end.
            for (uint32_t back = 1; back <= 4; back++) {
                bad = plain;
                PutU32(&bad[h + 8 + field], size - back);
                LoadVariant(bad);
            }
        }
    }
}

}  // namespace
