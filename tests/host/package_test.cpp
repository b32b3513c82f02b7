// Packages built through the C++ interface, read back with the format views.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "builder/entries.h"
#include "builder/package.h"
#include "builder/sha256.h"
#include "format/checksum.h"
#include "format/uninstall_log.h"
#include "tests/host/support.h"

using namespace setupkit;

namespace {

// A linear congruential generator whose unsigned arithmetic wraps by definition, so the same size
// and seed give the same bytes on every platform. The letters run from 'a' to 'g'. With seed 1 the
// first state is 1103527590, its upper half is 16838, and 16838 % 7 = 3 gives 'd'.
Bytes Pattern(size_t n, uint32_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; i++) {
        seed = seed * 1103515245u + 12345u;
        b[i] = (uint8_t)((seed >> 16) % 7 + 'a');  // compressible, not trivial
    }
    return b;
}

// Leaves every other field at its FileSpec default; tests that need flags, a target folder or
// another compression set them on the result. The path is not checked here, which lets the refusal
// tests pass bad ones on to BuildPackage.
FileSpec File(const std::string& path, Bytes data) {
    FileSpec f;
    f.path = path;
    f.data = std::move(data);
    return f;
}

// Two language sets that share a readme, with a bzip2 file, an empty file,
// an empty folder and most of the optional records.
PackageSpec RichSpec() {
    PackageSpec p = DefaultPackage("Hello");
    p.font.face = "Tahoma";
    // The root needs its key: BuildPackage refuses a root that stands alone, as the "check key"
    // case further down shows.
    p.checkRoot = 0x80000002;
    p.checkKey = "Software\\Hello";
    p.requiredFile = "#Windows#\\notepad.exe";
    p.extensionDll = Pattern(3000, 9);
    p.extensionData = ToBytes("data for the extension");
    p.backgrounds = {{640, 480, ToBytes("BM640")}, {1024, 768, ToBytes("BM1024")}};
    // Screen 3 in language set 1, which is the second set added below. With a single set this
    // index would be refused.
    p.preview = PreviewSpec{3, 1};

    // This reference is valid only until the push_back on p.languages at the end, which may move
    // the sets in memory. Changes to the first set belong before it.
    LanguageSpec& en = p.languages[0];
    en.languages = {0x0409, 0x0809};
    en.previousFolder.registryRoot = ROOT_MACHINE_OR_USER;
    en.previousFolder.registryKey = "Software\\Hello";
    en.previousFolder.registryValue = "Dir\\Dir2";
    // The ini file, section and key are accepted only together, so all three are set.
    en.previousFolder.iniFile = "#Windows#\\hello.ini";
    en.previousFolder.iniSection = "Hello";
    en.previousFolder.iniKey = "Dir";
    SetMessage(en, 7, 31, "Broken!");
    en.files.push_back(File("readme.txt", ToBytes("Read me.\n")));
    // Written with a forward slash on purpose: the file list must show the path with a backslash.
    FileSpec tool = File("bin/tool.exe", Pattern(100000, 1));
    tool.compression = Compression::Bzip2;
    en.files.push_back(tool);
    en.files.push_back(File("empty.txt", {}));
    FileSpec folder;
    folder.path = "data\\empty";
    folder.folder = true;
    en.files.push_back(folder);

    LanguageSpec de = DefaultLanguage("Hallo");
    de.name = "Deutsch";
    de.languages = {0x0407};
    de.installDir = "#parent#";
    de.screens = {13, 0, 5};
    // The same bytes as the first set's readme, so the round trip can check that both entries
    // point at one stored stream.
    de.files.push_back(File("readme.txt", ToBytes("Read me.\n")));
    p.languages.push_back(de);
    return p;
}

}  // namespace

TEST(Package, RoundTripThroughTheViews) {
    PackageSpec spec = RichSpec();
    spec.preview.reset();  // a preview carries no file data (below)
    WalkedPackage w = Walk(BuildPackage(spec));

    std::vector<uint16_t> order;
    for (const auto& b : w.blocks) order.push_back(b.id);
    // Records for the whole package come first, with one background block for each image, and then
    // every language block is directly followed by its own file list. Bodies returns the blocks of
    // one id in this order, so index 0 and index 1 below mean the first and the second set.
    EXPECT_EQ(order, (std::vector<uint16_t>{BLOCK_SETUP_INFO, BLOCK_IMAGES, BLOCK_EXTENSION_DLL, BLOCK_EXTENSION_DATA,
                                            BLOCK_SCREEN_SIZES, BLOCK_BACKGROUND_IMAGE, BLOCK_BACKGROUND_IMAGE,
                                            BLOCK_LANGUAGE, BLOCK_FILE_LIST, BLOCK_LANGUAGE, BLOCK_FILE_LIST}));

    // The body is kept in a named variable because the view is read through pointers for the rest
    // of the test; a temporary would be gone after the parse.
    Bytes infoBody = Bodies(w, BLOCK_SETUP_INFO)[0];
    SetupInfoView info;
    ASSERT_TRUE(ParseSetupInfo({infoBody.data(), (uint32_t)infoBody.size()}, &info));
    EXPECT_EQ(info.flags, 0u);
    EXPECT_EQ(info.flags2, SIF2_BAR_SEPARATOR | SIF2_VISUAL_STYLES);
    EXPECT_EQ(info.wizardWidth, 490);
    // The font has the layout of the Windows LOGFONT structure with 8-bit characters: the height
    // is at offset 0, the weight at 16 and the face name at 28, after five 4-byte numbers and
    // eight single bytes (5 * 4 + 8 = 28).
    EXPECT_EQ((int32_t)GetU32(info.font), -11);
    EXPECT_EQ(GetU32(info.font + 16), 400u);
    EXPECT_STREQ((const char*)info.font + 28, "Tahoma");
    EXPECT_EQ(info.barColour, 0xFFFFFFFFu);
    EXPECT_EQ(info.checkRoot, 0x80000002u);
    EXPECT_STREQ(info.checkKey, "Software\\Hello");
    EXPECT_STREQ(info.requiredFile, "#Windows#\\notepad.exe");
    // A text that was not given reads back as null, not as an empty string; code using the view
    // must tell the two apart.
    EXPECT_EQ(info.downloadLocation, nullptr);
    // The default look: a layout for each screen type the runtime shows.
    for (int t = 0; t < SCREEN_TYPE_COUNT; t++)
        EXPECT_EQ(info.screenLayouts[t] != 0, t <= SCREEN_FINISH || t == SCREEN_VERSION || t == SCREEN_LANGUAGE) << t;

    Bytes dll = Bodies(w, BLOCK_EXTENSION_DLL)[0];
    // The block starts with a 4-byte tag computed from the DLL's length and the package identity.
    // The length leaves out the tag itself, hence the minus 4; the DLL's own bytes follow
    // unchanged. The extension data below has no such prefix.
    EXPECT_EQ(GetU32(dll.data()), ExtensionTag((uint32_t)dll.size() - 4, info.identity));
    EXPECT_EQ(Bytes(dll.begin() + 4, dll.end()), *spec.extensionDll);
    EXPECT_EQ(Bodies(w, BLOCK_EXTENSION_DATA)[0], *spec.extensionData);

    Bytes sizes = Bodies(w, BLOCK_SCREEN_SIZES)[0];
    int32_t count;
    ASSERT_TRUE(ParseScreenSizes({sizes.data(), (uint32_t)sizes.size()}, &count));
    ASSERT_EQ(count, 2);
    // Offset 12 is the width of the second size: 4 bytes of count, then 8 bytes for the first
    // width and height. The background blocks follow the same order, so body 1 belongs to 1024 x
    // 768.
    EXPECT_EQ(GetU32(&sizes[12]), 1024u);
    EXPECT_EQ(Bodies(w, BLOCK_BACKGROUND_IMAGE)[1], ToBytes("BM1024"));

    std::vector<Bytes> langs = Bodies(w, BLOCK_LANGUAGE), lists = Bodies(w, BLOCK_FILE_LIST);
    ASSERT_EQ(langs.size(), 2u);
    LanguageView en, de;
    ASSERT_TRUE(ParseLanguageBlock({langs[0].data(), (uint32_t)langs[0].size()}, &en));
    ASSERT_TRUE(ParseLanguageBlock({langs[1].data(), (uint32_t)langs[1].size()}, &de));
    // The set name carries its language codes in front of the visible name, joined by commas
    // between the '#' marks. SetNameDisplay skips that prefix.
    EXPECT_STREQ(en.setName, "#Lang=0x0409,0x0809#English");
    EXPECT_STREQ(SetNameDisplay(en.setName), "English");
    EXPECT_STREQ(en.productName, "Hello");
    EXPECT_STREQ(en.defaultDir, "#Program Files#\\Hello");
    EXPECT_EQ(en.flags, LBF_DIR_CHANGEABLE | LBF_APPEND_PRODUCT_NAME);
    EXPECT_EQ(en.regRoot, (uint32_t)ROOT_MACHINE_OR_USER);
    EXPECT_STREQ(en.regValue, "Dir\\Dir2");
    EXPECT_STREQ(en.iniFile, "#Windows#\\hello.ini");
    EXPECT_STREQ(en.iniKey, "Dir");
    // The sequence is a list of screen types closed by 0xFF. The first set shows the default
    // order, the second the three screens asked for in RichSpec.
    EXPECT_EQ(Bytes(en.screenSequence, en.screenSequence + 5), (Bytes{0, 3, 5, 6, 0xFF}));
    EXPECT_EQ(Bytes(de.screenSequence, de.screenSequence + 4), (Bytes{13, 0, 5, 0xFF}));
    EXPECT_STREQ(de.setName, "#Lang=0x0407#Deutsch");
    EXPECT_STREQ(de.defaultDir, "#parent#");
    EXPECT_EQ(de.regKey, nullptr);
    EXPECT_EQ(de.iniFile, nullptr);
    // All fourteen groups are there; the unused ones are empty.
    for (int g = 0; g < MESSAGE_GROUP_COUNT; g++) ASSERT_NE(en.groups[g], nullptr) << g;
    // An unused group is still present and starts with a 16-bit zero, so a reader need not handle
    // a missing group.
    EXPECT_EQ(GetU16(en.groups[9]), 0);
    EXPECT_STREQ(GroupMessage(en.groups[7], 0), "Hello Setup");
    EXPECT_STREQ(GroupMessage(de.groups[7], 0), "Hallo Setup");
    // A message set by hand replaces only its own slot: message 0 of the same group still has the
    // default text made from the product name.
    EXPECT_STREQ(GroupMessage(en.groups[7], 31), "Broken!");
    EXPECT_STREQ(GroupMessage(en.groups[8], 0), "< &Back");
    EXPECT_STREQ(GroupMessage(en.groups[3], 8), "%d MB");
    EXPECT_STREQ(GroupMessage(en.groups[6], 9), "");  // set, the finish screen would always ask to restart

    uint32_t n;
    ByteView list{lists[0].data(), (uint32_t)lists[0].size()};
    ASSERT_TRUE(ParseFileList(list, &n));
    ASSERT_EQ(n, 4u);
    // Two changes against the spec: the slash in the tool's path became a backslash, and the
    // folder entry gained a trailing backslash.
    const char* paths[] = {"readme.txt", "bin\\tool.exe", "empty.txt", "data\\empty\\"};
    // Entries vary in length, so they cannot be indexed. Each ParseFileEntry call returns the
    // offset of the next entry, which must be fed into the following call.
    uint32_t off = FL_FIRST_ENTRY, readmeOffset = 0;
    for (uint32_t i = 0; i < n; i++) {
        FileEntryView e;
        off = ParseFileEntry(list, off, &e);
        const FileSpec& f = spec.languages[0].files[i];
        EXPECT_STREQ(e.strings[0], paths[i]);
        for (int s = 1; s < FE_STRING_COUNT; s++) EXPECT_STREQ(e.strings[s], "");
        EXPECT_EQ(e.languageIndex, 0);
        EXPECT_EQ(e.entryIndex, i);
        EXPECT_EQ(e.targetFolder, 0u);
        EXPECT_EQ(e.kind, 0);
        EXPECT_EQ(e.fileTimes, nullptr);
        // A folder has no stream, so the loop goes on before dataOffset is used to look into the
        // file data.
        if (f.folder) {
            EXPECT_EQ(e.flags, OS_ALL | EF_FOLDER);
            EXPECT_EQ(e.storedSize, 0u);
            continue;
        }
        EXPECT_EQ(e.flags, OS_ALL);
        EXPECT_EQ(e.fileSize, f.data.size());
        EXPECT_EQ(e.fileChecksum, RollingChecksum(0, f.data.data(), (uint32_t)f.data.size()));
        // zlib at level 9 begins 78 DA, bzip2 with 900k blocks "BZh9".
        const uint8_t* stored = &w.fileData[e.dataOffset];
        // Entry 1 is the one file asking for bzip2. The empty file takes the other branch: even
        // with no content it is stored as a method byte followed by a zlib stream, unlike a
        // folder.
        if (i == 1) {
            EXPECT_EQ(Bytes(stored, stored + 5), (Bytes{METHOD_BZIP2, 'B', 'Z', 'h', '9'}));
        } else {
            EXPECT_EQ(Bytes(stored, stored + 3), (Bytes{METHOD_ZLIB, 0x78, 0xDA}));
        }
        Bytes back = Unstore(w.fileData, e.dataOffset, e.storedSize, e.fileSize);
        EXPECT_EQ(back, f.data) << paths[i];
        // The recorded checksum covers the unpacked content, not the stored stream, so it can be
        // compared after unpacking whichever method was used.
        EXPECT_EQ(RollingChecksum(0, back.data(), (uint32_t)back.size()), e.fileChecksum);
        if (i == 0) readmeOffset = e.dataOffset;
    }
    // The last entry must end exactly where the block does; a gap or an extra byte in any entry
    // would shift this sum.
    EXPECT_EQ(off, list.size);

    // The second set's identical readme is stored once.
    ByteView list1{lists[1].data(), (uint32_t)lists[1].size()};
    ASSERT_TRUE(ParseFileList(list1, &n));
    FileEntryView e;
    ParseFileEntry(list1, FL_FIRST_ENTRY, &e);
    EXPECT_EQ(e.languageIndex, 1);
    EXPECT_EQ(e.dataOffset, readmeOffset);
}

// A preview shows one screen and installs nothing: it carries the entries'
// sizes and checksums for the screens, but none of their data, nor the
// uninstaller's program.
TEST(Package, APreviewCarriesNoFileData) {
    PackageSpec spec = RichSpec();
    spec.uninstaller = UninstallerSpec{};
    // The first two bytes have to be "MZ", otherwise BuildPackage refuses the program. The rest is
    // arbitrary.
    spec.uninstaller->program = {'M', 'Z', 1, 2, 3};
    spec.uninstaller->name = "uninst.exe";
    ASSERT_TRUE(spec.preview);
    WalkedPackage w = Walk(BuildPackage(spec));
    // The preview is read raw: never compressed.
    for (const auto& b : w.blocks) {
        if (b.id == BLOCK_PREVIEW) { EXPECT_EQ(b.flags, 0); }
        EXPECT_NE(b.id, BLOCK_UNINSTALLER);
    }
    // Two 16-bit numbers with the low byte first: screen 3, then language set 1, as given in
    // RichSpec.
    EXPECT_EQ(Bodies(w, BLOCK_PREVIEW)[0], (Bytes{3, 0, 1, 0}));
    EXPECT_TRUE(w.fileData.empty());
    std::vector<Bytes> lists = Bodies(w, BLOCK_FILE_LIST);
    ASSERT_EQ(lists.size(), 2u);
    ByteView list{lists[0].data(), (uint32_t)lists[0].size()};
    uint32_t n, off = FL_FIRST_ENTRY;
    ASSERT_TRUE(ParseFileList(list, &n));
    // The four entries of the first set plus the one made for the uninstaller, which takes index 0
    // and moves the others up by one.
    ASSERT_EQ(n, 5u);  // the uninstaller first
    for (uint32_t i = 0; i < n; i++) {
        FileEntryView e;
        off = ParseFileEntry(list, off, &e);
        EXPECT_EQ(e.storedSize, 0u) << e.strings[0];
        EXPECT_EQ(e.dataOffset, 0u) << e.strings[0];
        // The uninstaller's entry has no FileSpec to compare with, and folders have no content.
        // For the rest, entry i belongs to files[i - 1].
        if (i == 0 || (e.flags & EF_FOLDER)) continue;
        const FileSpec& f = spec.languages[0].files[i - 1];
        EXPECT_EQ(e.fileSize, f.data.size()) << e.strings[0];
        EXPECT_EQ(e.fileChecksum, RollingChecksum(0, f.data.data(), (uint32_t)f.data.size())) << e.strings[0];
    }
    // The same package as a setup holds all of it.
    spec.preview.reset();
    WalkedPackage full = Walk(BuildPackage(spec));
    EXPECT_FALSE(full.fileData.empty());
    EXPECT_EQ(Bodies(full, BLOCK_UNINSTALLER).size(), 1u);
}

TEST(Package, SameInputSameBytesOnAnyNumberOfThreads) {
    PackageSpec one = RichSpec(), many = RichSpec();
    one.threads = 1;
    many.threads = 8;
    Bytes a = BuildPackage(one);
    EXPECT_EQ(a, BuildPackage(many));

}

TEST(Package, IdentityFollowsTheFileData) {
    // "ab" and "b`" have the same size and checksum: only the file data differs.
    auto identity = [](const char* text) {
        PackageSpec p = DefaultPackage("Hello");
        p.languages[0].files = {File("x.txt", ToBytes(text))};
        Bytes body = Bodies(Walk(BuildPackage(p)), BLOCK_SETUP_INFO)[0];
        SetupInfoView v;
        EXPECT_TRUE(ParseSetupInfo({body.data(), (uint32_t)body.size()}, &v));
        return Bytes(v.identity, v.identity + PACKAGE_IDENTITY_SIZE);
    };
    // Checked first because the next comparison depends on it: if the two texts had different
    // checksums, different identities would say nothing about the file data.
    ASSERT_EQ(RollingChecksum(0, (const uint8_t*)"ab", 2), RollingChecksum(0, (const uint8_t*)"b`", 2));
    EXPECT_NE(identity("ab"), identity("b`"));
    // Equal input must give an equal identity, so nothing like the time or a random number may go
    // into it.
    EXPECT_EQ(identity("ab"), identity("ab"));
}

TEST(Package, RecordsAreCompressedOnlyWhenThatIsSmaller) {
    PackageSpec p = DefaultPackage("Hello");  // no files: a 4-byte file list
    Bytes built = BuildPackage(p);
    WalkedPackage w = Walk(built);
    for (const auto& b : w.blocks) {
        // Reads the size as written in the package, 4 bytes into the block's header, whereas
        // b.body is what Walk hands back after unpacking. For an uncompressed block both sizes are
        // the same.
        uint32_t stored = GetU32(&built[b.offset + 4]);
        if (b.flags & BLOCKF_COMPRESSED) {
            // Strictly smaller: a result of equal size does not justify compression, and the block
            // is then written plain.
            EXPECT_LT(stored, b.body.size()) << std::hex << b.id;
        } else {
            EXPECT_EQ(stored, b.body.size());
        }
    }
    EXPECT_EQ(w.blocks[0].flags, BLOCKF_COMPRESSED);  // the setup info is mostly zeros
    EXPECT_EQ(w.blocks[3].id, BLOCK_FILE_LIST);
    EXPECT_EQ(w.blocks[3].flags, 0);
    // With no files the list is just its 4-byte count of zero. A zlib stream cannot be shorter
    // than that, so the block stays plain.
    EXPECT_EQ(w.blocks[3].body, (Bytes{0, 0, 0, 0}));
    EXPECT_TRUE(w.fileData.empty());
}

TEST(Package, RawBlocksAreWrittenAsGivenWhereAsked) {
    PackageSpec p = DefaultPackage("Hello");
    Bytes data(300, 'x');
    RawBlock plain{0x1234, data, Compression::None, std::nullopt};
    RawBlock zipped{0x1235, data, Compression::Zlib, std::nullopt};
    RawBlock bzipped{0x1236, data, Compression::Bzip2, std::nullopt};
    // The last field overrides the header flags. The body is written as given while the header
    // claims compression, which shows that the builder neither compresses nor corrects such a
    // block.
    RawBlock lying{0x1237, ToBytes("not compressed"), Compression::None, uint16_t(BLOCKF_COMPRESSED)};
    RawBlock empty{0x1238, {}, Compression::None, std::nullopt};
    // The three places for raw blocks: ahead of the setup info, behind the file list of a set, and
    // behind all sets. The expected sequence at the end shows each of them.
    p.rawBlocksFirst = {plain};
    p.languages[0].rawBlocks = {zipped, bzipped};
    p.rawBlocks = {empty, lying};
    Bytes built = BuildPackage(p);

    // The walk of the test helper cannot read the lying block; read headers directly.
    std::vector<std::pair<uint16_t, uint16_t>> seen;
    // The blocks start behind the six-byte signature. Each has an 8-byte header: id and flags of 2
    // bytes each, then a 4-byte size that does not count the header. So the next block is at pos +
    // 8 + size, and the file data block, present even without files, ends the walk.
    uint32_t pos = 6;
    while (GetU16(&built[pos]) != BLOCK_FILE_DATA) {
        seen.push_back({GetU16(&built[pos]), GetU16(&built[pos + 2])});
        const uint8_t* body = &built[pos + 8];
        uint32_t size = GetU32(&built[pos + 4]);
        switch (seen.back().first) {
        // In a compressed body the method byte comes after 4 other bytes, hence index 4.
        case 0x1235: EXPECT_EQ(body[4], METHOD_ZLIB); break;
        case 0x1236: EXPECT_EQ(body[4], METHOD_BZIP2); break;
        case 0x1237: EXPECT_EQ(Bytes(body, body + size), ToBytes("not compressed")); break;
        case 0x1238: EXPECT_EQ(size, 0u); break;
        }
        pos += 8 + size;
    }
    EXPECT_EQ(seen, (std::vector<std::pair<uint16_t, uint16_t>>{
                        {0x1234, 0}, {BLOCK_SETUP_INFO, 1}, {BLOCK_IMAGES, 1}, {BLOCK_LANGUAGE, 1}, {BLOCK_FILE_LIST, 0},
                        {0x1235, 1}, {0x1236, 1}, {0x1238, 0}, {0x1237, 1}}));
}

TEST(Package, FileEntryOptionsReachTheRecord) {
    PackageSpec p = DefaultPackage("Hello");
    FileSpec f = File("fonts\\x.ttf", ToBytes("font"));
    f.flags = OS_WINXP | OS_VISTA | EF_ONLY_IF_ABSENT;
    f.flags2 = EF2_READ_ONLY;
    f.targetFolder = TARGET_STRING9;
    // One 64-bit time for the file. The high half is 0x01D20304 and the low half 0x05060708, so a
    // swap of the halves would be noticed.
    f.fileTime = 0x01D2030405060708ull;
    // Element 0 here becomes string 1 of the record, because string 0 is the file's path. The
    // ninth element is therefore string 9, which TARGET_STRING9 needs to be filled.
    f.strings = {"Group", "Link", "", "", "", "", "", "", "#Windows#\\Fonts"};
    p.languages[0].files = {f};
    Bytes list = Bodies(Walk(BuildPackage(p)), BLOCK_FILE_LIST)[0];
    uint32_t n;
    ByteView v{list.data(), (uint32_t)list.size()};
    ASSERT_TRUE(ParseFileList(v, &n));
    FileEntryView e;
    ParseFileEntry(v, FL_FIRST_ENTRY, &e);
    // EF_FILE_TIMES was not set in the spec: the builder adds it when a file time is given, so the
    // record announces its extra block.
    EXPECT_EQ(e.flags, OS_WINXP | OS_VISTA | EF_ONLY_IF_ABSENT | EF_FILE_TIMES);
    EXPECT_EQ(e.flags2, EF2_READ_ONLY);
    ASSERT_NE(e.fileTimes, nullptr);
    // The single time is written three times, 8 bytes each with the low half first. The high
    // halves are therefore at offsets 4, 12 and 20.
    for (int t = 0; t < 3; t++) EXPECT_EQ(GetU32(e.fileTimes + 8 * t + 4), 0x01D20304u);
    EXPECT_STREQ(e.strings[0], "fonts\\x.ttf");
    EXPECT_STREQ(e.strings[1], "Group");
    EXPECT_STREQ(e.strings[2], "Link");
    EXPECT_STREQ(e.strings[9], "#Windows#\\Fonts");
    EXPECT_EQ(e.record + e.recordSize, list.data() + list.size());
}

TEST(Package, BadDescriptionsAreRefusedWithTheirReason) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*spoil)(PackageSpec&);
        const char* expected;
    };
    // Limits are tested with the first value beyond them: 17 sets for 16, 16 screens for 15, a
    // path of 260 characters for 259, a font name of 32 for 31. The leading backslash in
    // "absolute" leaves an empty first path part, which explains the expected word "empty".
    const Case cases[] = {
        {"no set", [](PackageSpec& p) { p.languages.clear(); }, "at least one language set"},
        {"17 sets", [](PackageSpec& p) { p.languages.resize(17, p.languages[0]); }, "at most 16"},
        {"16 screens", [](PackageSpec& p) { p.languages[0].screens.assign(16, 0); }, "more than 15 screens"},
        {"screen 14", [](PackageSpec& p) { p.languages[0].screens = {14}; }, "screen type 14"},
        {"dot dot", [](PackageSpec& p) { p.languages[0].files = {File("..\\evil.txt", {})}; }, "'..'"},
        {"colon", [](PackageSpec& p) { p.languages[0].files = {File("a:b", {})}; }, "does not allow"},
        {"absolute", [](PackageSpec& p) { p.languages[0].files = {File("\\abs.txt", {})}; }, "empty"},
        {"long path", [](PackageSpec& p) { p.languages[0].files = {File(std::string(260, 'a'), {})}; }, "259"},
        {"twice", [](PackageSpec& p) { p.languages[0].files = {File("A.txt", {}), File("a.TXT", {})}; }, "twice"},
        {"stored raw",
         [](PackageSpec& p) {
             // Compression::None is refused for files, although raw blocks accept it. A file to be
             // kept uncompressed uses Compression::Store, which still wraps it in a zlib stream.
             p.languages[0].files = {File("a.txt", {})};
             p.languages[0].files[0].compression = Compression::None;
         },
         "zlib or bzip2"},
        {"format", [](PackageSpec& p) { SetMessage(p.languages[0], 4, 3, "in %d"); }, "message (4, 3)"},
        {"two values", [](PackageSpec& p) { SetMessage(p.languages[0], 7, 16, "%s and %s"); }, "more than once"},
        {"ini part", [](PackageSpec& p) { p.languages[0].previousFolder.iniFile = "x.ini"; }, "file, section and key"},
        {"root 5", [](PackageSpec& p) { p.languages[0].previousFolder.registryRoot = 5; }, "root index 5"},
        {"value alone", [](PackageSpec& p) { p.languages[0].previousFolder.registryValue = "v"; }, "no key"},
        {"check key", [](PackageSpec& p) { p.checkRoot = 0x80000002; }, "installed check"},
        {"font", [](PackageSpec& p) { p.font.face = std::string(32, 'f'); }, "1 to 31"},
        {"preview", [](PackageSpec& p) { p.preview = PreviewSpec{0, 1}; }, "preview's language set 1"},
        {"same target",
         [](PackageSpec& p) {
             // In this target folder the path's own folders do not count, so "a\x.dll" and
             // "b\X.DLL" both become x.dll. Names are compared without regard to case, as Windows
             // does.
             p.languages[0].files = {File("a\\x.dll", {}), File("b\\X.DLL", {})};
             for (auto& f : p.languages[0].files) f.targetFolder = TARGET_SYSTEM;
         },
         "'a\\x.dll' and 'b\\X.DLL' would be installed as the same file"},
        {"flat and relative",
         [](PackageSpec& p) {
             // The first file keeps its relative path, the second loses "sub" through its target
             // folder. Both end as x.txt in the installation folder, although their target values
             // differ.
             p.languages[0].files = {File("x.txt", {}), File("sub\\x.txt", {})};
             p.languages[0].files[1].targetFolder = TARGET_INSTALL_DIR_NAME;
         },
         "same file"},
        {"empty string 9",
         [](PackageSpec& p) {
             p.languages[0].files = {File("x.txt", {})};
             p.languages[0].files[0].targetFolder = TARGET_STRING9;
         },
         "string 9"},
        {"no version",
         [](PackageSpec& p) {
             // The content starts like a program but has no version resource to read, and no
             // version is given in the spec either.
             p.languages[0].files = {File("x.dll", ToBytes("MZ but nothing else"))};
             p.languages[0].files[0].flags |= EF_CHECK_LANGUAGE;
         },
         "'x.dll': comparing versions needs the file's version resource"},
        {"uninstaller program", [](PackageSpec& p) { p.uninstaller = UninstallerSpec{ToBytes("#!/bin/sh")}; }, "MZ"},
        {"uninstaller name",
         [](PackageSpec& p) {
             // The uninstaller keeps its default name here. The clash shows that it takes part in
             // the duplicate check like an ordinary file, again ignoring case.
             p.uninstaller = UninstallerSpec{ToBytes("MZ")};
             p.languages[0].files = {File("UNINST.EXE", {})};
         },
         "the uninstaller and 'UNINST.EXE' would be installed as the same file"},
        {"uninstall key root",
         [](PackageSpec& p) {
             p.uninstaller = UninstallerSpec{ToBytes("MZ")};
             p.uninstaller->keys = {{5, "Software\\X"}};
         },
         "predefined root"},
        {"strings", [](PackageSpec& p) {
             p.languages[0].files = {File("a.txt", {})};
             p.languages[0].files[0].strings.resize(10);
         }, "strings 1 to 9"},
        {"a file where the uninstaller keeps its log", [](PackageSpec& p) {
             // The log's name is not given anywhere in the spec, yet the clash is found: the
             // builder reserves the name that the runtime will write next to the uninstaller.
             p.languages[0].files = {File("UNINST.DAT", ToBytes("mine"))};
             p.uninstaller = UninstallerSpec{ToBytes("MZ")};
             p.uninstaller->logBeside = true;
         }, "'UNINST.DAT' would be installed where the uninstaller keeps its log"},
        {"download from nowhere",
         [](PackageSpec& p) {
             p.languages[0].files = {File("a.txt", {1})};
             p.languages[0].files[0].flags |= EF_DOWNLOAD;
         },
         "'a.txt' is downloaded, but the package names no download location"},
        {"download beside the setup",
         [](PackageSpec& p) {
             // The location is given so that this case gets past the check of the previous one and
             // meets the conflict between the two flags.
             p.downloadLocation = "https://example.com/";
             p.languages[0].files = {File("a.txt", {1})};
             p.languages[0].files[0].flags |= EF_DOWNLOAD | EF_EXTERNAL;
         },
         "cannot be a folder, external or on the source media"},
    };
    for (const Case& c : cases) {
        // Every case starts from a fresh default package, so one defect cannot hide or cause the
        // refusal of the next.
        PackageSpec p = DefaultPackage("Hello");
        c.spoil(p);
        try {
            BuildPackage(p);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const BuildError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

TEST(Package, OneTargetForTwoSystemsIsFine) {
    PackageSpec p = DefaultPackage("Hello");
    FileSpec nt = File("nt\\x.dll", ToBytes("nt")), old = File("9x\\x.dll", ToBytes("9x"));
    nt.targetFolder = old.targetFolder = TARGET_SYSTEM;
    // The two sets of system flags do not overlap, so no system would install both files. The
    // duplicate check has to compare the flags as well as the target path.
    nt.flags = OS_WINNT4 | OS_WIN2000 | OS_WINXP | OS_VISTA;
    old.flags = OS_WIN95 | OS_WIN98 | OS_WINME;
    p.languages[0].files = {nt, old};
    EXPECT_NO_THROW(BuildPackage(p));
}

TEST(Package, PercentInTheProductNameStaysLiteralInFormattedDefaults) {
    PackageSpec p = DefaultPackage("100% Tool");
    Bytes lang = Bodies(Walk(BuildPackage(p)), BLOCK_LANGUAGE)[0];
    LanguageView v;
    ASSERT_TRUE(ParseLanguageBlock({lang.data(), (uint32_t)lang.size()}, &v));
    // Message (7, 0) is shown as it is and keeps the single percent sign. Message (6, 5) is a
    // format with a %s of its own, so the sign from the product name is doubled there to print as
    // one.
    EXPECT_STREQ(GroupMessage(v.groups[7], 0), "100% Tool Setup");
    EXPECT_STREQ(GroupMessage(v.groups[6], 5), "Setup could not install 100%% Tool:\n\n%s");
}

namespace {

// The log blocks of a BLOCK_UNINSTALL_KEYS body as (id, body).
std::vector<std::pair<uint16_t, Bytes>> LogBlocks(const Bytes& body) {
    std::vector<std::pair<uint16_t, Bytes>> out;
    // The header's size does not include its own 8 bytes, so they are added both to find the
    // body's end and to step to the next block.
    for (size_t at = 0; at + 8 <= body.size();) {
        BlockHeader h = ParseBlockHeader(&body[at]);
        EXPECT_EQ(h.flags, 0);
        EXPECT_LE(at + 8 + h.size, body.size());
        out.push_back({h.id, Bytes(body.begin() + at + 8, body.begin() + at + 8 + h.size)});
        at += 8 + h.size;
    }
    return out;
}

// Turns a key block into strings such as "1:Software\Hello". The block has a 4-byte count, then
// for each key a 4-byte root, a 2-byte length and the characters without a closing zero. That one
// key takes 6 + 14 = 20 bytes, the whole block 24. The mask keeps the last digit of the root, so
// 0x80000001 prints as 1.
std::vector<std::string> KeyList(const Bytes& keys) {
    std::vector<std::string> out;
    uint32_t n = GetU32(&keys[0]), at = 4;
    for (uint32_t i = 0; i < n; i++) {
        uint16_t len = GetU16(&keys[at + 4]);
        out.push_back(std::to_string(GetU32(&keys[at]) & 0xF) + ":" + std::string((const char*)&keys[at + 6], len));
        at += 6 + len;
    }
    EXPECT_EQ(at, keys.size());
    return out;
}

// Views into `list`, which must outlive them.
std::vector<FileEntryView> Entries(const Bytes& list) {
    ByteView v{list.data(), (uint32_t)list.size()};
    uint32_t n;
    EXPECT_TRUE(ParseFileList(v, &n));
    std::vector<FileEntryView> out(n);
    uint32_t off = FL_FIRST_ENTRY;
    // Passing each returned offset on to the next call gives the entries in their stored order.
    for (auto& e : out) off = ParseFileEntry(v, off, &e);
    return out;
}

}  // namespace

TEST(Package, UninstallerBlocksAndEntries) {
    PackageSpec p = DefaultPackage("Hello");
    p.languages[0].flags |= LBF_UNINSTALL_ENTRY;
    p.languages[0].files = {File("readme.txt", ToBytes("Read me.\n"))};
    LanguageSpec de = DefaultLanguage("Hallo");
    de.files = {File("liesmich.txt", ToBytes("Lies mich.\n"))};
    // Overrides one text of the second set; its other uninstaller texts, such as the caption, keep
    // the defaults made from its product name.
    de.uninstallTexts[UT_CONFIRM] = "Hallo und alle seine Teile entfernen?";
    p.languages.push_back(de);
    UninstallerSpec u;
    u.program = ToBytes("MZ" + std::string(3000, 'u'));
    u.name = "remove.exe";
    u.options = {7, 8, 9};
    u.keys = {{0x80000001u, "Software\\Hello"}};
    p.uninstaller = u;
    WalkedPackage w = Walk(BuildPackage(p));

    std::vector<uint16_t> order;
    for (const auto& b : w.blocks) order.push_back(b.id);
    // The set with an Uninstall entry gets the entry's values as registry entries.
    EXPECT_EQ(order, (std::vector<uint16_t>{BLOCK_SETUP_INFO, BLOCK_IMAGES, BLOCK_UNINSTALLER, BLOCK_LANGUAGE, BLOCK_FILE_LIST,
                                            BLOCK_UNINSTALL_KEYS, BLOCK_REGISTRY_ENTRIES, BLOCK_LANGUAGE, BLOCK_FILE_LIST,
                                            BLOCK_UNINSTALL_KEYS}));
    EXPECT_EQ(Bodies(w, BLOCK_UNINSTALLER)[0], u.program);

    // Installed, the uninstaller is the program followed by the closing
    // block of an empty log, which the first installation replaces.
    const Bytes end = {0x7F, 0x7F, 0x02, 0x00, 0, 0, 0, 0};
    // The expected size is 3,002 bytes of program plus the 8-byte block, 3,010 in all, and the
    // entry's size and checksum must cover both parts.
    Bytes installed = u.program;
    installed.insert(installed.end(), end.begin(), end.end());
    std::vector<Bytes> lists = Bodies(w, BLOCK_FILE_LIST);
    std::vector<uint32_t> offsets;
    for (size_t s = 0; s < 2; s++) {
        std::vector<FileEntryView> e = Entries(lists[s]);
        ASSERT_EQ(e.size(), 2u);
        EXPECT_EQ(e[0].kind, KIND_UNINSTALLER);
        EXPECT_STREQ(e[0].strings[0], "remove.exe");
        EXPECT_EQ(e[0].targetFolder, (uint32_t)TARGET_INSTALL_DIR);
        EXPECT_EQ(e[0].flags, OS_ALL);
        EXPECT_EQ(e[0].fileSize, installed.size());
        EXPECT_EQ(e[0].fileChecksum, RollingChecksum(0, installed.data(), (uint32_t)installed.size()));
        // The entry's own stream unpacks to just the 8 closing bytes. The program travels
        // separately in the uninstaller block and is not stored a second time.
        EXPECT_EQ(Unstore(w.fileData, e[0].dataOffset, e[0].storedSize, 8), end);
        EXPECT_EQ(e[0].entryIndex, 0u);
        EXPECT_EQ(e[1].entryIndex, 1u);
        EXPECT_EQ(e[1].kind, 0);
        offsets.push_back(e[0].dataOffset);
    }
    // Both sets install the same uninstaller, so their entries share one stored stream.
    EXPECT_EQ(offsets[0], offsets[1]);

    // Options, then the keys (the set with the Uninstall entry lists it
    // too), then the uninstaller's texts in the set's language.
    const std::string product = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
    std::vector<Bytes> keys = Bodies(w, BLOCK_UNINSTALL_KEYS);
    // The set with the Uninstall entry lists that key under both roots, 2 before 1, and ahead of
    // the key given in the spec. The other set has the given key alone.
    const std::vector<std::vector<std::string>> expected = {
        {"2:" + product + "Hello", "1:" + product + "Hello", "1:Software\\Hello"}, {"1:Software\\Hello"}};
    const std::string confirm[] = {"Remove Hello and all of its components?", "Hallo und alle seine Teile entfernen?"};
    const std::string caption[] = {"Hello Uninstall", "Hallo Uninstall"};
    for (size_t s = 0; s < 2; s++) {
        auto blocks = LogBlocks(keys[s]);
        ASSERT_EQ(blocks.size(), 3u);
        EXPECT_EQ(blocks[2].first, ULOG_TEXTS);
        ByteView texts{blocks[2].second.data(), (uint32_t)blocks[2].second.size()};
        ASSERT_EQ(LogRecordCount(texts), (uint32_t)UT_COUNT);
        std::vector<std::string> got;
        // ReadLogText moves the offset on by one record, so the position after the last text can
        // be compared with the block's size.
        for (uint32_t i = 0, at = LOG_FIRST_RECORD; i < UT_COUNT; i++) {
            LogText t;
            ASSERT_TRUE(ReadLogText(texts, &at, &t));
            got.push_back(std::string(t.chars, t.length));
            if (i + 1 == UT_COUNT) EXPECT_EQ(at, texts.size) << "the texts fill their block";
        }
        EXPECT_EQ(got[UT_CAPTION], caption[s]);
        EXPECT_EQ(got[UT_CONFIRM], confirm[s]);
        // The placeholder has to survive into the package, because the folder names are not known
        // when it is built.
        EXPECT_NE(got[UT_KEPT_FOLDERS].find("%s"), std::string::npos);
        EXPECT_EQ(blocks[0].first, 0x123A);
        // Three options of 4 bytes each, in the order they were given: the first at offset 0, the
        // third at offset 8.
        ASSERT_EQ(blocks[0].second.size(), 12u);
        EXPECT_EQ(GetU32(&blocks[0].second[0]), 7u);
        EXPECT_EQ(GetU32(&blocks[0].second[8]), 9u);
        EXPECT_EQ(blocks[1].first, 0x1237);
        EXPECT_EQ(KeyList(blocks[1].second), expected[s]) << s;
    }
}

// The Uninstall entry's values go where the runtime writes the entry, ahead
// of the set's own registry entries; texts left empty are not written, and
// EstimatedSize counts what the set installs, the uninstaller included.
TEST(Package, UninstallEntryValuesAreRegistryEntriesOfTheSet) {
    // The closing space separates the key from the value name in the lines DescribeEntryBlock
    // writes.
    const std::string key = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Hello ";
    struct Row {
        const char* name;
        bool machine, filled;
    } rows[] = {{"per user, all values", false, true}, {"per machine, defaults only", true, false}};
    // The two rows cover opposite ends: one gives every text of the entry under the user's root,
    // the other gives none, so that its lines come from the builder's defaults.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PackageSpec p = DefaultPackage("Hello");
        LanguageSpec& l = p.languages[0];
        l.flags |= LBF_UNINSTALL_ENTRY | (r.machine ? LBF_MACHINE_UNINSTALL_ENTRY : 0);
        // 2,000 + 1,000 + the uninstaller's 3,000 bytes: 6 KB; a folder and a
        // file left on the source medium add nothing.
        FileSpec folder, media = File("setup.ini", Pattern(5000, 1));
        folder.path = "empty";
        folder.folder = true;
        media.flags |= EF_SOURCE_MEDIA;
        l.files = {File("a.bin", Pattern(2000, 1)), File("b.bin", Pattern(1000, 2)), folder, media};
        l.registryEntries = {{ROOT_CURRENT_USER, "Software\\Hello", "Mine", "1", 0}};
        UninstallerSpec u;
        u.program = ToBytes("MZ" + std::string(2998, 'u'));
        u.name = "remove.exe";
        p.uninstaller = u;
        // The two closing false values switch off NoModify and NoRepair, which the default entry
        // writes as 1. That is why those lines are expected only in the other row.
        if (r.filled) p.uninstallEntry = {"2.1", "Hello Ltd", "https://hello.example/", "https://hello.example/help",
                                         "#InstallDir#\\hello.exe,1", false, false};
        Bytes body = Bodies(Walk(BuildPackage(p)), BLOCK_REGISTRY_ENTRIES).at(0);
        std::vector<std::string> lines;
        ASSERT_TRUE(DescribeEntryBlock(BLOCK_REGISTRY_ENTRIES, body, &lines));
        const std::string at = std::string("registry ") + (r.machine ? "HKLM_OR_HKCU" : "HKCU") + key;
        std::vector<std::string> expected;
        if (r.filled) {
            expected = {at + "\"DisplayVersion\" = \"2.1\"", at + "\"Publisher\" = \"Hello Ltd\"",
                        at + "\"DisplayIcon\" = \"#InstallDir#\\\\hello.exe,1\""};
        } else {
            // Without an icon of its own the entry uses the uninstaller's program.
            expected = {at + "\"DisplayIcon\" = \"#InstallDir#\\\\remove.exe\""};
        }
        expected.push_back(at + "\"InstallLocation\" = \"#InstallDir#\"");
        // 6,000 bytes are about 5.86 KB and appear as 6, so cutting off the fraction would fail.
        // Counting the 5,000 bytes on the source medium would give about 10.7 KB instead.
        expected.push_back(at + "\"EstimatedSize\" = dword \"6\"");
        if (r.filled) {
            expected.push_back(at + "\"URLInfoAbout\" = \"https://hello.example/\"");
            expected.push_back(at + "\"HelpLink\" = \"https://hello.example/help\"");
        } else {
            expected.push_back(at + "\"NoModify\" = dword \"1\"");
            expected.push_back(at + "\"NoRepair\" = dword \"1\"");
        }
        expected.push_back(at + "\"QuietUninstallString\" = \"\\\"#InstallDir#\\\\remove.exe\\\" /S\"");
        // The set's own entry comes last. The whole list is compared, so a change in the order
        // fails as well as a missing value.
        expected.push_back("registry HKCU\\Software\\Hello \"Mine\" = \"1\"");
        EXPECT_EQ(lines, expected);
    }

    // Without an Uninstall entry, or without an uninstaller, the set's own entries stay alone.
    PackageSpec p = DefaultPackage("Hello");
    p.languages[0].registryEntries = {{ROOT_CURRENT_USER, "Software\\Hello", "Mine", "1", 0}};
    p.uninstallEntry.version = "2.1";
    // The flag and a version text are both set, but the package has no uninstaller, so the builder
    // adds no values for the entry.
    p.languages[0].flags |= LBF_UNINSTALL_ENTRY;
    std::vector<std::string> lines;
    ASSERT_TRUE(DescribeEntryBlock(BLOCK_REGISTRY_ENTRIES, Bodies(Walk(BuildPackage(p)), BLOCK_REGISTRY_ENTRIES).at(0), &lines));
    EXPECT_EQ(lines.size(), 1u);
}

// With the log beside it, the uninstaller is installed exactly as given:
// its entry holds no closing block, and every set tells the runtime.
TEST(Package, UninstallerWithItsLogBesideIsInstalledAsItIs) {
    for (bool beside : {false, true}) {
        SCOPED_TRACE(beside ? "beside" : "appended");
        PackageSpec p = DefaultPackage("Hello");
        p.languages.push_back(DefaultLanguage("Hallo"));
        UninstallerSpec u;
        u.program = ToBytes("MZ" + std::string(3000, 's'));
        u.logBeside = beside;
        p.uninstaller = u;
        WalkedPackage w = Walk(BuildPackage(p));
        Bytes installed = u.program;
        // Only the appended form counts the 8 closing bytes in the installed size and checksum.
        if (!beside) installed.insert(installed.end(), {0x7F, 0x7F, 0x02, 0x00, 0, 0, 0, 0});
        for (const Bytes& list : Bodies(w, BLOCK_FILE_LIST)) {
            FileEntryView e = Entries(list).at(0);
            EXPECT_EQ(e.fileSize, installed.size());
            EXPECT_EQ(e.fileChecksum, RollingChecksum(0, installed.data(), (uint32_t)installed.size()));
            // With the log beside it, the entry's stream unpacks to nothing, since the uninstaller
            // block already holds the complete file.
            EXPECT_EQ(Unstore(w.fileData, e.dataOffset, e.storedSize, beside ? 0 : 8).size(), beside ? 0u : 8u);
        }
        for (const Bytes& lang : Bodies(w, BLOCK_LANGUAGE)) {
            LanguageView v;
            ASSERT_TRUE(ParseLanguageBlock({lang.data(), (uint32_t)lang.size()}, &v));
            // The flag has to be in both language blocks and absent from both in the other mode;
            // the builder sets it, not the spec.
            EXPECT_EQ((v.flags & LBF_LOG_BESIDE_UNINSTALLER) != 0, beside);
        }
    }
}

TEST(Package, VersionBlockComesFromTheFileUnlessGiven) {
    PackageSpec p = DefaultPackage("Hello");
    FileSpec dll = File("lib.dll", PeWithVersion({0x00020003, 0x00040005, uint16_t(0x0407), true}));
    dll.flags |= EF_CHECK_VERSION | EF_CHECK_LANGUAGE;
    dll.fileTime = 0x0102030405060708ull;
    FileSpec given = File("data.bin", ToBytes("not a program"));
    given.flags |= EF_CHECK_VERSION;
    // The content is no program, so the version can come only from the spec. The check flag is
    // accepted because of it.
    given.version = VersionSpec{9, 8, 7, 6, 0x0409};
    p.languages[0].files = {dll, given};
    Bytes list = Bodies(Walk(BuildPackage(p)), BLOCK_FILE_LIST)[0];
    std::vector<FileEntryView> e = Entries(list);
    ASSERT_EQ(e.size(), 2u);
    // Optional parts move what follows. The version block begins at 44 and takes 20 bytes, so the
    // times begin at 64; their 3 * 8 = 24 bytes put the first string at 88.
    ASSERT_EQ(e[0].version, e[0].record + 44);
    EXPECT_EQ(GetU32(e[0].version), 0x00020003u);
    EXPECT_EQ(GetU32(e[0].version + 4), 0x00040005u);
    EXPECT_EQ(GetU32(e[0].version + 16), 0x0407u);
    ASSERT_EQ(e[0].fileTimes, e[0].record + 64);  // behind the version block
    // Offset 16 is the low half of the third time, 2 * 8 bytes in.
    EXPECT_EQ(GetU32(e[0].fileTimes + 16), 0x05060708u);
    EXPECT_EQ((const uint8_t*)e[0].strings[0], e[0].record + 88);
    EXPECT_STREQ(e[0].strings[0], "lib.dll");
    // Five 4-byte numbers, low byte first: the four version parts and the language, where 0x0409
    // becomes the bytes 9 and 4.
    EXPECT_EQ(Bytes(e[1].version, e[1].version + 20), (Bytes{9, 0, 0, 0, 8, 0, 0, 0, 7, 0, 0, 0, 6, 0, 0, 0, 9, 4, 0, 0}));
}

TEST(Package, IdenticalFilesAreStoredOnce) {
    PackageSpec p = DefaultPackage("Hello");
    Bytes same = Pattern(20000, 5);
    FileSpec bz = File("c.txt", same);
    // Same content under another method. Sharing depends on the content and the compression
    // together, because each entry's stream has to be in the method it asked for.
    bz.compression = Compression::Bzip2;
    FileSpec external = File("beside.txt", same);
    external.flags |= EF_EXTERNAL;
    FileSpec media = File("cd.txt", same);
    media.flags |= EF_SOURCE_MEDIA;
    p.languages[0].files = {File("a.txt", same), File("sub\\a-copy.txt", same), bz, external, media,
                            File("other.txt", Pattern(20000, 6))};
    WalkedPackage w = Walk(BuildPackage(p));
    Bytes list = Bodies(w, BLOCK_FILE_LIST)[0];
    std::vector<FileEntryView> e = Entries(list);
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[1].dataOffset, e[0].dataOffset);
    EXPECT_EQ(e[1].storedSize, e[0].storedSize);
    EXPECT_NE(e[2].dataOffset, e[0].dataOffset);  // another method, another stream
    EXPECT_EQ(Unstore(w.fileData, e[2].dataOffset, e[2].storedSize, 20000), same);
    for (int i : {3, 4}) {
        // Nothing stored, but the size and checksum of the file to copy.
        EXPECT_EQ(e[i].storedSize, 0u);
        EXPECT_EQ(e[i].dataOffset, 0u);
        EXPECT_EQ(e[i].fileSize, 20000u);
        EXPECT_EQ(e[i].fileChecksum, e[0].fileChecksum);
    }
    // Three streams and nothing else.
    EXPECT_EQ(w.fileData.size(), (size_t)e[0].storedSize + e[2].storedSize + e[5].storedSize);
}

// A downloaded entry's stored data goes into a data file named after its
// offset, behind the end of the package's own data; identical contents
// share one data file, and the package records the SHA-256 of each.
TEST(Package, DownloadedDataStaysOutOfThePackageWithItsHash) {
    PackageSpec p = DefaultPackage("Hello");
    p.downloadLocation = "https://example.com/hello/";
    Bytes big = Pattern(30000, 7), other = Pattern(5000, 8);
    auto download = [](FileSpec f) {
        f.flags |= EF_DOWNLOAD;
        return f;
    };
    FileSpec bz = download(File("other.bz", other));
    bz.compression = Compression::Bzip2;
    // The same large content appears as two downloads, as a local file and again in the second
    // set, to show which of them may share data.
    p.languages[0].files = {File("local.txt", Pattern(1000, 9)), download(File("big.dat", big)),
                            download(File("copy\\big.dat", big)), File("big-local.dat", big), bz};
    LanguageSpec second = DefaultLanguage("Hallo");
    second.files = {download(File("big.dat", big))};
    p.languages.push_back(second);
    std::vector<DownloadFile> files;
    WalkedPackage w = Walk(BuildPackage(p, &files));
    std::vector<FileEntryView> e = Entries(Bodies(w, BLOCK_FILE_LIST)[0]);
    std::vector<FileEntryView> e2 = Entries(Bodies(w, BLOCK_FILE_LIST)[1]);
    ASSERT_EQ(e.size(), 5u);
    ASSERT_EQ(e2.size(), 1u);

    // The package holds only its own entries' data.
    EXPECT_EQ(w.fileData.size(), (size_t)e[0].storedSize + e[3].storedSize);
    EXPECT_EQ(Unstore(w.fileData, e[3].dataOffset, e[3].storedSize, 30000), big);
    // One data file for the same contents, in either set; one for the other.
    EXPECT_EQ(e[2].dataOffset, e[1].dataOffset);
    EXPECT_EQ(e2[0].dataOffset, e[1].dataOffset);
    ASSERT_EQ(files.size(), 2u);
    std::map<uint32_t, Bytes> byOffset;
    // The data files are looked up by offset, so their order in the vector does not matter to the
    // test.
    for (const DownloadFile& f : files) byOffset[f.dataOffset] = f.data;
    for (const FileEntryView& entry : {e[1], e[4]}) {
        SCOPED_TRACE(entry.strings[0]);
        // Offsets of downloaded data start at or beyond the end of the package's own data, so one
        // can't be mistaken for a place inside it.
        EXPECT_GE(entry.dataOffset, w.fileData.size()) << "its offset only names its data file";
        ASSERT_TRUE(byOffset.count(entry.dataOffset));
        const Bytes& data = byOffset[entry.dataOffset];
        EXPECT_EQ(data.size(), entry.storedSize);
        // A data file holds the stored form, method byte included, so it is unpacked from offset 0
        // just like a piece of the package's file data.
        Bytes unpacked = Unstore(data, 0, entry.storedSize, entry.fileSize);
        EXPECT_EQ(unpacked, entry.dataOffset == e[1].dataOffset ? big : other);
    }
    EXPECT_EQ(byOffset[e[4].dataOffset][0], METHOD_BZIP2);
    EXPECT_EQ(DownloadFileName(e[1].dataOffset), std::to_string(e[1].dataOffset) + ".bin");

    std::vector<Bytes> hashes = Bodies(w, BLOCK_DOWNLOAD_HASHES);
    ASSERT_EQ(hashes.size(), 1u);
    ASSERT_EQ(hashes[0].size(), 2u * DH_RECORD_SIZE);
    for (size_t at = 0; at < hashes[0].size(); at += DH_RECORD_SIZE) {
        uint32_t offset = GetU32(&hashes[0][at + DH_DATA_OFFSET]);
        ASSERT_TRUE(byOffset.count(offset)) << offset;
        // The digest is taken over the data file as it is downloaded, still compressed. It can
        // thus be compared before anything is unpacked.
        auto digest = Sha256Of(byOffset[offset].data(), byOffset[offset].size());
        EXPECT_TRUE(std::equal(digest.begin(), digest.end(), hashes[0].begin() + at + DH_SHA256)) << offset;
    }

    // Without downloaded entries there is no hash block.
    p.languages.pop_back();
    p.languages[0].files = {File("local.txt", Pattern(1000, 9))};
    // The vector still holds the two files of the first build when it is passed in, so finding it
    // empty shows that BuildPackage clears old results.
    EXPECT_TRUE(Bodies(Walk(BuildPackage(p, &files)), BLOCK_DOWNLOAD_HASHES).empty());
    EXPECT_TRUE(files.empty());
}

TEST(Package, StoredFilesKeepTheirBytesInAZlibStream) {
    PackageSpec p = DefaultPackage("Hello");
    Bytes zeros(100000, 0);
    FileSpec stored = File("media.bin", zeros);
    // Store asks for a zlib stream without compression. The second file has the same zeros and the
    // default setting, as a comparison.
    stored.compression = Compression::Store;
    p.languages[0].files = {stored, File("packed.bin", zeros)};
    WalkedPackage w = Walk(BuildPackage(p));
    std::vector<FileEntryView> e = Entries(Bodies(w, BLOCK_FILE_LIST)[0]);
    ASSERT_EQ(e.size(), 2u);
    // The runtime's inflate reads it: method zlib, every byte kept.
    EXPECT_EQ(w.fileData[e[0].dataOffset], METHOD_ZLIB);
    // Slightly more than the content: the method byte, the zlib header and checksum, and a 5-byte
    // header for every stored block of at most 65,535 bytes. The limit of 100 extra bytes leaves
    // room for several such blocks.
    EXPECT_GT(e[0].storedSize, 100000u);
    EXPECT_LT(e[0].storedSize, 100100u);
    EXPECT_EQ(Unstore(w.fileData, e[0].dataOffset, e[0].storedSize, 100000), zeros);
    EXPECT_LT(e[1].storedSize, 1000u) << "the package's own choice still compresses";
}
