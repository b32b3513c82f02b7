// Fixtures of the installation engine's tests: a throw-away target folder,
// a loaded builder-made package that installs into it, and a guard that
// undoes the replacements scheduled for the next restart.
#pragma once
#include "builder/package.h"
#include "tests/unit/package_fixture.h"
#include <memory>
#include <string>
#include <vector>

// A fresh folder under the temporary folder, removed with all it holds.
struct TempDir {
    std::string path;  // without a trailing backslash
    TempDir();
    ~TempDir();
    std::string operator/(const std::string& name) const { return path + "\\" + name; }
};

std::vector<uint8_t> ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes);
bool Exists(const std::string& path);
// A file beside the test program, such as a test helper built with it.
std::string BesideTests(const char* name);
// Names in a folder and its sub-folders, relative to it, sorted.
std::vector<std::string> ListFiles(const std::string& folder);

// A silent package with one language set, loaded and aimed at a target folder.
struct LoadedPackage {
    TempDir target;
    std::unique_ptr<TempFile> setup;
    std::vector<std::unique_ptr<TempFile>> volumes;  // volume k at k - 1, with spec.volumeSize
    // Loads spec behind a stand-in image; installDir becomes the target folder.
    void Load(const setupkit::PackageSpec& spec);
    // The FileEntry record of entry i of the current list.
    uint8_t* Entry(uint32_t i) const;
    uint16_t Status(uint32_t i) const;
};

// A block of an uninstall log.
struct LogBlock {
    uint16_t id, flags;
    std::vector<uint8_t> body;
};
// The blocks behind the first `program` bytes of a file, its end block
// included; a failure of the test when they do not fill it exactly.
std::vector<LogBlock> LogBlocks(const std::vector<uint8_t>& file, size_t program);
// Runs the installation steps over the loaded package without the end
// routine, which belongs to the uninstall registration: the errorState it
// stopped with, or -1 when it did not start.
int InstallWithoutFinish();
// Drops what such an installation left open or kept.
void EndInstallWithoutFinish();

// A package "Test" with the given files in its only language set.
setupkit::PackageSpec PackageWith(const std::vector<setupkit::FileSpec>& files);
setupkit::FileSpec File(const std::string& path, const std::vector<uint8_t>& data);

// Leaves the list of renames pending for the next restart as it found it.
struct PendingRenamesGuard {
    std::vector<char> saved;
    bool had = false;
    PendingRenamesGuard();
    ~PendingRenamesGuard();
    // The pending list as the texts of its REG_MULTI_SZ value.
    static std::vector<std::string> Current();
};

// Runs the installation steps over the loaded package without the end
// routine, which belongs to the uninstall registration.
struct EngineRun {
    LoadedPackage p;
    PendingRenamesGuard pending;
    // The errorState it stopped with, or -1 when it did not start.
    int Install();
    // Drops the kept files and closes the package, as the end routine would.
    void Close();
    // No ".$$" file of the installation is left in the target folder.
    bool NoTemporaryFiles() const;
};

// A FileEntry record made by hand, for the rules that take one entry.
struct RawEntry {
    std::string name = "file.txt";       // string 0
    uint32_t fileSize = 0, fileChecksum = 0;
    uint32_t flags = OS_ALL, flags2 = 0, targetFolder = TARGET_INSTALL_DIR;
    uint32_t versionMS = 0, versionLS = 0;  // written when flags ask for a version block
    uint16_t languageId = 0;
    std::string string9;                 // the target folder of code 8
    std::vector<uint8_t> Bytes() const;
};
