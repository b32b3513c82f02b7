/*
 * Gives the engine's tests throw-away folders, packages built in memory and loaded from temporary
 * files, and readers for what an installation leaves behind. Load fills the global gSetup and aims
 * it at the target folder; InstallWithoutFinish then repeats InstallStep until it reports no more
 * work, and EndInstallWithoutFinish releases the rest. Because that state is global, loading
 * another package replaces the one before. PendingRenamesGuard copies the registry's list of
 * pending renames when it is made and puts it back when it is destroyed.
 */
#include "tests/unit/install_fixture.h"
#include <gtest/gtest.h>
#include "format/bytes.h"
#include "app/context.h"
#include "app/memory.h"
#include "app/startup.h"
#include "builder/volumes.h"
#include "format/views.h"
#include "install/install.h"
#include "install/prepare.h"
#include "package/file_io.h"
#include "package/loader.h"
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace setupkit;
namespace fs = std::filesystem;

TempDir::TempDir() {
    static int counter;
    char name[64];
    // The process id separates test processes and the counter separates folders within one of
    // them.
    wsprintfA(name, "setupkit-engine-%lu-%d", GetCurrentProcessId(), ++counter);
    path = TempFolder() + name;
    // An earlier process with the same id may have left a folder of this name.
    fs::remove_all(path);
    fs::create_directories(path);
}

TempDir::~TempDir() {
    // The install folder may be the current one: step out before removing it.
    SetCurrentDirectoryA(TempFolder().c_str());
    // Windows refuses to delete write-protected files, so their attributes are reset first. With
    // the error code, a folder that is already gone gives an empty loop instead of an exception.
    std::error_code ec;
    for (auto& f : fs::recursive_directory_iterator(path, ec))
        SetFileAttributesA(f.path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(path, ec);
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that is missing or cannot be opened gives an empty vector, the same as an empty file.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write((const char*)bytes.data(), (std::streamsize)bytes.size());
}

// True for folders as well as files.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string BesideTests(const char* name) {
    char self[MAX_PATH];
    GetModuleFileNameA(0, self, sizeof self);
    std::string s = self;
    return s.substr(0, s.rfind('\\') + 1) + name;
}

std::vector<std::string> ListFiles(const std::string& folder) {
    std::vector<std::string> names;
    // Sub-folders are listed as entries of their own, next to the files in them.
    for (auto& f : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(f.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

void LoadedPackage::Load(const PackageSpec& spec) {
    ResetContext();
    OSVERSIONINFOA v = {};
    // GetVersionExA rejects a structure whose size is not filled in.
    v.dwOSVersionInfoSize = sizeof(v);
    bool ok = GetVersionExA(&v) != 0;
    gSetup.osFlags = ClassifySystem(ok, v.dwPlatformId, v.dwMajorVersion, v.dwMinorVersion);
    volumes.clear();
    std::vector<Bytes> files = BuildSetupVolumes(Bytes(1024, 0xCC), spec);
    setup = UseSetupFile(files[0]);
    for (size_t k = 1; k < files.size(); k++) {
        // Volume k takes the stem of the setup file and the extension that VolumePath gives to
        // number k, so the volumes share the name of their setup.
        std::string name = fs::path(setup->path).stem().string() + fs::path(VolumePath("setup", (unsigned)k)).extension().string();
        volumes.push_back(std::make_unique<TempFile>(files[k], name.c_str()));
    }
    // An exception ends the test, whereas a fatal assertion would only return from here and let it
    // run on without a package.
    if (!LoadPackage()) throw std::runtime_error("the test package does not load");
    CopyString(gSetup.installDir, (target.path + "\\").c_str(), PATH_SIZE);
}

uint8_t* LoadedPackage::Entry(uint32_t i) const {
    uint32_t offset = FL_FIRST_ENTRY;
    FileEntryView e;
    // Entries vary in length, so each must be parsed to find the next: entry 2 is reached by
    // parsing 0, 1 and 2. The index must lie within the list.
    for (uint32_t k = 0; k <= i; k++) offset = ParseFileEntry(gSetup.currentFileList, offset, &e);
    return e.record;
}

uint16_t LoadedPackage::Status(uint32_t i) const { return GetU16(Entry(i) + FE_KIND); }

std::vector<LogBlock> LogBlocks(const std::vector<uint8_t>& file, size_t program) {
    std::vector<LogBlock> blocks;
    size_t at = program;
    while (at + 8 <= file.size()) {
        LogBlock b{GetU16(&file[at]), GetU16(&file[at + 2]), {}};
        uint32_t size = GetU32(&file[at + 4]);
        // Compared by subtraction so that a huge size cannot overflow the sum. With 100 bytes in
        // the file and a block at 80, a body may have at most 12.
        if (size > file.size() - at - 8) {
            ADD_FAILURE() << "block at " << at << " runs past the end of the file";
            break;
        }
        b.body.assign(file.begin() + at + 8, file.begin() + at + 8 + size);
        blocks.push_back(b);
        at += 8 + size;
    }
    EXPECT_EQ(at, file.size()) << "bytes after the last block";
    return blocks;
}

int InstallWithoutFinish() {
    if (!PrepareInstallation()) return -1;
    while (InstallStep()) {}
    return gSetup.errorState;
}

void EndInstallWithoutFinish() {
    DiscardKeptFiles();
    if (gSetup.volumeHandle != INVALID_HANDLE_VALUE) CloseFileHandle(gSetup.volumeHandle);
    // Marks the handle as closed, so that a second call does not close it again.
    gSetup.volumeHandle = INVALID_HANDLE_VALUE;
}

int EngineRun::Install() { return InstallWithoutFinish(); }

void EngineRun::Close() { EndInstallWithoutFinish(); }

bool EngineRun::NoTemporaryFiles() const {
    for (const auto& name : ListFiles(p.target.path))
        if (name.find(".$$") != std::string::npos) return false;
    return true;
}

PackageSpec PackageWith(const std::vector<FileSpec>& files) {
    PackageSpec spec = DefaultPackage("Test");
    spec.threads = 1;
    spec.flags |= SIF_SILENT;
    spec.languages[0].files = files;
    return spec;
}

FileSpec File(const std::string& path, const std::vector<uint8_t>& data) {
    FileSpec f;
    f.path = path;
    f.data = data;
    return f;
}

static const char kSessionManager[] = "System\\CurrentControlSet\\Control\\Session Manager";
static const char kPending[] = "PendingFileRenameOperations";

static bool ReadPending(std::vector<char>* out) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD size = 0;
    // The first query only asks for the size, the second fetches the data. An existing but empty
    // value still gives true, so the guard can tell it from an absent one.
    bool ok = RegQueryValueExA(key, kPending, 0, 0, 0, &size) == ERROR_SUCCESS;
    out->assign(size, 0);
    if (ok && size) ok = RegQueryValueExA(key, kPending, 0, 0, (BYTE*)out->data(), &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

PendingRenamesGuard::PendingRenamesGuard() { had = ReadPending(&saved); }

PendingRenamesGuard::~PendingRenamesGuard() {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    // A value that was absent before is deleted again rather than written back empty.
    if (had) RegSetValueExA(key, kPending, 0, REG_MULTI_SZ, (const BYTE*)saved.data(), (DWORD)saved.size());
    else RegDeleteValueA(key, kPending);
    RegCloseKey(key);
}

std::vector<std::string> PendingRenamesGuard::Current() {
    std::vector<char> raw;
    std::vector<std::string> texts;
    if (!ReadPending(&raw)) return texts;
    // Empty texts are kept because an empty target marks a deletion. The list's closing null
    // yields one empty text too many, which makes the count odd: "a", "", "b", "c", "" is cut back
    // to four, while the pair "a", "" stays whole.
    for (size_t i = 0; i < raw.size();) {
        std::string s(&raw[i]);
        i += s.size() + 1;
        texts.push_back(s);
    }
    while (!texts.empty() && texts.back().empty() && texts.size() % 2) texts.pop_back();
    return texts;
}

std::vector<uint8_t> RawEntry::Bytes() const {
    std::vector<uint8_t> r(FE_FIXED_SIZE, 0);
    PutU32(&r[FE_FILE_SIZE], fileSize);
    PutU32(&r[FE_FILE_CHECKSUM], fileChecksum);
    PutU32(&r[FE_FLAGS], flags);
    PutU32(&r[FE_FLAGS2], flags2);
    PutU32(&r[FE_TARGET_FOLDER], targetFolder);
    if (flags & (EF_CHECK_VERSION | EF_CHECK_LANGUAGE)) {
        // The block follows the fixed part and pushes the strings back, so it must exist before
        // its fields are written and before the name is added.
        r.resize(FE_FIXED_SIZE + FE_VERSION_BLOCK_SIZE, 0);
        PutU32(&r[FE_VERSION_MS], versionMS);
        PutU32(&r[FE_VERSION_LS], versionLS);
        PutU32(&r[FE_VERSION_LANGUAGE], languageId);
    }
    r.insert(r.end(), name.begin(), name.end());
    r.push_back(0);
    // Unused strings still take one null each, since string9 has to come after all of them.
    for (int s = 1; s < FE_STRING_COUNT; s++) r.push_back(0);
    r.insert(r.end(), string9.begin(), string9.end());
    r.push_back(0);
    // Written last, when the length of the whole record is known; the field holds 16 bits.
    PutU16(&r[FE_RECORD_SIZE], (uint16_t)r.size());
    return r;
}
