#include <gtest/gtest.h>
#include "app/relaunch.h"
#include <string>

// Numbers already taken, by anyone, are passed over; the new file is shared
// with no one until it is closed.
TEST(Relaunch, UniqueTempFilesTakeTheNextFreeNumberAndShareNothing) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string first = std::string(temp) + "_sktest1.exe";
    DeleteFileA(first.c_str());
    DeleteFileA((std::string(temp) + "_sktest2.exe").c_str());
    HANDLE taken = CreateFileA(first.c_str(), GENERIC_WRITE, 0, 0, CREATE_NEW, 0, 0);
    ASSERT_NE(taken, INVALID_HANDLE_VALUE);
    CloseHandle(taken);

    char path[MAX_PATH];
    HANDLE h = CreateUniqueTempFile(path, "_sktest%d.exe");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::string(path), std::string(temp) + "_sktest2.exe");
    HANDLE other = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0,
                               OPEN_EXISTING, 0, 0);
    EXPECT_EQ(other, INVALID_HANDLE_VALUE) << "another process could open the new file";
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
    CloseHandle(h);
    DeleteFileA(path);
    DeleteFileA(first.c_str());
}
