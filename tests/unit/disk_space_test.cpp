// Free space as the directory screen and the pre-install checks see it.
#include <gtest/gtest.h>
#include "app/context.h"
#include "app/memory.h"
#include "format/bytes.h"
#include "install/prepare.h"
#include "tests/unit/install_fixture.h"
#include <windows.h>

using namespace setupkit;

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

namespace {

// One entry of `size` bytes (its record says so; the data is never read)
// aimed at `folder`, with the language set's flags.
void LoadOneEntry(LoadedPackage& package, uint32_t size, const std::string& folder, uint16_t flags) {
    PackageSpec spec = PackageWith({File("a.bin", {1})});
    spec.languages[0].flags = flags;
    package.Load(spec);
    PutU32(package.Entry(0) + FE_FILE_SIZE, size);
    CopyString(gSetup.installDir, (folder + "\\").c_str(), PATH_SIZE);
}

// A file of that size that takes no room: the drive's free space stays as
// it was, so each case sees the same figure.
bool SparseFile(const std::string& path, uint32_t size) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = SetFilePointer(h, (LONG)size, 0, FILE_BEGIN) == size && SetEndOfFile(h);
    CloseHandle(h);
    return ok;
}

}  // namespace

// Needed: every new file and the growth of every replaced one, in whole
// clusters, and the largest file once more. A drive of known size shows it.
TEST(CheckDiskSpace, CountsGrowthAndTheLargestFileOnce) {
    const char* drive = getenv("SETUPKIT_SMALL_DRIVE");
    if (!drive) GTEST_SKIP() << "needs the session's small drive (SETUPKIT_SMALL_DRIVE), which it mounts only as root";
    const std::string folder = std::string(drive) + "\\space";
    CreateDirectoryA(folder.c_str(), 0);
    const uint32_t freeKB = GetFreeSpaceKB(folder.c_str(), nullptr);
    ASSERT_GT(freeKB, 1000u);
    ASSERT_TRUE(SparseFile(folder + "\\probe", freeKB * 2048));
    ASSERT_EQ(GetFreeSpaceKB(folder.c_str(), nullptr), freeKB) << "the drive keeps no sparse files";
    DeleteFileA((folder + "\\probe").c_str());
    auto part = [&](double share) { return (uint32_t)(freeKB * share) * 1024; };
    struct Case {
        const char* name;
        double size, existing;  // shares of the free space; existing < 0: no file yet
        uint16_t flags;
        bool short_;
    };
    const Case cases[] = {
        {"new file: itself and once more as the largest", 0.6, -1, 0, true},
        {"a new file that fits twice", 0.4, -1, 0, false},
        {"replaces one of the same size", 0.6, 0.6, 0, false},
        {"grows a little", 0.6, 0.3, 0, false},
        {"grows a lot", 0.6, 0.1, 0, true},
        {"full sizes asked: the existing file does not count", 0.6, 0.6, LBF_SPACE_FULL_SIZE, true},
    };
    const std::string target = folder + "\\a.bin";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileA(target.c_str());
        LoadedPackage package;
        LoadOneEntry(package, part(c.size), folder, c.flags);
        if (c.existing >= 0) ASSERT_TRUE(SparseFile(target, part(c.existing)));
        EXPECT_EQ((CheckDiskSpace() & SPACE_SHORT) != 0, c.short_);
    }
    DeleteFileA(target.c_str());
    RemoveDirectoryA(folder.c_str());
}

TEST(CheckDiskSpace, UnknownFreeSpaceIsNeverShort) {
    LoadedPackage package;
    LoadOneEntry(package, 0xFFFFFFFF, "Q:\\Nowhere", 0);
    EXPECT_EQ(CheckDiskSpace(), 0u);
    // A file of a few bytes on a real drive fits.
    LoadOneEntry(package, 10, package.target.path, 0);
    EXPECT_EQ(CheckDiskSpace(), 0u);
}
