// The checked views of format/ refuse records whose offsets or counts leave
// their block; the runtime relies on that to never read outside a body.
#include <gtest/gtest.h>

#include <cstring>

#include "format/container.h"
#include "format/views.h"
#include "tests/host/support.h"

using namespace setupkit;

namespace {

// Takes real block bodies from a built package, spoils a copy of one and expects its parser to
// refuse it. Built supplies the three bodies, View lends them to the parsers without copying, and
// a table pairs each kind of damage with the body it applies to. The unspoiled bodies are parsed
// in a test of their own, since a refusal proves little if the good input were refused too. Screen
// sizes, message lookup and the signature search are tried at their limits separately.
struct Records {
    Bytes info, language, list;
};

// Real records from the builder, to be damaged one field at a time.
Records Built() {
    PackageSpec p = DefaultPackage("Hello");
    p.defaultLook = false;  // the setup info then ends with its last text
    p.checkRoot = 0x80000001;
    p.checkKey = "Software\\Hello";
    p.languages[0].previousFolder.registryKey = "Software\\Hello";
    FileSpec f;
    f.path = "readme.txt";
    f.data = ToBytes("text");
    // Two records are needed so that a string of the first has a neighbour to run into. They
    // differ only in their path.
    p.languages[0].files = {f, f};
    p.languages[0].files[1].path = "second.txt";
    WalkedPackage w = Walk(BuildPackage(p));
    // Each index 0 relies on the package holding at least one block of that kind.
    return {Bodies(w, BLOCK_SETUP_INFO)[0], Bodies(w, BLOCK_LANGUAGE)[0], Bodies(w, BLOCK_FILE_LIST)[0]};
}

// The view borrows the bytes, so the vector must outlive it and must not be resized while it is in
// use.
ByteView View(const Bytes& b) { return {b.data(), (uint32_t)b.size()}; }

// Nothing checks the offset here. It must leave room for the whole word inside the vector.
void Put32(Bytes& b, size_t at, uint32_t v) { PutU32(&b[at], v); }
void Put16(Bytes& b, size_t at, uint16_t v) { PutU16(&b[at], v); }

}  // namespace

TEST(Views, AcceptWhatTheBuilderWrites) {
    Records r = Built();
    SetupInfoView s;
    LanguageView l;
    uint32_t n;
    EXPECT_TRUE(ParseSetupInfo(View(r.info), &s));
    EXPECT_TRUE(ParseLanguageBlock(View(r.language), &l));
    EXPECT_TRUE(ParseFileList(View(r.list), &n));
    EXPECT_EQ(n, 2u);
}

TEST(Views, RefuseOffsetsAndCountsOutsideTheBlock) {
    struct Case {
        const char* what;
        int record;  // 0 setup info, 1 language block, 2 file list
        // A plain function pointer is enough because the lambdas capture nothing. They change the
        // bytes in place and may shorten them.
        void (*spoil)(Bytes&);
    };
    // An offset equal to the block's size is the smallest one that lies outside, so it catches a
    // bound that is off by one. Values such as 0xFFFFFFF0 and 0x80000000 catch sums that wrap and
    // signed comparisons. The count word placed at size - 1 has one of its two bytes inside.
    const Case cases[] = {
        {"setup info shorter than its fixed part", 0, [](Bytes& b) { b.resize(SI_FIXED_SIZE - 1); }},
        {"installed-check key past the end", 0, [](Bytes& b) { Put32(b, SI_CHECK_KEY, (uint32_t)b.size()); }},
        {"installed-check key without its NUL", 0, [](Bytes& b) { b.pop_back(); }},
        {"required file far outside", 0, [](Bytes& b) { Put32(b, SI_REQUIRED_FILE, 0xFFFFFFF0u); }},
        {"download location outside", 0, [](Bytes& b) { Put32(b, SI_DOWNLOAD_LOCATION, (uint32_t)b.size() + 1); }},
        {"screen layout outside", 0, [](Bytes& b) { Put32(b, SI_SCREEN_LAYOUTS + 4 * 13, (uint32_t)b.size()); }},
        {"button bar controls outside", 0, [](Bytes& b) { Put32(b, SI_BAR_CONTROLS, (uint32_t)b.size()); }},

        {"language block shorter than its fixed part", 1, [](Bytes& b) { b.resize(LB_FIXED_SIZE - 1); }},
        {"product name outside", 1, [](Bytes& b) { Put32(b, LB_PRODUCT_NAME, (uint32_t)b.size()); }},
        {"set name outside", 1, [](Bytes& b) { Put32(b, LB_SET_NAME, 0x80000000u); }},
        {"registry key outside", 1, [](Bytes& b) { Put32(b, LB_REG_KEY, (uint32_t)b.size()); }},
        {"INI key outside", 1, [](Bytes& b) { Put32(b, LB_INI_KEY, (uint32_t)b.size() + 100); }},
        {"unused offset 60 outside", 1, [](Bytes& b) { Put32(b, LB_UNUSED_OFFSET_60, (uint32_t)b.size()); }},
        {"unused offset 64 outside", 1, [](Bytes& b) { Put32(b, LB_UNUSED_OFFSET_64, 0xFFFFFFFFu); }},
        {"message group outside", 1, [](Bytes& b) { Put32(b, LB_MESSAGE_GROUPS + 4 * 7, (uint32_t)b.size()); }},
        {"message group count word cut", 1, [](Bytes& b) { Put32(b, LB_MESSAGE_GROUPS + 4 * 13, (uint32_t)b.size() - 1); }},
        {"message group counts more texts than it has", 1,
         [](Bytes& b) { Put16(b, GetU32(&b[LB_MESSAGE_GROUPS + 4 * 13]), 0xFFFF); }},
        {"last text without its NUL", 1, [](Bytes& b) { b.pop_back(); }},

        {"file count larger than the records", 2, [](Bytes& b) { Put32(b, FL_COUNT, 3); }},
        {"file count huge", 2, [](Bytes& b) { Put32(b, FL_COUNT, 0xFFFFFFFFu); }},
        {"record size below the fixed part", 2, [](Bytes& b) { Put16(b, FL_FIRST_ENTRY, FE_FIXED_SIZE - 1); }},
        {"record size zero", 2, [](Bytes& b) { Put16(b, FL_FIRST_ENTRY, 0); }},
        {"record past the block", 2,
         [](Bytes& b) { Put16(b, FL_FIRST_ENTRY, (uint16_t)(GetU16(&b[FL_FIRST_ENTRY]) + 1000)); }},
        {"list cut inside the last record", 2, [](Bytes& b) { b.resize(b.size() - 3); }},
        {"version block promised but no room", 2,
         [](Bytes& b) {
             // The size stays above the fixed part, so it is not refused as too small. Ten bytes
             // are left behind that part, and the flag set next asks for a version block there.
             Put16(b, FL_FIRST_ENTRY, FE_FIXED_SIZE + 10);
             Put32(b, FL_FIRST_ENTRY + FE_FLAGS, EF_CHECK_VERSION);
         }},
        {"string running past its record", 2,
         [](Bytes& b) {
             // The first record's strings lose their NULs: string 0 then runs into the next record.
             uint16_t size = GetU16(&b[FL_FIRST_ENTRY]);
             // Starting behind the fixed part leaves the record's size and flags as they were, so
             // only the strings are damaged.
             for (uint32_t i = FL_FIRST_ENTRY + FE_FIXED_SIZE; i < FL_FIRST_ENTRY + (uint32_t)size; i++)
                 if (b[i] == 0) b[i] = 'x';
         }},
    };
    // Built once. Each case spoils its own copy, so no damage carries over to the next.
    Records good = Built();
    for (const Case& c : cases) {
        Bytes b = c.record == 0 ? good.info : c.record == 1 ? good.language : good.list;
        c.spoil(b);
        bool accepted;
        if (c.record == 0) {
            SetupInfoView v;
            accepted = ParseSetupInfo(View(b), &v);
        } else if (c.record == 1) {
            LanguageView v;
            accepted = ParseLanguageBlock(View(b), &v);
        } else {
            uint32_t n;
            accepted = ParseFileList(View(b), &n);
        }
        EXPECT_FALSE(accepted) << c.what;
    }
}

TEST(Views, ScreenSizesAndMessagesStayInside) {
    // A 4-byte count and two entries of 8 bytes, 20 bytes in all.
    Bytes sizes(4 + 2 * 8);
    PutU32(sizes.data(), 2);
    int32_t n;
    EXPECT_TRUE(ParseScreenSizes(View(sizes), &n));
    EXPECT_EQ(n, 2);
    // Three entries would need 4 + 24 = 28 bytes, and there are 20.
    PutU32(sizes.data(), 3);
    EXPECT_FALSE(ParseScreenSizes(View(sizes), &n));
    // 8 × 0x20000001 is 0x100000008, which leaves 8 in 32 bits. With the count word that makes 12,
    // seemingly well inside the 20 bytes.
    PutU32(sizes.data(), 0x20000001);  // 8 × count wraps around 32 bits
    EXPECT_FALSE(ParseScreenSizes(View(sizes), &n));
    // Too short even for the count word.
    EXPECT_FALSE(ParseScreenSizes({sizes.data(), 3}, &n));

    Records r = Built();
    LanguageView l;
    // A failed parse must end the test here, because the groups are used next. The view borrows
    // from r, which therefore stays alive to the end.
    ASSERT_TRUE(ParseLanguageBlock(View(r.language), &l));
    EXPECT_STREQ(GroupMessage(l.groups[7], 35), "Setup cannot continue because a required file is missing.");
    // Index 35 is the last text of this group, so 36 is the first one outside it. EXPECT_STREQ
    // tells a null pointer from an empty string, so the lookup has to return a real empty string
    // here and for a null group.
    EXPECT_STREQ(GroupMessage(l.groups[7], 36), "");
    EXPECT_STREQ(GroupMessage(l.groups[7], 0xFFFFFFFFu), "");
    EXPECT_STREQ(GroupMessage(nullptr, 0), "");
}

TEST(Views, SignatureSearchWindow) {
    struct Case {
        uint32_t at;       // where the signature is written
        uint32_t found;    // what the search returns
    };
    // The first position taken is 1020 and the last 199994, where the 6 bytes end at exactly
    // 200000. One step beyond either limit gives 0, which stands for not found.
    const Case cases[] = {
        {1019, 0}, {1020, 1020}, {150000, 150000}, {199994, 199994}, {199995, 0},
    };
    for (const Case& c : cases) {
        // 100 bytes follow the signature, so the refusal at 199995 comes from the search limit and
        // not from the end of the buffer.
        Bytes file(c.at + 6 + 100, 0);
        memcpy(&file[c.at], PACKAGE_MAGIC, 6);
        EXPECT_EQ(FindPackageSignature(file.data(), (uint32_t)file.size(), 0), c.found) << c.at;
        // The runtime reads its window from offset 1,012 on.
        if (c.at >= PACKAGE_SEARCH_START) {
            // The last argument says where in the file the buffer begins. The result must still be
            // a file offset, so both calls expect the same number: 1020 is index 8 of a window
            // read from 1,012 on.
            EXPECT_EQ(FindPackageSignature(&file[PACKAGE_SEARCH_START], (uint32_t)file.size() - PACKAGE_SEARCH_START,
                                           PACKAGE_SEARCH_START),
                      c.found)
                << c.at;
        }
    }
    // A signature cut by the end of the window is not taken.
    Bytes cut(1024, 0);
    // Four of the six bytes fit before 1024. Position 1020 is otherwise accepted, so the two
    // missing bytes are what rules it out.
    memcpy(&cut[1020], PACKAGE_MAGIC, 4);
    EXPECT_EQ(FindPackageSignature(cut.data(), 1024, 0), 0u);
    // The first of two wins; "ww" alone is not a signature.
    Bytes two(5000, 'w');
    memcpy(&two[3000], PACKAGE_MAGIC, 6);
    memcpy(&two[4000], PACKAGE_MAGIC, 6);
    EXPECT_EQ(FindPackageSignature(two.data(), 5000, 0), 3000u);
}
