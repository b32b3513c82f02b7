/*
 * Checks how message texts are looked up, how a language set is picked for a user language, and
 * what a switch between sets does to the install folder. The tests fill gSetup by hand instead of
 * loading a package: ResetContext comes first, directly or through SetUpSets, then the sets get
 * their names, groups or folders, and the calls under test work on that shared state. A set holds
 * just a pointer to its message group, so the vector made by Group has to stay alive while texts
 * are looked up.
 */
#include <gtest/gtest.h>
#include "app/context.h"
#include "app/memory.h"
#include "package/messages.h"
#include "tests/unit/test_support.h"
#include <string>

namespace {

// A message group in package form: u16 count, then the strings.
std::vector<uint8_t> Group(const std::vector<std::string>& texts) {
    // The count goes low byte first: 37 texts give the bytes 0x25, 0x00.
    std::vector<uint8_t> g = {(uint8_t)texts.size(), (uint8_t)(texts.size() >> 8)};
    // The + 1 copies the terminating zero too, which is what parts one text from the next.
    for (const auto& t : texts) g.insert(g.end(), t.c_str(), t.c_str() + t.size() + 1);
    return g;
}

// Gives the context `names.size()` language sets with these names.
void SetUpSets(const std::vector<const char*>& names) {
    ResetContext();
    gSetup.languageCount = (int)names.size();
    for (size_t i = 0; i < names.size(); i++) {
        gSetup.languages[i] = LanguageView{};
        gSetup.languages[i].setName = names[i];
        gSetup.languages[i].productName = "";
        gSetup.setInstallDir[i] = (char*)AllocZeroed(PATH_SIZE);
    }
}

TEST(Messages, LookupGivesTheTextOrEmpty) {
    SetUpSets({"English"});
    std::vector<std::string> texts(37, "t");
    texts[5] = "five";
    texts[36] = "last";
    auto general = Group(texts);
    gSetup.languages[0].groups[7] = general.data();
    SwitchLanguage(0);
    EXPECT_STREQ(LookupMessage(7, 5), "five");
    EXPECT_STREQ(LookupMessage(7, 36), "last");
    // With 37 texts the last index is 36, so 37 is the first one past the end.
    EXPECT_STREQ(LookupMessage(7, 37), "");
    EXPECT_STREQ(LookupMessage(7, -1), "");
    EXPECT_STREQ(LookupMessage(8, 0), "");    // absent group
    EXPECT_STREQ(LookupMessage(14, 0), "");   // no such group
    EXPECT_STREQ(LookupMessage(-1, 0), "");
}

TEST(Messages, NoCurrentSetGivesEmptyTexts) {
    ResetContext();
    EXPECT_STREQ(LookupMessage(7, 0), "");
    EXPECT_TRUE(ConfirmMessage(13, 15));  // empty question counts as yes, nothing shown
}

TEST(Languages, PicksTheFirstSetListingTheUserLanguage) {
    // `want` is the index of the expected set, `shown` the names left in the sets afterwards.
    struct Case { std::vector<const char*> names; unsigned short id; int want; std::vector<const char*> shown; };
    const Case cases[] = {
        {{"#Lang=0x0409,0x0809#English", "#Lang=0x0407;0x0807#Deutsch"}, 0x0807, 1, {"English", "Deutsch"}},
        {{"#Lang=0x0409#A", "#LANG=0x0409#B"}, 0x0409, 0, {"A", "B"}},
        {{"#Lang=0x0409,,;;0X040c#Fr", "Plain"}, 0x040C, 0, {"Fr", "Plain"}},
        {{"#Lang=0x0409,0407,0x0807#D", "x"}, 0x0807, 0, {"D", "x"}},   // list parsing stops at 0407
        {{"#Lang=0x0409,0407,0x0807#D", "#Lang=0x0807#E"}, 0x0807, 1, {"D", "E"}},
        {{"English", "#Lang=0x0411#Japanese"}, 0x0409, 0, {"English", "Japanese"}},
        {{"#Lang=0x0409"}, 0x0409, 0, {"#Lang=0x0409"}},  // no closing "#": the name stays
        {{"#lang=0x0c0a#Español"}, 0x0C0A, 0, {"Español"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names[0]);
        SetUpSets(c.names);
        EXPECT_EQ(PickLanguageFor(c.id), c.want);
        // Picking also strips the "#Lang=...#" prefix, and from the sets that were not picked as
        // well: in the first case set 1 wins, yet set 0 becomes "English".
        for (size_t i = 0; i < c.shown.size(); i++) EXPECT_STREQ(gSetup.languages[i].setName, c.shown[i]);
    }
}

TEST(Languages, SwitchingKeepsEachSetsFolder) {
    SetUpSets({"a", "b"});
    CopyString(gSetup.setInstallDir[0], "C:\\A", PATH_SIZE);
    CopyString(gSetup.setInstallDir[1], "C:\\B", PATH_SIZE);
    SwitchLanguage(0);
    EXPECT_STREQ(gSetup.installDir, "C:\\A");
    // Changes installDir alone, as a user's choice would; the switch to set 1 has to save it for
    // set 0, or the last switch back would bring up C:\A again.
    CopyString(gSetup.installDir, "D:\\Chosen", PATH_SIZE);
    SwitchLanguage(1);
    EXPECT_STREQ(gSetup.installDir, "C:\\B");
    EXPECT_EQ(gSetup.currentLanguage, 1);
    SwitchLanguage(0);
    EXPECT_STREQ(gSetup.installDir, "D:\\Chosen");
    // An index that names no loaded set (say from /B9) keeps the current one.
    EXPECT_EQ(SwitchLanguage(9), &gSetup.languages[0]);
    EXPECT_EQ(gSetup.currentLanguage, 0);
}

}  // namespace
