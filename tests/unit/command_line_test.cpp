/*
 * Feeds command line texts to ParseCommandLine and compares what it leaves in the global gSetup
 * with a full set of expected values. Parse resets gSetup before each text and copies the result
 * into an Options, so no row sees the settings of the one before. Three tests are tables: With and
 * NotUnderstood build a row from the defaults plus its differences, and ExpectCases compares every
 * field, so an option that changes something besides its own setting fails too. The other tests
 * cover path lengths, null text and ReadArgumentPath by itself.
 */
#include <gtest/gtest.h>
#include "app/command_line.h"
#include "app/context.h"
#include "tests/unit/test_support.h"
#include <string>

namespace {

// The first nine members are filled by position in Parse and kNone. Seven of them are bools in a
// row, so a changed order still compiles but compares the wrong settings.
struct Options {
    bool skipIfInstalled, deleteSelf, forceRegistration, noRelaunch, runFinal, ignoreErrors, forceWizard;
    int postRestart;
    std::string source;
    // The options of unattended installations and the help.
    bool quiet = false, keepRunning = false;
    // Members with an initializer may be left out of the brace lists, so kNone also means no help
    // and no unknown word.
    int help = HELP_NONE;
    std::string unknown, target, log;
};

Options Parse(const char* text) {
    ResetContext();
    ParseCommandLine(text);
    Options o = {gSetup.skipIfInstalled, gSetup.deleteSelfAtRestart, gSetup.forceRegistration, gSetup.noTempRelaunch,
                 gSetup.runFinalPrograms, gSetup.ignoreDataErrors, gSetup.forceWizard, gSetup.postRestartLanguage,
                 gSetup.sourcePath};
    o.quiet = gSetup.quietInstall;
    o.keepRunning = gSetup.keepWindowsRunning;
    o.help = gSetup.commandLineHelp;
    o.unknown = gSetup.unknownOption;
    o.target = gSetup.targetFolder;
    o.log = gSetup.logPath;
    return o;
}

struct Case {
    const char* text;
    Options want;
};

void ExpectCases(const Case* cases, size_t count) {
    for (size_t i = 0; i < count; i++) {
        const Case& c = cases[i];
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
        EXPECT_EQ(got.quiet, c.want.quiet);
        EXPECT_EQ(got.keepRunning, c.want.keepRunning);
        EXPECT_EQ(got.help, c.want.help);
        EXPECT_EQ(got.unknown, c.want.unknown);
        EXPECT_EQ(got.target, c.want.target);
        EXPECT_EQ(got.log, c.want.log);
    }
}

// These must equal what ResetContext leaves; the row with an empty command line checks just that.
// Running the final programs is the one switch that starts out true.
const Options kNone = {false, false, false, false, true, false, false, 0, ""};

template <class F> Options With(F change) {
    Options o = kNone;
    change(o);
    return o;
}

// A word the help names: the command line was not understood.
Options NotUnderstood(const char* word) {
    return With([&](Options& o) { o.help = HELP_NOT_UNDERSTOOD; o.unknown = word; });
}

// Windows ends the folder with a backslash only for a drive's root, so callers put their own in
// front of a relative name.
std::string CurrentFolder() {
    char here[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, here);
    return here;
}

// Letters count in either case, after "/" or "-", and options may follow each other without a
// blank, as in "/A/H". /B takes at most two digits: "/B123" gives 12. An unquoted /S path runs to
// the next blank and so swallows a "/H" joined to it, while a quoted one may lack its closing
// quote.
TEST(CommandLine, SetsTheFieldsOfEachOption) {
    const Case cases[] = {
        {"", kNone},
        {"/b2 /del /n", With([](Options& o) { o.postRestart = 2; o.deleteSelf = true; o.runFinal = false; })},
        {"/A/H", With([](Options& o) { o.skipIfInstalled = true; o.noRelaunch = true; })},
        {"-a -f -v", With([](Options& o) { o.skipIfInstalled = true; o.forceRegistration = true; o.forceWizard = true; })},
        {"/B123", With([](Options& o) { o.postRestart = 12; })},
        {"/B", kNone},
        {"/B0", kNone},
        {"/Rx", kNone},
        {"/R", With([](Options& o) { o.ignoreErrors = true; })},
        {"/R /S\"C:\\My Setup\\a.exe\" /H",
         With([](Options& o) { o.ignoreErrors = true; o.source = "C:\\My Setup\\a.exe"; o.noRelaunch = true; })},
        {"/S  C:\\dir\\x.exe/H", With([](Options& o) { o.source = "C:\\dir\\x.exe/H"; })},
        {"/S\"C:\\open quote", With([](Options& o) { o.source = "C:\\open quote"; })},
        // Other programs' silent option is our package source, as it always was.
        {"/SILENT", With([](Options& o) { o.source = "ILENT"; })},
        {"/DELETE", With([](Options& o) { o.deleteSelf = true; })},
    };
    ExpectCases(cases, std::size(cases));
}

TEST(CommandLine, UnattendedOptionsTakeLettersOfTheirOwn) {
    const std::string here = CurrentFolder();
    const Case cases[] = {
        {"/Q", With([](Options& o) { o.quiet = true; })},
        {"/quiet /k", With([](Options& o) { o.quiet = true; o.keepRunning = true; })},
        {"/Q/K/H", With([](Options& o) { o.quiet = true; o.keepRunning = true; o.noRelaunch = true; })},
        {"/T\"C:\\Program Files\\My App\" /Q",
         With([](Options& o) { o.target = "C:\\Program Files\\My App"; o.quiet = true; })},
        {"/T=\"C:\\Program Files\\My App\"", With([](Options& o) { o.target = "C:\\Program Files\\My App"; })},
        {"/t=C:\\Apps\\Hello /L=C:\\logs\\setup.log",
         With([](Options& o) { o.target = "C:\\Apps\\Hello"; o.log = "C:\\logs\\setup.log"; })},
        // Made absolute against the folder the setup was started in.
        {"/T=sub\\app /L\"setup log.txt\"",
         With([&](Options& o) { o.target = here + "\\sub\\app"; o.log = here + "\\setup log.txt"; })},
        {"/T=C:\\a\\..\\b", With([](Options& o) { o.target = "C:\\b"; })},
        {"/?", With([](Options& o) { o.help = HELP_ASKED; })},
        {"/Q /?", With([](Options& o) { o.quiet = true; o.help = HELP_ASKED; })},
    };
    ExpectCases(cases, std::size(cases));
}

// Parsing goes on behind a word that is not understood, but the first such word stays the one
// named. It is kept up to 31 characters: "/" and forty digits come back as "/" and thirty.
TEST(CommandLine, WhatIsNotUnderstoodIsNamedForTheHelp) {
    const Case cases[] = {
        {"/X", NotUnderstood("/X")},
        {"/", NotUnderstood("/")},
        {"/Q /zz /H", With([](Options& o) {
             o.quiet = true; o.noRelaunch = true; o.help = HELP_NOT_UNDERSTOOD; o.unknown = "/zz";
         })},
        // Other programs' folder and log options.
        {"/D=C:\\x", NotUnderstood("/D=C:\\x")},
        {"/DIR=\"C:\\x\"", NotUnderstood("/DIR=\"C:\\x\"")},
        {"/Dx", NotUnderstood("/Dx")},
        {"/De", NotUnderstood("/De")},
        {"/LOG=C:\\x.log", NotUnderstood("/LOG=C:\\x.log")},
        {"/TARGETDIR=C:\\x", NotUnderstood("/TARGETDIR=C:\\x")},
        // A folder needs "=" or quotes, and some text.
        {"/T C:\\x", NotUnderstood("/T")},
        {"/T", NotUnderstood("/T")},
        {"/T= /Q", With([](Options& o) { o.quiet = true; o.help = HELP_NOT_UNDERSTOOD; o.unknown = "/T="; })},
        {"/T\"\"", NotUnderstood("/T\"\"")},
        {"/L", NotUnderstood("/L")},
        // Words behind the options: a blank outside quotes, a file name.
        {"/Q /T=C:\\Program Files\\App", With([](Options& o) {
             // Unquoted, the folder ends at the blank: the target becomes "C:\Program" and the
             // rest is the word named.
             o.quiet = true; o.target = "C:\\Program"; o.help = HELP_NOT_UNDERSTOOD; o.unknown = "Files\\App";
         })},
        {"setup.exe /V", NotUnderstood("setup.exe")},
        {"/V extra /H", With([](Options& o) { o.forceWizard = true; o.help = HELP_NOT_UNDERSTOOD; o.unknown = "extra"; })},
        // The first of several is named, and /? does not hide it.
        {"/X /Y", NotUnderstood("/X")},
        {"/? /X", NotUnderstood("/X")},
        {"/ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", With([](Options& o) { o.skipIfInstalled = true; })},
        {"/0123456789012345678901234567890123456789", NotUnderstood("/012345678901234567890123456789")},
        {"/A  \t", With([](Options& o) { o.skipIfInstalled = true; })},
    };
    ExpectCases(cases, std::size(cases));
}

TEST(CommandLine, AFolderOrLogThatWouldBeCutShortIsNotUnderstood) {
    // With the ending zero this makes 260, Windows' MAX_PATH, so one more character is already too
    // many.
    std::string fits = "C:\\" + std::string(256, 'f');  // 259 characters
    Options got = Parse(("/T=" + fits).c_str());
    EXPECT_EQ(got.target, fits);
    EXPECT_EQ(got.help, HELP_NONE);
    for (const char* letter : {"/T=", "/L="}) {
        SCOPED_TRACE(letter);
        // The path is refused as a whole: neither field keeps a shortened one, which would name a
        // different place.
        got = Parse((letter + fits + "x").c_str());
        EXPECT_EQ(got.target, "");
        EXPECT_EQ(got.log, "");
        EXPECT_EQ(got.help, HELP_NOT_UNDERSTOOD);
        // A relative name that grows past the limit once made absolute.
        got = Parse((letter + std::string(258, 'r')).c_str());
        // The 258 characters fit by themselves; only the current folder put before them takes the
        // path over the limit.
        EXPECT_EQ(got.target, "");
        EXPECT_EQ(got.log, "");
        EXPECT_EQ(got.help, HELP_NOT_UNDERSTOOD);
    }
}

TEST(CommandLine, NullTextChangesNothing) {
    ResetContext();
    ParseCommandLine(nullptr);
    EXPECT_TRUE(gSetup.runFinalPrograms);
    EXPECT_EQ(gSetup.postRestartLanguage, 0);
    EXPECT_EQ(gSetup.commandLineHelp, HELP_NONE);
}

// Unlike the paths of /T and /L, a /S path that is too long is cut and kept.
TEST(CommandLine, LongSourcePathKeepsItsFirst259Characters) {
    std::string path(300, 'p');
    Parse(("/S" + path).c_str());
    EXPECT_EQ(std::string(gSetup.sourcePath), path.substr(0, 259));
}

TEST(CommandLine, ReadArgumentPathEndsBehindTheArgument) {
    char out[16];
    const char* text = "  \"a b\" rest";
    // Leading blanks are skipped and the quotes dropped; the result points just behind the closing
    // quote.
    const char* end = ReadArgumentPath(text, out, sizeof(out));
    EXPECT_STREQ(out, "a b");
    EXPECT_STREQ(end, " rest");
    // A buffer of 4 holds three characters and the ending zero, but the return value still lies
    // behind the whole word "plain", so the letters cut off are not read as a further argument.
    end = ReadArgumentPath("plain next", out, 4);
    EXPECT_STREQ(out, "pla");
    EXPECT_STREQ(end, " next");
}

}  // namespace
