/*
 * Makes the setup files that loader tests read: TwoSetPackage describes a package, SetupBytes
 * turns a description into file bytes, and UseSetupFile writes bytes to disk and points gSetup at
 * them.
 */
#include "tests/unit/package_fixture.h"
#include "app/context.h"
#include "app/memory.h"

using namespace setupkit;

std::vector<uint8_t> SetupBytes(const PackageSpec& spec) {
    std::vector<uint8_t> out(1024, 0xCC);
    Bytes package = BuildPackage(spec);
    out.insert(out.end(), package.begin(), package.end());
    return out;
}

// The caller owns the returned file; sourcePath holds its own copy of the path.
std::unique_ptr<TempFile> UseSetupFile(const std::vector<uint8_t>& bytes) {
    auto file = std::make_unique<TempFile>(bytes);
    CopyString(gSetup.sourcePath, file->path.c_str(), PATH_SIZE);
    return file;
}

PackageSpec TwoSetPackage() {
    PackageSpec spec = DefaultPackage("Sample");
    spec.threads = 1;
    // A reference into spec.languages: the push_back of the second set may move the elements, so
    // `first` must not be used after it.
    LanguageSpec& first = spec.languages[0];
    first.name = "Deutsch";
    first.languages = {0x0407, 0x0807};
    first.installDir = "C:\\Sample-de";
    first.files.push_back(FileSpec{"readme.txt", Bytes(Pattern(3000, 2))});
    LanguageSpec second = DefaultLanguage("Sample");
    second.name = "English";
    second.languages = {0x0409, 0x0809};
    second.installDir = "C:\\Sample-en";
    FileSpec bz{"bin\\tool.exe", Bytes(Pattern(50000, 3))};
    bz.compression = Compression::Bzip2;
    second.files.push_back(bz);
    // A file without data, so that zero length is covered too.
    second.files.push_back(FileSpec{"empty.dat", {}});
    spec.languages.push_back(second);
    return spec;
}
