// The version resource read from a PE file's bytes.
#include <gtest/gtest.h>

#include "builder/pe_version.h"
#include "tests/host/support.h"

using namespace setupkit;

namespace {

// Gives the message of the BuildError that EntryVersion throws, or an empty string when the file
// is accepted. Other exception types pass through and fail the calling test.
std::string WhyNot(const Bytes& file, uint32_t flags = EF_CHECK_VERSION | EF_CHECK_LANGUAGE) {
    try {
        EntryVersion(file, flags);
    } catch (const BuildError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(PeVersion, ReadsTheFixedInfoAndTheFirstTranslation) {
    PeVersion v = ReadPeVersion(PeWithVersion({0x00050006, 0x00070008, uint16_t(0x0407), true}));
    EXPECT_TRUE(v.hasFixedInfo);
    EXPECT_EQ(v.fileMS, 0x00050006u);
    EXPECT_EQ(v.fileLS, 0x00070008u);
    // The expected product version is the file version with its halves swapped, so a reader that
    // mixes up the two pairs fails here.
    EXPECT_EQ(v.productMS, 0x00070008u);
    EXPECT_EQ(v.productLS, 0x00050006u);
    EXPECT_EQ(v.language, std::optional<uint16_t>(0x0407));

    VersionSpec e = EntryVersion(PeWithVersion(), EF_CHECK_VERSION | EF_CHECK_LANGUAGE);
    EXPECT_EQ(e.fileMS, 0x00010002u);
    EXPECT_EQ(e.fileLS, 0x00030004u);
    EXPECT_EQ(e.language, 0x0409);
}

TEST(PeVersion, WhatACheckNeedsMustBeThere) {
    PeOptions noLanguage;
    noLanguage.language.reset();
    PeOptions noFixed;
    noFixed.fixedInfo = false;
    // Each check asks only for its own part.
    EXPECT_EQ(WhyNot(PeWithVersion(noLanguage), EF_CHECK_VERSION), "");
    EXPECT_NE(WhyNot(PeWithVersion(noLanguage), EF_CHECK_LANGUAGE).find("Translation"), std::string::npos);
    EXPECT_EQ(WhyNot(PeWithVersion(noFixed), EF_CHECK_LANGUAGE), "");
    EXPECT_NE(WhyNot(PeWithVersion(noFixed), EF_CHECK_VERSION).find("fixed file information"), std::string::npos);

    Bytes noType16 = PeWithVersion();
    // The root resource directory starts at 0x200 and has a 16-byte header, so this overwrites the
    // ID of its first entry.
    PutU32(&noType16[0x200 + 16], 3);  // the root entry names RT_ICON instead
    struct Case {
        const char* what;
        Bytes file;
        const char* expected;
    };
    const Case cases[] = {
        {"text", ToBytes(std::string(100, 'x')), "no MZ header"},
        {"MZ only", ToBytes("MZ" + std::string(100, '\0')), "no PE header"},
        {"no version resource", noType16, "no version resource"},
    };
    for (const Case& c : cases)
        EXPECT_NE(WhyNot(c.file).find(c.expected), std::string::npos) << c.what << ": " << WhyNot(c.file);
}

TEST(PeVersion, DamageGivesAnErrorNotACrash) {
    const Bytes good = PeWithVersion();
    // Without this baseline, a file refused from the start would make each cut below pass for the
    // wrong reason.
    ASSERT_EQ(WhyNot(good), "");
    // Every cut into the resource data and every single-byte change either
    // reads or is refused.
    size_t used = good.size();
    while (good[used - 1] == 0) used--;
    // Trailing zeros are left out because losing only padding need not be an error. If the last
    // non-zero byte is at index 9, used is 10 and the longest cut keeps 9 bytes.
    for (size_t n = 0; n < used; n++) {
        Bytes cut(good.begin(), good.begin() + n);
        EXPECT_NE(WhyNot(cut), "") << "cut to " << n;
    }
    for (size_t i = 0; i < good.size(); i++)
        for (uint8_t x : {0x01, 0x80, 0xFF}) {
            Bytes b = good;
            b[i] ^= x;
            // The result is ignored because a flipped byte may be harmless; only a crash or an
            // exception other than BuildError fails.
            WhyNot(b);
        }
}
