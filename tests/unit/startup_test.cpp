/*
 * Checks the start-up helpers: turning a Windows version into an OS_ constant, loading libraries
 * from the system folder, picking the common controls and locking one setup file against a second
 * run. The version test feeds plain numbers, while the others call the real system and judge the
 * module paths and handles that come back. RestrictLibrarySearch is called in one test and not
 * undone there.
 */
#include <gtest/gtest.h>
#include "app/startup.h"
#include "format/layout.h"
#include <string>

TEST(Startup, ClassifiesEverySystemVersion) {
    struct Case { bool ok; DWORD platform, major, minor; uint32_t want; };
    // The major number counts before the minor one: on platform 1, 3.95 is still OS_WIN95 though
    // 4.90 is OS_WINME. An unknown platform (3) and a failed query (ok false) both give OS_WIN95,
    // whatever the numbers say.
    const Case cases[] = {
        {true, 1, 4, 0, OS_WIN95},  {true, 1, 4, 10, OS_WIN98}, {true, 1, 4, 89, OS_WIN98},
        {true, 1, 4, 90, OS_WINME}, {true, 1, 5, 0, OS_WINME},  {true, 1, 3, 95, OS_WIN95},
        {true, 2, 4, 0, OS_WINNT4}, {true, 2, 3, 51, OS_WINNT4}, {true, 2, 5, 0, OS_WIN2000},
        {true, 2, 5, 1, OS_WINXP},  {true, 2, 5, 2, OS_WINXP},  {true, 2, 6, 1, OS_VISTA},
        {true, 2, 10, 0, OS_VISTA}, {true, 3, 10, 0, OS_WIN95}, {false, 2, 6, 1, OS_WIN95},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.platform << " " << c.major << "." << c.minor);
        EXPECT_EQ(ClassifySystem(c.ok, c.platform, c.major, c.minor), c.want);
    }
}

// Compares only the leading characters, ignoring case, so a module in a subfolder of the system
// folder passes too.
void ExpectFromSystemFolder(HMODULE m) {
    char path[MAX_PATH], system[MAX_PATH];
    GetModuleFileNameA(m, path, MAX_PATH);
    GetSystemDirectoryA(system, MAX_PATH);
    EXPECT_EQ(_strnicmp(path, system, strlen(system)), 0) << path;
}

TEST(Startup, SystemLibrariesComeFromTheSystemFolder) {
    HMODULE m = LoadSystemLibrary("RICHED20.DLL");
    ASSERT_NE(m, nullptr);
    ExpectFromSystemFolder(m);
    FreeLibrary(m);
    EXPECT_EQ(LoadSystemLibrary("no-such-library-here.dll"), nullptr);
}

// planted.dll lies beside the test program: a library found there by name
// is what a library planted beside a setup would be.
TEST(Startup, LibrariesLoadedByNameComeOnlyFromTheSystemFolder) {
    char beside[MAX_PATH];
    GetModuleFileNameA(0, beside, MAX_PATH);
    strcpy(strrchr(beside, '\\') + 1, "planted.dll");
    // A missing file would make LoadLibraryA return null as well, so the file must be there for
    // the test to prove anything.
    ASSERT_NE(GetFileAttributesA(beside), INVALID_FILE_ATTRIBUTES) << beside;
    RestrictLibrarySearch();
    EXPECT_EQ(LoadLibraryA("planted.dll"), nullptr);
    // A system library still loads by name, from the system folder.
    HMODULE m = LoadLibraryA("msimg32.dll");
    ASSERT_NE(m, nullptr);
    ExpectFromSystemFolder(m);
}

// The manifest binds version 6; the library of the system folder is
// version 5, without visual styles.
TEST(Startup, CommonControlsAreTheManifestsVersion) {
    HMODULE m = LoadCommonControls(OS_VISTA);
    ASSERT_NE(m, nullptr);
    char path[MAX_PATH];
    GetModuleFileNameA(m, path, MAX_PATH);
    std::string lower(path);
    // The search below is case-sensitive, and the loader may report the path in mixed case.
    for (char& c : lower) c = (char)tolower((unsigned char)c);
    EXPECT_NE(lower.find("\\winsxs\\x86_microsoft.windows.common-controls_6595b64144ccf1df_6."), std::string::npos)
        << path;
}

TEST(Startup, OneInstanceLockPerSetupFile) {
    const uint32_t key = 0x5E7A9C01;
    for (uint32_t os : {OS_WIN98, OS_WINNT4, OS_WIN2000, OS_VISTA}) {
        SCOPED_TRACE(testing::Message() << std::hex << os);
        // Starts as true so that the first false has to be written by the call.
        bool held = true;
        HANDLE first = OpenInstanceLock(key, os, &held);
        ASSERT_NE(first, nullptr);
        EXPECT_FALSE(held);
        HANDLE twin = OpenInstanceLock(key, os, &held);
        ASSERT_NE(twin, nullptr);
        EXPECT_TRUE(held) << "the same file";
        HANDLE other = OpenInstanceLock(key + 1, os, &held);
        EXPECT_FALSE(held) << "another setup file";
        // All three go before the lock is opened again: one handle left open would keep it held.
        CloseHandle(other);
        CloseHandle(twin);
        CloseHandle(first);
        // Gone with the last process that held it.
        HANDLE again = OpenInstanceLock(key, os, &held);
        EXPECT_FALSE(held);
        CloseHandle(again);
    }
}
