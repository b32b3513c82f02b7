/*
 * These tests build setup files as byte vectors from a PackageSpec, load them with LoadPackage and
 * check what arrives in gSetup, or that the package is refused. gSetup is shared by all tests, so
 * a test starts with ResetContext, and options such as forceWizard or postRestartLanguage are set
 * between the reset and the load. Malformed input is made by cutting the bytes short or by adding
 * raw blocks to the spec.
 */
#include <gtest/gtest.h>
#include "app/context.h"
#include "format/checksum.h"
#include "package/loader.h"
#include "package/messages.h"
#include "tests/unit/package_fixture.h"
#include "app/memory.h"
#include "format/bytes.h"
#include <functional>

using namespace setupkit;

namespace {

// The stored header flags and body of the first block with this id.
RawBlock StoredBlock(const std::vector<uint8_t>& setup, uint16_t id) {
    // Blocks start at byte 1030. Each has a header of 8 bytes, with the id at 0, the flags at 2
    // and the body size at 4, and the body follows directly.
    size_t at = 1024 + 6;
    while (at + 8 <= setup.size()) {
        uint16_t bid = GetU16(&setup[at]);
        uint32_t size = GetU32(&setup[at + 4]);
        if (bid == id) {
            // The body is copied as it is stored, so it is only valid together with the stored
            // flags set on the next line.
            RawBlock raw{id, Bytes(setup.begin() + at + 8, setup.begin() + at + 8 + size)};
            raw.flags = GetU16(&setup[at + 2]);
            return raw;
        }
        // A body of 100 bytes at 1030 puts the next header at 1138.
        at += 8 + size;
    }
    // Marks the test as failed but lets it go on with an empty block.
    ADD_FAILURE() << "no block " << id;
    return {};
}

bool Load(const std::vector<uint8_t>& bytes) {
    // The variable looks unused, but it keeps the result of UseSetupFile alive until LoadPackage
    // has returned.
    auto file = UseSetupFile(bytes);
    return LoadPackage();
}

TEST(LoadPackage, FilesEveryBlockOfTwoLanguageSets) {
    ResetContext();
    ASSERT_TRUE(Load(SetupBytes(TwoSetPackage())));
    EXPECT_EQ(gSetup.languageCount, 2);
    EXPECT_EQ(gSetup.currentLanguage, 1);  // the user's language is 0x0409
    EXPECT_STREQ(gSetup.languages[0].setName, "Deutsch");
    EXPECT_STREQ(gSetup.languages[1].setName, "English");
    EXPECT_EQ(gSetup.fileCount[0], 1u);
    EXPECT_EQ(gSetup.fileCount[1], 2u);
    // The current values are those of set 1, the English one: its two files here and its install
    // folder below.
    EXPECT_EQ(gSetup.currentFileCount, 2u);
    EXPECT_STREQ(gSetup.setInstallDir[0], "C:\\Sample-de");
    EXPECT_STREQ(gSetup.installDir, "C:\\Sample-en");
    EXPECT_STREQ(LookupMessage(7, 0), "Sample Setup");
    EXPECT_EQ(gSetup.setupInfo.wizardWidth, 490);
    EXPECT_FALSE(gSetup.silentMode);
    EXPECT_FALSE(gSetup.previewMode);
    EXPECT_EQ(gSetup.previewScreen, 0xFFFF);
}

TEST(LoadPackage, UnloadLeavesNoBlockLengthBehind) {
    ResetContext();
    ASSERT_TRUE(Load(SetupBytes(TwoSetPackage())));
    // Without a nonzero length to begin with, the zero checks below would prove nothing.
    ASSERT_NE(gSetup.fileListSize[1], 0u);
    UnloadPackage();
    // A second load must not find a length whose block is gone.
    for (int s = 0; s < MAX_LANGUAGE_SETS; s++) {
        EXPECT_EQ(gSetup.fileList[s], nullptr);
        EXPECT_EQ(gSetup.fileListSize[s], 0u) << s;
        EXPECT_EQ(gSetup.fileCount[s], 0u) << s;
        // The OR is zero only if each of the sizes is, so one check covers them all.
        EXPECT_EQ(gSetup.uninstallKeysSize[s] | gSetup.registryEntriesSize[s] | gSetup.iniEntriesSize[s] |
                      gSetup.fileEditsSize[s],
                  0u);
    }
    EXPECT_EQ(gSetup.imagesSize | gSetup.backgroundImageSize | gSetup.titleStyleSize | gSetup.uninstallerDataSize |
                  gSetup.extensionImageSize | gSetup.fileDataLength,
              0u);
    EXPECT_EQ(gSetup.previewScreen, 0xFFFF);
    // Loads again without ResetContext, so it depends on what UnloadPackage left behind.
    ASSERT_TRUE(Load(SetupBytes(TwoSetPackage())));
    EXPECT_EQ(gSetup.currentFileCount, 2u);
}

TEST(LoadPackage, SilentFlagAndTheWizardOption) {
    PackageSpec spec = TwoSetPackage();
    spec.flags |= SIF_SILENT;
    auto bytes = SetupBytes(spec);
    ResetContext();
    ASSERT_TRUE(Load(bytes));
    EXPECT_TRUE(gSetup.silentMode);
    ResetContext();
    gSetup.forceWizard = true;
    ASSERT_TRUE(Load(bytes));
    EXPECT_FALSE(gSetup.silentMode);
    // The option also removes the flag from the loaded information, so code that looks there
    // agrees with silentMode.
    EXPECT_EQ(gSetup.setupInfo.flags & SIF_SILENT, 0u);
}

TEST(LoadPackage, IncompleteFileDataFailsAndAPreviewNeedsNone) {
    PackageSpec spec = TwoSetPackage();
    spec.flags |= SIF_SILENT;  // no message box in a unit test
    auto bytes = SetupBytes(spec);
    ResetContext();
    // One missing byte at the end is enough to refuse the package.
    EXPECT_FALSE(Load(std::vector<uint8_t>(bytes.begin(), bytes.end() - 1)));

    // A preview block in a package with file data (the builder's previews
    // carry none): the data may be cut short.
    PackageSpec withData = spec;
    RawBlock preview;
    preview.id = BLOCK_PREVIEW;
    // Two little-endian 16-bit values: screen 3 and language set 1, as the checks below show.
    preview.data = {3, 0, 1, 0};
    withData.rawBlocks.push_back(preview);
    bytes = SetupBytes(withData);
    ResetContext();
    ASSERT_TRUE(Load(std::vector<uint8_t>(bytes.begin(), bytes.end() - 1000)));
    EXPECT_TRUE(gSetup.previewMode);
    EXPECT_EQ(gSetup.previewScreen, 3);
    EXPECT_EQ(gSetup.currentLanguage, 1);

    spec.preview = PreviewSpec{3, 1};
    bytes = SetupBytes(spec);
    ResetContext();
    ASSERT_TRUE(Load(bytes));
    EXPECT_TRUE(gSetup.previewMode);
    EXPECT_EQ(gSetup.fileDataLength, 0u);
}

TEST(LoadPackage, PostRestartCopyEndsAtTheFileData) {
    PackageSpec spec = TwoSetPackage();
    spec.extensionDll = Bytes{1, 2, 3};
    spec.backgrounds = {{640, 480, Bytes(100, 1)}};
    auto bytes = SetupBytes(spec);
    ResetContext();
    ASSERT_TRUE(Load(bytes));
    ASSERT_NE(gSetup.extensionImage, nullptr);
    // The copy used after a restart is the setup file up to this offset, without the file data.
    uint32_t end = gSetup.fileDataOffset;
    ResetContext();
    gSetup.postRestartLanguage = 1;
    ASSERT_TRUE(Load(std::vector<uint8_t>(bytes.begin(), bytes.begin() + end)));
    // Both blocks are still in the copy, but a load after a restart leaves them out.
    EXPECT_EQ(gSetup.extensionImage, nullptr);
    EXPECT_EQ(gSetup.backgroundImage, nullptr);
    ResetContext();
    gSetup.postRestartLanguage = 1;
    gSetup.silentMode = 1;
    EXPECT_FALSE(Load(bytes));  // a whole setup file is not the copy
}

TEST(LoadPackage, ExtensionImageNeedsItsTag) {
    PackageSpec spec = TwoSetPackage();
    spec.extensionDll = Bytes{'M', 'Z', 9, 9, 9};
    auto bytes = SetupBytes(spec);
    ResetContext();
    ASSERT_TRUE(Load(bytes));
    // Counts the DLL alone, without the 4-byte tag stored in front of it.
    ASSERT_EQ(gSetup.extensionImageSize, 5u);
    EXPECT_EQ(gSetup.extensionImage[0], 'M');
    // The same image in a package of another identity is refused silently.
    spec.languages[0].product = "Other";
    PackageSpec other = spec;
    // Otherwise the builder would add the image again with a tag that fits the new identity.
    other.extensionDll.reset();
    RawBlock copied{BLOCK_EXTENSION_DLL, {}};
    uint8_t tag[4];
    // Made with the identity of the first package, which is still in gSetup, so this has to happen
    // before the next ResetContext.
    PutU32(tag, ExtensionTag(5, gSetup.setupInfo.identity));
    copied.data.assign(tag, tag + 4);
    copied.data.insert(copied.data.end(), {'M', 'Z', 9, 9, 9});
    other.rawBlocks.push_back(copied);
    ResetContext();
    ASSERT_TRUE(Load(SetupBytes(other)));
    // Only the image is dropped; the package itself loads.
    EXPECT_EQ(gSetup.extensionImage, nullptr);
}

TEST(LoadPackage, PicksTheBackgroundVariantForThisScreen) {
    PackageSpec spec = TwoSetPackage();
    spec.backgrounds = {{640, 480, Bytes(10, 1)}, {800, 600, Bytes(10, 2)}, {1024, 768, Bytes(10, 3)}};
    ResetContext();
    ASSERT_TRUE(Load(SetupBytes(spec)));
    uint8_t sizes[24];
    // Three pairs of 8 bytes fill the 24: the width at 8 * i and the height 4 bytes after it.
    for (int i = 0; i < 3; i++) {
        PutU32(sizes + 8 * i, (uint32_t)spec.backgrounds[i].width);
        PutU32(sizes + 8 * i + 4, (uint32_t)spec.backgrounds[i].height);
    }
    // The expected variant is worked out for the screen the test runs on, so no particular
    // resolution is needed.
    int want = ChooseBackgroundVariant(sizes, 3, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    ASSERT_NE(gSetup.backgroundImage, nullptr);
    // Variant i is filled with the byte i + 1, so the first byte tells which one was loaded.
    EXPECT_EQ(gSetup.backgroundImage[0], want + 1);
}

// Packages that break the ordering rules are refused instead of being
// half-used.
TEST(LoadPackage, RefusesMalformedPackages) {
    struct Case { const char* what; std::function<void(PackageSpec&)> change; };
    // The bad counts promise more than their blocks hold: nine screen sizes with 4 bytes after the
    // count, and five files with nothing after it. The 15 extra language blocks make 17 with the
    // two already there.
    const Case cases[] = {
        {"a per-set block before any set", [](PackageSpec& s) { s.rawBlocksFirst.push_back({BLOCK_FILE_LIST, Bytes(4, 0)}); }},
        {"seventeen sets", [](PackageSpec& s) {
             RawBlock language = StoredBlock(SetupBytes(s), BLOCK_LANGUAGE);
             for (int i = 0; i < 15; i++) s.rawBlocks.push_back(language);
         }},
        {"a second setup information", [](PackageSpec& s) { s.rawBlocks.push_back({BLOCK_SETUP_INFO, Bytes(200, 0)}); }},
        {"a short preview body", [](PackageSpec& s) { s.rawBlocks.push_back({BLOCK_PREVIEW, Bytes(2, 0)}); }},
        {"screen sizes that overrun", [](PackageSpec& s) { s.rawBlocks.push_back({BLOCK_SCREEN_SIZES, {9, 0, 0, 0, 1, 0, 0, 0}}); }},
        {"a file list count past its block", [](PackageSpec& s) { s.languages[1].rawBlocks.push_back({BLOCK_FILE_LIST, {5, 0, 0, 0}}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PackageSpec spec = TwoSetPackage();
        // Keeps the refusal from opening a message box.
        spec.flags |= SIF_SILENT;
        c.change(spec);
        std::vector<uint8_t> bytes = SetupBytes(spec);
        ResetContext();
        EXPECT_FALSE(Load(bytes));
    }
}

TEST(LoadPackage, SixteenSetsAreTheMost) {
    PackageSpec spec = TwoSetPackage();
    RawBlock language = StoredBlock(SetupBytes(spec), BLOCK_LANGUAGE);
    // Fourteen more than the two in the spec make 16, the last count that is accepted.
    for (int i = 0; i < 14; i++) spec.rawBlocks.push_back(language);
    ResetContext();
    ASSERT_TRUE(Load(SetupBytes(spec)));
    EXPECT_EQ(gSetup.languageCount, 16);
}

TEST(LoadPackage, ZeroSizeBlocksAreSteppedOverAndUnknownIdsSkipped) {
    PackageSpec spec = TwoSetPackage();
    // A block without a body is only its 8-byte header, so the walk still has to move on by that
    // much.
    spec.rawBlocks.push_back({0x1234, {}});
    spec.rawBlocks.push_back({0x7777, Bytes(50, 7)});
    ResetContext();
    EXPECT_TRUE(Load(SetupBytes(spec)));
}

TEST(LoadPackage, NoPackageBehindTheImage) {
    ResetContext();
    EXPECT_FALSE(Load(std::vector<uint8_t>(5000, 0)));
    // LoadPackage is called directly here, because Load would first put a real file in place.
    CopyString(gSetup.sourcePath, "C:\\no\\such\\setup.exe", PATH_SIZE);
    EXPECT_FALSE(LoadPackage());
}

}  // namespace
