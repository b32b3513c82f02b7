// Free space as the directory screen and the pre-install checks see it.
#include <gtest/gtest.h>
#include "install/prepare.h"
#include <windows.h>

namespace {

// Free KB of a drive as Windows reports it.
uint64_t DriveFreeKB(const char* root) {
    ULARGE_INTEGER available, total, free;
    if (!GetDiskFreeSpaceExA(root, &available, &total, &free)) return 0;
    return available.QuadPart >> 10;
}

}  // namespace

TEST(GetFreeSpaceKB, NamesItsDriveWhateverFolderItIsGiven) {
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    std::string drive = std::string(windows, 3);  // "C:\"
    uint64_t expected = DriveFreeKB(drive.c_str());
    ASSERT_GT(expected, 0u);
    // Other programs write meanwhile: the figures may move a little.
    auto matches = [&](uint32_t kb) { return kb != FREE_SPACE_UNKNOWN && kb + 65536 > expected && kb < expected + 65536; };
    const std::string paths[] = {drive, drive.substr(0, 2), std::string(windows), std::string(windows) + "\\",
                                 drive + "No\\Such\\Folder\\Yet"};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        uint32_t cluster = 0;
        EXPECT_TRUE(matches(GetFreeSpaceKB(path.c_str(), &cluster)));
        EXPECT_GE(cluster, 1u);
        EXPECT_TRUE(matches(GetFreeSpaceKB(path.c_str(), nullptr)));
    }
}

TEST(GetFreeSpaceKB, UnknownWithoutADrive) {
    for (const char* path : {"", "Q:\\Nowhere", "\\\\no-such-server\\share\\folder"}) {
        SCOPED_TRACE(path);
        uint32_t cluster = 7;
        EXPECT_EQ(GetFreeSpaceKB(path, &cluster), FREE_SPACE_UNKNOWN);
        EXPECT_EQ(cluster, 1u) << "the cluster size is 1 KB unless the drive says otherwise";
    }
    EXPECT_EQ(GetFreeSpaceKB(nullptr, nullptr), FREE_SPACE_UNKNOWN);
}

TEST(ClusterKB, RoundsUpToWholeClusters) {
    struct Case {
        uint32_t bytes, clusterKB, kb;
    };
    const Case cases[] = {
        {0, 4, 0}, {1, 4, 4}, {4096, 4, 4}, {4097, 4, 8}, {1023, 1, 1}, {1025, 1, 2},
        {0xFFFFFFFF, 1, 4194304}, {100, 0, 1},  // a drive that reports no cluster size counts 1 KB
    };
    for (const Case& c : cases) EXPECT_EQ(ClusterKB(c.bytes, c.clusterKB), c.kb) << c.bytes << " / " << c.clusterKB;
}
