// `setupkit inspect`: what it reports, and that damage never crashes it.
#include <gtest/gtest.h>

#include "builder/setup_report.h"
#include "tests/host/support.h"

using namespace setupkit;

namespace {

// Puts a package behind a stub of 1100 bytes. The tests below count on that: the signature is at
// 1100 and its six bytes end at 1106.
Bytes SetupFile() {
    PackageSpec p = DefaultPackage("Hello");
    p.languages[0].languages = {0x0409};
    FileSpec a, b;
    a.path = "readme.txt";
    a.data = ToBytes("Read me, read me, read me.\n");
    b.path = "bin\\tool.exe";
    b.data = Noise(700, 1);
    b.compression = Compression::Bzip2;
    // Assigned, not or-ed, so the default flags are dropped here, while the third file below adds
    // to them.
    b.flags = OS_WINXP | OS_VISTA | EF_ONLY_IF_ABSENT;
    b.flags2 = EF2_READ_ONLY | IN_USE_RENAME_ASIDE;
    b.targetFolder = TARGET_SYSTEM;
    FileSpec c;
    c.path = "lib.dll";
    c.data = PeWithVersion();
    c.flags |= EF_CHECK_VERSION | EF_EXTERNAL;
    c.targetFolder = TARGET_STRING9;
    // Resized to the full count first, so that back() is the last string slot and not the end of a
    // shorter list.
    c.strings.resize(FE_STRING_COUNT);
    c.strings.back() = "#CommonFiles#\\Hello";
    p.languages[0].files = {a, b, c};
    p.languages[0].flags |= LBF_UNINSTALL_ENTRY;
    // 2 + 40 = 42 bytes, the uninstaller size that the report is checked for.
    p.uninstaller = UninstallerSpec{ToBytes("MZ" + std::string(40, 'u'))};
    // 0x80000001 is HKEY_CURRENT_USER, which the inspection writes as HKCU.
    p.uninstaller->keys = {{0x80000001u, "Software\\Hello"}};
    p.extensionDll = Noise(200, 2);  // incompressible: stored as it is
    Bytes file = FakeStub(1100);
    Bytes package = BuildPackage(p);
    file.insert(file.end(), package.begin(), package.end());
    return file;
}

}  // namespace

TEST(Inspect, ReportsSetsAndFiles) {
    Bytes file = SetupFile();
    Inspection r = InspectSetupFile(file);
    EXPECT_TRUE(r.problems.empty()) << FormatInspection(r);
    EXPECT_EQ(r.signatureOffset, 1100u);
    // An ASSERT, because sets[0] is taken right after it; the same goes for the counts of files
    // and uninstall keys below.
    ASSERT_EQ(r.sets.size(), 1u);
    const InspectedSet& s = r.sets[0];
    EXPECT_EQ(s.displayName, "English");
    EXPECT_EQ(s.languageList, "0x0409");
    EXPECT_EQ(s.product, "Hello");
    EXPECT_EQ(s.screens, (std::vector<uint8_t>{0, 3, 5, 6}));
    EXPECT_EQ(s.messages[7][0], "Hello Setup");
    // The three files of the spec and the uninstaller, which comes first and moves the others up
    // by one.
    ASSERT_EQ(s.files.size(), 4u);
    EXPECT_EQ(s.files[0].kind, KIND_UNINSTALLER);
    EXPECT_EQ(s.files[1].method, METHOD_ZLIB);
    EXPECT_EQ(s.files[2].method, METHOD_BZIP2);
    EXPECT_EQ(s.files[2].fileSize, 700u);
    // lib.dll is external: no data of it is in the package, so it has no compression method.
    EXPECT_EQ(s.files[3].method, -1);
    EXPECT_TRUE(r.hasUninstaller);
    EXPECT_EQ(r.uninstallerSize, 42u);
    EXPECT_EQ(s.uninstallOptions, (std::vector<uint32_t>{2, 0, 0}));
    // The spec gives one key; it comes last, behind two that the builder adds.
    ASSERT_EQ(s.uninstallKeys.size(), 3u);
    EXPECT_EQ(s.uninstallKeys[2], "HKCU\\Software\\Hello");
    EXPECT_TRUE(VerifyFiles(file, r).empty());
    std::string text = FormatInspection(r);
    // Strings with a line break at an end also pin where the line starts or stops, so an extra
    // word there fails the test.
    for (const char* want : {"SETUP_INFO", "LANGUAGE", "FILE_LIST", "EXTENSION_DLL", "FILE_DATA", "bin\\tool.exe",
                             "bzip2", "tag matches", "welcome directory installing finish", "UNINSTALLER",
                             "UNINSTALL_KEYS", "Uninstaller program: 42 bytes", "\n      uninstaller\n",
                             "target=system os=winxp,vista only_if_absent read_only in_use=rename\n",
                             "target=path check_version external \"#CommonFiles#\\Hello\" version=1.2.3.4 language=0x0409\n",
                             "uninstall keys: HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Hello ",
                             "Look: 3 button bar controls\n  welcome: 4 controls, side panel 164 wide with image 1\n",
                             "  licence: 4 controls, header 58 high with 2 controls and image 2\n",
                             "Images: 1 164x300 8-bit, 2 48x48 8-bit\n"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
}

TEST(Inspect, NamesWhatTheRuntimeWouldTripOver) {
    Bytes good = SetupFile();
    Inspection r = InspectSetupFile(good);
    uint32_t dllAt = 0;
    for (const auto& b : r.blocks)
        if (b.id == BLOCK_EXTENSION_DLL) dllAt = b.offset;
    // 0 means that no such block was found: a real block can't be there, as the stub comes first.
    ASSERT_NE(dllAt, 0u);
    // A block header has the id at 0, the flags at 2 and the size at 4, and the body follows at 8.
    // With no flags set the body is the image itself, so the case that flips dllAt + 8 changes the
    // image's first byte and not a compressed stream.
    ASSERT_EQ(GetU16(&good[dllAt + 2]), 0) << "the test wants the image stored raw";

    struct Case {
        const char* what;
        std::function<void(Bytes&)> spoil;
        const char* expected;
    };
    const Case cases[] = {
        {"extension tag", [&](Bytes& f) { f[dllAt + 8] ^= 1; }, "tag does not match"},
        {"cut file data", [](Bytes& f) { f.pop_back(); }, "truncated"},
        {"block past the end", [&](Bytes& f) { PutU32(&f[dllAt + 4], 0x7FFFFFFF); }, "only"},
        {"stored data damaged", [](Bytes& f) { f[f.size() - 20] ^= 0x55; }, "tool.exe"},
    };
    for (const Case& c : cases) {
        Bytes f = good;
        c.spoil(f);
        Inspection bad = InspectSetupFile(f);
        std::string all = FormatInspection(bad);
        // Some damage shows in the structure and some only when the files are unpacked, so the
        // problems of both steps are searched together.
        for (const auto& p : VerifyFiles(f, bad)) all += p + "\n";
        EXPECT_NE(all.find(c.expected), std::string::npos) << c.what << "\n" << all;
    }
    // Without a signature there is nothing to report on, so this is an exception and not a list of
    // problems.
    EXPECT_THROW(InspectSetupFile(FakeStub(5000)), BuildError);
}

TEST(Inspect, NamesDamagedLookRecords) {
    PackageSpec p = DefaultPackage("Hello");
    // The default look brings images of its own; without it the raw table below is the one that is
    // inspected.
    p.defaultLook = false;
    // A hundred images counted in a table of eight slots; the first image's
    // header cut short, the second one's offset outside.
    Bytes table(12, 0);
    PutU32(&table[0], 100);
    // The offsets follow the count. The first image is at 12, where the table of 32 bytes has 20
    // left, too few for the 40-byte header it announces.
    PutU32(&table[4], 12);
    PutU32(&table[8], 0xFFFF);
    table.resize(12 + 20, 0);
    PutU32(&table[12], 40);
    // Handed over as a raw block, uncompressed, so the damaged table gets into the package just as
    // it was made.
    p.rawBlocks = {{BLOCK_IMAGES, table, Compression::None, std::nullopt}};
    Bytes file = FakeStub(1100), package = BuildPackage(p);
    file.insert(file.end(), package.begin(), package.end());
    Inspection r = InspectSetupFile(file);
    std::string all;
    for (const auto& problem : r.problems) all += problem + "\n";
    for (const char* want : {"image 1 of the image table is damaged", "image 2 of the image table is damaged",
                             "counts more images than it holds"})
        EXPECT_NE(all.find(want), std::string::npos) << want << "\n" << all;
}

// Every prefix and every single flipped byte: a report or an error, never a crash.
TEST(Inspect, SurvivesEveryTruncationAndFlippedByte) {
    Bytes good = SetupFile();
    // n stays below the full size, so every prefix lacks at least one byte, and the inspection or
    // the file check has to notice it.
    for (size_t n = 0; n < good.size(); n++) {
        Bytes f(good.begin(), good.begin() + n);
        try {
            Inspection r = InspectSetupFile(f);
            EXPECT_FALSE(r.problems.empty() && VerifyFiles(f, r).empty()) << "cut at " << n;
        } catch (const BuildError&) {
            // 1100 + 6: from this length on the signature is complete, and damage has to come back
            // as a problem and not as an exception.
            EXPECT_LT(n, 1106u);  // only without a whole signature
        }
    }
    // Starts behind the stub. Flips at 1100 to 1105 hit the signature itself and are the ones that
    // may throw.
    for (size_t i = 1100; i < good.size(); i++) {
        Bytes f = good;
        f[i] ^= 0xFF;
        try {
            Inspection r = InspectSetupFile(f);
            // The results are dropped on purpose: what counts is that checking and formatting get
            // through with whatever the flipped byte made of the data.
            VerifyFiles(f, r);
            FormatInspection(r);
        } catch (const BuildError&) {
            EXPECT_LT(i, 1106u);
        }
    }
}
