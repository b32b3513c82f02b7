/*
 * Checks the expansion of #Name# variables in paths and the helpers that add or remove a trailing
 * backslash. The folders that variables stand for come from gSetup, which the tests set after
 * ResetContext, or from the system, which they ask for the expected value.
 */
#include <gtest/gtest.h>
#include "app/context.h"
#include "app/memory.h"
#include "system/path_variables.h"
#include "tests/unit/test_support.h"
#include <string>

namespace {

std::string Expand(const char* text) {
    char out[PATH_SIZE];
    ExpandPathVariables(out, text, PATH_SIZE);
    return out;
}

TEST(PathVariables, ExpandsNamesBetweenTwoHashes) {
    ResetContext();
    CopyString(gSetup.installDir, "C:\\Apps\\Tool", PATH_SIZE);
    CopyString(gSetup.sourcePath, "D:\\setup\\setup.exe", PATH_SIZE);
    char windows[PATH_SIZE];
    GetWindowsDirectoryA(windows, PATH_SIZE);
    struct Case { const char* text; std::string want; };
    // In "Item #1 and #2" the text between the hashes, "1 and ", names no variable, so it vanishes
    // with both hashes and "Item 2" is left. A single hash has no partner and stays.
    const Case cases[] = {
        {"#INSTALLDIR#\\bin", "C:\\Apps\\Tool\\bin"},
        {"#installdir#\\bin", "C:\\Apps\\Tool\\bin"},
        {"Item #1 and #2", "Item 2"},
        {"100#", "100#"},
        {"#", "#"},
        {"a#b", "a#b"},
        {"#SourceDir#\\data", "D:\\setup\\data"},
        {"#Windows#\\app.ini", std::string(windows) + "\\app.ini"},
        {"#UserName#", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Expand(c.text), c.want);
    }
}

TEST(PathVariables, FoldersHaveNoTrailingBackslashAndDateHasEightDigits) {
    ResetContext();
    std::string temp = Expand("#TempDir#");
    // Stops the test here if the text is empty, because back() on an empty string is undefined.
    ASSERT_FALSE(temp.empty());
    EXPECT_NE(temp.back(), '\\');
    std::string date = Expand("#Date#");
    SYSTEMTIME t;
    GetLocalTime(&t);
    char want[16];
    wsprintfA(want, "%04u%02u%02u", t.wYear, t.wMonth, t.wDay);
    EXPECT_EQ(date, want);
    EXPECT_FALSE(Expand("#Program Files#").empty());
    EXPECT_NE(Expand("#Program Files#"), "#Program Files#");
}

TEST(PathVariables, MeasuresWithoutDestinationAndCutsToCapacity) {
    ResetContext();
    CopyString(gSetup.installDir, "C:\\Apps", PATH_SIZE);
    // 7 characters of "C:\Apps" and 2 of "\x" make 9; the terminating zero is not counted.
    EXPECT_EQ(ExpandPathVariables(nullptr, "#InstallDir#\\x", EXPAND_WORK_SIZE), 9u);
    char small[6];
    // The result is the full length even when the text is cut: 6 bytes hold "C:\Ap" and its zero.
    EXPECT_EQ(ExpandPathVariables(small, "#InstallDir#\\x", sizeof(small)), 9u);
    EXPECT_STREQ(small, "C:\\Ap");
    char same[PATH_SIZE] = "#InstallDir#\\same";
    // Source and destination may be the same buffer.
    ExpandPathVariables(same, same, PATH_SIZE);
    EXPECT_STREQ(same, "C:\\Apps\\same");
}

TEST(PathVariables, TrailingBackslashHelpersKeepDriveRoots) {
    char p[PATH_SIZE] = "C:\\";
    RemoveTrailingBackslash(p);
    // The root keeps its backslash, since "C:" alone means the current folder of that drive.
    EXPECT_STREQ(p, "C:\\");
    CopyString(p, "C:\\x\\", PATH_SIZE);
    RemoveTrailingBackslash(p);
    EXPECT_STREQ(p, "C:\\x");
    AddTrailingBackslash(p);
    EXPECT_STREQ(p, "C:\\x\\");
    p[0] = 0;
    AddTrailingBackslash(p);
    // An empty path stays empty; a lone backslash would name the root of the current drive.
    EXPECT_STREQ(p, "");
}

}  // namespace
