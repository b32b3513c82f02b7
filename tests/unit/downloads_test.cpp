// Downloaded file data through "file://" addresses: the queue and the local
// copies in our own folder, the checks that keep a short, long or changed
// data file from ever being extracted, and the folder's removal at exit.
// Downloads over HTTP are tested end to end (tests/e2e/test_gui_downloads.py).
#include <gtest/gtest.h>
#include "app/context.h"
#include "app/memory.h"
#include "install/downloads.h"
#include "install/install.h"
#include "install/prepare.h"
#include "package/file_io.h"
#include "package/loader.h"
#include "tests/unit/install_fixture.h"
#include <filesystem>
#include <functional>

using namespace setupkit;
namespace fs = std::filesystem;

namespace {

FileSpec Downloaded(const std::string& path, const std::vector<uint8_t>& data) {
    FileSpec f = File(path, data);
    f.flags |= EF_DOWNLOAD;
    return f;
}

// "file://" with forward slashes, as a web folder would be named.
std::string FileAddress(const std::string& folder) {
    std::string a = "file://" + folder + "\\";
    for (char& c : a)
        if (c == '\\') c = '/';
    return a;
}

// The zrtmp folders in the temporary folder.
std::vector<std::string> DownloadFolders() {
    std::vector<std::string> found;
    for (auto& e : fs::directory_iterator(TempFolder()))
        if (e.path().filename().string().rfind("zrtmp", 0) == 0) found.push_back(e.path().string());
    return found;
}

struct Downloads : testing::Test {
    LoadedPackage p;
    TempDir web;       // the data files, as published
    PackageSpec spec;
    std::vector<DownloadFile> published;

    // Builds spec with its data files in `web` and loads it.
    void Publish(const std::vector<FileSpec>& files) {
        spec = PackageWith(files);
        spec.downloadLocation = FileAddress(web.path);
        BuildPackage(spec, &published);
        for (const DownloadFile& f : published) WriteAll(web / DownloadFileName(f.dataOffset), f.data);
        p.Load(spec);
    }
    std::string DataFile(uint32_t entry) const {
        return web / DownloadFileName(GetU32(p.Entry(entry) + FE_DATA_OFFSET));
    }
    std::string Address(uint32_t entry) const {
        return spec.downloadLocation + DownloadFileName(GetU32(p.Entry(entry) + FE_DATA_OFFSET));
    }
    int Install() { return InstallWithoutFinish(); }
    void TearDown() override {
        CleanupDownloads();
        EndInstallWithoutFinish();
    }
};

}  // namespace

TEST(DownloadHelpers, ShareOfStaysExactWithoutOverflow) {
    struct Case { uint32_t part, whole; unsigned span, share; };
    const Case cases[] = {
        {0, 0, 100, 100},  {0, 10, 100, 0}, {11, 10, 100, 100},   {5, 10, 100, 50},         {1, 3, 100, 33},
        {10, 10, 37, 37},  {0xFFFFFFFF, 0xFFFFFFFF, 100, 100}, {3000000000u, 4000000000u, 100, 75},
        {50000000, 100000000, 8, 4},
    };
    for (const Case& c : cases) EXPECT_EQ(ShareOf(c.part, c.whole, c.span), c.share) << c.part << " of " << c.whole;
}

TEST(DownloadHelpers, RedirectsStayInTheirScheme) {
    struct Case { const char* location; const char* url; bool same; };
    const Case cases[] = {
        {"http://other.example/x.bin", "http://example.com/1.bin", true},
        {"HTTPS://cdn.example/x.bin", "https://example.com/1.bin", true},
        {"http://example.com/1.bin", "https://example.com/1.bin", false},
        {"https://example.com/1.bin", "http://example.com/1.bin", false},
        {"file:///C:/secret.bin", "http://example.com/1.bin", false},
        {"ftp://example.com/1.bin", "http://example.com/1.bin", false},
        {"/elsewhere/1.bin", "http://example.com/1.bin", false},
        {"http:elsewhere", "http://example.com/1.bin", false},
        {"", "http://example.com/1.bin", false},
    };
    for (const Case& c : cases) EXPECT_EQ(SameScheme(c.location, c.url), c.same) << c.location;
}

// The hash block holds whole records; one that does not is a damaged package.
TEST(DownloadHashes, LoadedWhenWholeElseThePackageIsRefused) {
    for (uint32_t size : {0u, 36u, 72u, 35u, 37u}) {
        SCOPED_TRACE(size);
        PackageSpec spec = PackageWith({File("a.txt", {1})});
        spec.rawBlocks.push_back({BLOCK_DOWNLOAD_HASHES, std::vector<uint8_t>(size, 7)});
        ResetContext();
        auto setup = UseSetupFile(SetupBytes(spec));
        EXPECT_EQ(LoadPackage(), size % DH_RECORD_SIZE == 0);
        if (size % DH_RECORD_SIZE == 0) EXPECT_EQ(gSetup.downloadHashesSize, size);
    }
}

// Several entries, two of them with the same data file: each data file is
// fetched once into our folder, every file is installed byte for byte, and
// the folder goes at exit.
TEST_F(Downloads, EntriesComeFromTheirDataFiles) {
    std::vector<uint8_t> shared = Pattern(70000, 3);
    FileSpec bz = Downloaded("bin\\tool.exe", Pattern(50000, 4));
    bz.compression = Compression::Bzip2;
    std::vector<FileSpec> files = {File("local.txt", Pattern(3000, 1)), Downloaded("data\\a.dat", shared),
                                   Downloaded("data\\copy.dat", shared), bz, Downloaded("empty.dat", {})};
    std::vector<std::string> before = DownloadFolders();
    Publish(files);
    EXPECT_EQ(published.size(), 3u);
    EXPECT_EQ(Install(), 0);
    for (uint32_t i = 0; i < files.size(); i++) {
        SCOPED_TRACE(files[i].path);
        EXPECT_TRUE(ReadAll(p.target / files[i].path) == files[i].data);
        EXPECT_EQ(p.Status(i), STATUS_NEW);
    }
    ASSERT_TRUE(gSetup.downloadFolder);
    std::string folder = gSetup.downloadFolder;
    EXPECT_EQ(ListFiles(folder).size(), 3u) << "one copy per data file";
    EXPECT_EQ(DownloadFolders().size(), before.size() + 1);

    CleanupDownloads();
    EXPECT_FALSE(Exists(folder));
    EXPECT_EQ(DownloadFolders(), before);
}

// A data file that is missing, short, long or changed is never extracted:
// the installation stops with the address, nothing of the entry is left,
// and a copy that failed is not kept for the next attempt.
TEST_F(Downloads, DataFilesThatFailTheirChecksAreNeverData) {
    std::vector<uint8_t> data = Pattern(40000, 7);
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;  // the published data file
    };
    const Case cases[] = {
        {"missing", nullptr},
        {"cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }},
        {"longer", [](std::vector<uint8_t>& b) { b.push_back(0); }},
        {"changed, same length", [](std::vector<uint8_t>& b) { b[b.size() / 2] ^= 0x20; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Publish({File("first.txt", {1}), Downloaded("remote.dat", data), File("after.txt", {2})});
        if (!c.spoil) {
            DeleteFileA(DataFile(1).c_str());
        } else {
            std::vector<uint8_t> bytes = ReadAll(DataFile(1));
            c.spoil(bytes);
            WriteAll(DataFile(1), bytes);
        }
        EXPECT_EQ(Install(), 16);
        EXPECT_EQ(gSetup.errorDetail, Address(1).substr(0, PATH_SIZE - 1));
        EXPECT_EQ(ListFiles(p.target.path), std::vector<std::string>{}) << "the download phase comes first";
        ASSERT_TRUE(gSetup.downloadFolder);
        EXPECT_EQ(ListFiles(gSetup.downloadFolder), std::vector<std::string>{});

        // Published right, the next attempt in the same run installs it.
        for (const DownloadFile& f : published) WriteAll(web / DownloadFileName(f.dataOffset), f.data);
        EXPECT_EQ(Install(), 0);
        EXPECT_TRUE(ReadAll(p.target / "remote.dat") == data);
        TearDown();
        SetCurrentDirectoryA(TempFolder().c_str());  // the installation entered its folder
        fs::remove_all(p.target.path);
        fs::create_directories(p.target.path);
    }
}

// Without the SHA-256 that the package records for it (a package of a
// builder that wrote none, or a record cut away) a data file is refused
// whatever it holds; /I, which accepts files with a wrong checksum, does
// not change that.
TEST_F(Downloads, ADataFileWithoutItsRecordedHashIsRefused) {
    Publish({Downloaded("remote.dat", Pattern(1000, 8))});
    gSetup.ignoreDataErrors = true;
    gSetup.downloadHashesSize = 0;
    EXPECT_EQ(Install(), 16);
    EXPECT_EQ(gSetup.errorDetail, Address(0));
    EXPECT_FALSE(Exists(p.target / "remote.dat"));
}

// Folders named like ours that exist already are somebody else's: a copy
// planted there is not used, and they stay when ours goes.
TEST_F(Downloads, OnlyAFolderMadeByThisRunHoldsCopies) {
    Publish({Downloaded("remote.dat", Pattern(30000, 9))});
    std::vector<std::string> planted;
    for (int n = 1; n <= 3; n++) {
        std::string folder = TempFolder() + "zrtmp" + std::to_string(n);
        if (!CreateDirectoryA(folder.c_str(), 0)) continue;  // somebody's already
        planted.push_back(folder);
        WriteAll(folder + "\\" + DownloadFileName(published[0].dataOffset),
                 std::vector<uint8_t>(published[0].data.size(), 0x78));
    }
    EXPECT_EQ(Install(), 0);
    EXPECT_TRUE(ReadAll(p.target / "remote.dat") == Pattern(30000, 9));
    std::string ours = gSetup.downloadFolder;
    for (int n = 1; n <= 3; n++) EXPECT_NE(ours, TempFolder() + "zrtmp" + std::to_string(n));
    CleanupDownloads();
    EXPECT_FALSE(Exists(ours));
    for (int n = 1; n <= 3; n++) EXPECT_TRUE(Exists(TempFolder() + "zrtmp" + std::to_string(n)));
    for (const std::string& f : planted) fs::remove_all(f);
}

// A "file://" address without a drive letter names nothing to copy.
TEST_F(Downloads, AFileAddressNeedsADriveLetter) {
    Publish({Downloaded("remote.dat", Pattern(100, 10))});
    for (const char* base : {"file://server/share/", "file:///"}) {
        SCOPED_TRACE(base);
        std::string address = std::string(base) + DownloadFileName(published[0].dataOffset);
        std::vector<uint8_t> digest(32);
        EXPECT_FALSE(DownloadUrl((web / "copy.bin").c_str(), address.c_str(), 100, digest.data(), 0, 100));
        EXPECT_FALSE(Exists(web / "copy.bin"));
    }
}
