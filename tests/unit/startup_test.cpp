#include <gtest/gtest.h>
#include "app/startup.h"
#include "format/layout.h"

TEST(Startup, ClassifiesEverySystemVersion) {
    struct Case { bool ok; DWORD platform, major, minor; uint32_t want; };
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

TEST(Startup, SystemLibrariesComeFromTheSystemFolder) {
    HMODULE m = LoadSystemLibrary("RICHED20.DLL");
    ASSERT_NE(m, nullptr);
    char path[MAX_PATH], system[MAX_PATH];
    GetModuleFileNameA(m, path, MAX_PATH);
    GetSystemDirectoryA(system, MAX_PATH);
    EXPECT_EQ(_strnicmp(path, system, strlen(system)), 0) << path;
    FreeLibrary(m);
    EXPECT_EQ(LoadSystemLibrary("no-such-library-here.dll"), nullptr);
}

TEST(Startup, OneInstanceLockPerSetupFile) {
    const uint32_t key = 0x5E7A9C01;
    for (uint32_t os : {OS_WIN98, OS_WINNT4, OS_WIN2000, OS_VISTA}) {
        SCOPED_TRACE(testing::Message() << std::hex << os);
        bool held = true;
        HANDLE first = OpenInstanceLock(key, os, &held);
        ASSERT_NE(first, nullptr);
        EXPECT_FALSE(held);
        HANDLE twin = OpenInstanceLock(key, os, &held);
        ASSERT_NE(twin, nullptr);
        EXPECT_TRUE(held) << "the same file";
        HANDLE other = OpenInstanceLock(key + 1, os, &held);
        EXPECT_FALSE(held) << "another setup file";
        CloseHandle(other);
        CloseHandle(twin);
        CloseHandle(first);
        // Gone with the last process that held it.
        HANDLE again = OpenInstanceLock(key, os, &held);
        EXPECT_FALSE(held);
        CloseHandle(again);
    }
}
