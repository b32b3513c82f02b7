#include <gtest/gtest.h>
#include "app/command_line.h"
#include "app/context.h"
#include "tests/unit/test_support.h"
#include <string>

namespace {

struct Options {
    bool skipIfInstalled, deleteSelf, forceRegistration, noRelaunch, runFinal, ignoreErrors, forceWizard;
    int postRestart;
    std::string source;
};

Options Parse(const char* text) {
    ResetContext();
    ParseCommandLine(text);
    return {gSetup.skipIfInstalled, gSetup.deleteSelfAtRestart, gSetup.forceRegistration, gSetup.noTempRelaunch,
            gSetup.runFinalPrograms, gSetup.ignoreDataErrors, gSetup.forceWizard, gSetup.postRestartLanguage,
            gSetup.sourcePath};
}

struct Case {
    const char* text;
    Options want;
};

TEST(CommandLine, SetsTheFieldsOfEachOption) {
    const Options none = {false, false, false, false, true, false, false, 0, ""};
    auto with = [&](auto change) { Options o = none; change(o); return o; };
    const Case cases[] = {
        {"", none},
        {"/b2 /del /n", with([](Options& o) { o.postRestart = 2; o.deleteSelf = true; o.runFinal = false; })},
        {"/A/H", with([](Options& o) { o.skipIfInstalled = true; o.noRelaunch = true; })},
        {"-a -f -v", with([](Options& o) { o.skipIfInstalled = true; o.forceRegistration = true; o.forceWizard = true; })},
        {"setup.exe /V", none},
        {"/V extra /H", with([](Options& o) { o.forceWizard = true; })},
        {"/B123", with([](Options& o) { o.postRestart = 12; })},
        {"/B", none},
        {"/B0", none},
        {"/Rx", none},
        {"/R", with([](Options& o) { o.ignoreErrors = true; })},
        {"/R /S\"C:\\My Setup\\a.exe\" /H",
         with([](Options& o) { o.ignoreErrors = true; o.source = "C:\\My Setup\\a.exe"; o.noRelaunch = true; })},
        {"/S  C:\\dir\\x.exe/H", with([](Options& o) { o.source = "C:\\dir\\x.exe/H"; })},
        {"/S\"C:\\open quote", with([](Options& o) { o.source = "C:\\open quote"; })},
        {"/DELETE", with([](Options& o) { o.deleteSelf = true; })},
        {"/Dx", none},
        {"/De", none},
        {"/Q /zz /H", with([](Options& o) { o.noRelaunch = true; })},
        {"/", none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Options got = Parse(c.text);
        EXPECT_EQ(got.skipIfInstalled, c.want.skipIfInstalled);
        EXPECT_EQ(got.deleteSelf, c.want.deleteSelf);
        EXPECT_EQ(got.forceRegistration, c.want.forceRegistration);
        EXPECT_EQ(got.noRelaunch, c.want.noRelaunch);
        EXPECT_EQ(got.runFinal, c.want.runFinal);
        EXPECT_EQ(got.ignoreErrors, c.want.ignoreErrors);
        EXPECT_EQ(got.forceWizard, c.want.forceWizard);
        EXPECT_EQ(got.postRestart, c.want.postRestart);
        EXPECT_EQ(got.source, c.want.source);
    }
}

TEST(CommandLine, NullTextChangesNothing) {
    ResetContext();
    ParseCommandLine(nullptr);
    EXPECT_TRUE(gSetup.runFinalPrograms);
    EXPECT_EQ(gSetup.postRestartLanguage, 0);
}

TEST(CommandLine, LongSourcePathKeepsItsFirst259Characters) {
    std::string path(300, 'p');
    Parse(("/S" + path).c_str());
    EXPECT_EQ(std::string(gSetup.sourcePath), path.substr(0, 259));
}

TEST(CommandLine, ReadArgumentPathEndsBehindTheArgument) {
    char out[16];
    const char* text = "  \"a b\" rest";
    const char* end = ReadArgumentPath(text, out, sizeof(out));
    EXPECT_STREQ(out, "a b");
    EXPECT_STREQ(end, " rest");
    end = ReadArgumentPath("plain next", out, 4);
    EXPECT_STREQ(out, "pla");
    EXPECT_STREQ(end, " next");
}

}  // namespace
