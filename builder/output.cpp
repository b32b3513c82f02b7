#include "builder/output.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
#include <process.h>
#else
#include <unistd.h>
#endif

namespace setupkit {

namespace fs = std::filesystem;

namespace {

std::string Quoted(const fs::path& p) { return "'" + p.u8string() + "'"; }

long ProcessId() {
#ifdef _WIN32
    return (long)_getpid();
#else
    return (long)getpid();
#endif
}

void RenameOver(const fs::path& from, const fs::path& to) {
#ifdef _WIN32
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw BuildError("cannot replace " + Quoted(to) + " (Windows error " + std::to_string(GetLastError()) + ")");
#else
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) throw BuildError("cannot replace " + Quoted(to) + ": " + ec.message());
#endif
}

// Creates `dir` and the folders above it that are missing; returns the
// folders it made, the highest first.
std::vector<fs::path> CreateFolders(const fs::path& dir) {
    std::vector<fs::path> missing;
    std::error_code ec;
    for (fs::path p = dir.lexically_normal(); !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
        missing.insert(missing.begin(), p);
        if (p == p.parent_path()) break;
    }
    std::vector<fs::path> made;
    for (const fs::path& p : missing) {
        if (!fs::create_directory(p, ec) || ec) {
            for (auto it = made.rbegin(); it != made.rend(); ++it) fs::remove(*it, ec);
            throw BuildError("cannot create the output folder " + Quoted(p) + (ec ? ": " + ec.message() : ""));
        }
        made.push_back(p);
    }
    return made;
}

}  // namespace

Bytes ReadFile(const fs::path& path) {
    std::error_code ec;
    fs::file_status st = fs::status(path, ec);
    if (!fs::exists(st)) throw BuildError("file " + Quoted(path) + " does not exist");
    if (fs::is_directory(st)) throw BuildError(Quoted(path) + " is a folder, not a file");
    // A device or pipe would be read without end, and opening a pipe can wait for ever.
    if (!fs::is_regular_file(st)) throw BuildError(Quoted(path) + " is not a regular file (a device, pipe or socket?)");
    uintmax_t size = fs::file_size(path, ec);
    if (ec) throw BuildError("cannot read the size of " + Quoted(path) + ": " + ec.message());
    if (size > kMaxInputSize)
        throw BuildError(Quoted(path) + " is " + std::to_string(size) + " bytes, more than a setup file can hold (4 GiB)");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw BuildError("cannot open " + Quoted(path) + ": " + strerror(errno));
    Bytes data((size_t)size);
    in.read((char*)data.data(), (std::streamsize)size);
    if ((uintmax_t)in.gcount() != size) throw BuildError("cannot read " + Quoted(path) + " (shorter than its size)");
    // Reading stops at the size found first: a file that grows meanwhile is refused, not followed.
    if (in.peek() != std::ifstream::traits_type::eof())
        throw BuildError(Quoted(path) + " holds more than its size of " + std::to_string(size) + " bytes (is it being written?)");
    return data;
}

void WriteFileAtomically(const fs::path& target, const std::vector<const Bytes*>& parts) {
    static std::atomic<unsigned> counter{0};
    fs::path dir = target.parent_path();
    fs::path temp = dir / ("." + target.filename().u8string() + "." + std::to_string(ProcessId()) + "." +
                           std::to_string(counter++) + ".tmp");
    uintmax_t expected = 0;
    try {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) throw BuildError("cannot create a file in " + Quoted(dir.empty() ? fs::path(".") : dir) + ": " +
                                   strerror(errno));
        for (const Bytes* p : parts) {
            out.write((const char*)p->data(), (std::streamsize)p->size());
            expected += p->size();
        }
        out.close();
        if (!out) throw BuildError("cannot write " + Quoted(temp) + " (disk full?)");
        std::error_code ec;
        if (fs::file_size(temp, ec) != expected || ec) throw BuildError("writing " + Quoted(temp) + " came out short");
        RenameOver(temp, target);
    } catch (...) {
        std::error_code ec;
        fs::remove(temp, ec);
        throw;
    }
}

void CheckStub(const Bytes& stub) {
    if (stub.size() < PACKAGE_FIRST_SIGNATURE)
        throw BuildError("the stub is only " + std::to_string(stub.size()) +
                         " bytes; the runtime looks for the package from offset 1,020 on");
    auto at = std::search(stub.begin(), stub.end(), PACKAGE_MAGIC, PACKAGE_MAGIC + sizeof PACKAGE_MAGIC);
    if (at != stub.end())
        throw BuildError("the stub already holds the package signature at offset " +
                         std::to_string(at - stub.begin()) + " (is it a setup file?)");
    if (stub.size() + sizeof PACKAGE_MAGIC > PACKAGE_SEARCH_END)
        throw BuildError("the stub is " + std::to_string(stub.size()) + " bytes; the package signature would end at offset " +
                         std::to_string(stub.size() + sizeof PACKAGE_MAGIC) +
                         ", but the runtime searches only the first 200,000 bytes");
}

void WriteSetupFile(const Bytes& stub, const PackageSpec& spec, const fs::path& output, const fs::path& downloads) {
    CheckStub(stub);
    std::vector<DownloadFile> files;
    Bytes package = BuildPackage(spec, &files);
    if (stub.size() + package.size() > 0xFFFFFFFFu)
        throw BuildError("the setup file would be larger than 4 GiB");
    // A preview installs nothing: its data files are needed only when asked for.
    if (!files.empty() && (!downloads.empty() || !spec.preview)) {
        if (downloads.empty())
            throw BuildError("the package downloads " + std::to_string(files.size()) +
                             " data files: give --downloads DIR, the folder to publish at its download location");
        std::error_code ec;
        fs::create_directories(downloads, ec);
        if (!fs::is_directory(downloads, ec)) throw BuildError("cannot create the folder " + Quoted(downloads));
        for (const DownloadFile& f : files) WriteFileAtomically(downloads / DownloadFileName(f.dataOffset), {&f.data});
    }
    // The output's folder is made once the package is complete, and taken
    // away again when the file cannot be written into it.
    std::vector<fs::path> made = CreateFolders(fs::absolute(output).parent_path());
    try {
        WriteFileAtomically(output, {&stub, &package});
    } catch (...) {
        std::error_code ec;
        for (auto it = made.rbegin(); it != made.rend(); ++it) fs::remove(*it, ec);
        throw;
    }
}

fs::path DefaultStubPath(const std::optional<std::string>& fromEnvironment, const fs::path& builderDir) {
    std::error_code ec;
    if (fromEnvironment && !fromEnvironment->empty()) {
        fs::path p = fs::u8path(*fromEnvironment);
        if (!fs::is_regular_file(p, ec)) throw BuildError("SETUPKIT_STUB names " + Quoted(p) + ", which is not a file");
        return p;
    }
    const fs::path tried[] = {builderDir / "setup-stub.exe", builderDir / ".." / "win32" / "setup-stub.exe"};
    for (const auto& p : tried)
        if (!builderDir.empty() && fs::is_regular_file(p, ec)) return p.lexically_normal();
    throw BuildError("no runtime stub: give --stub PATH or set SETUPKIT_STUB (looked for " + Quoted(tried[0]) +
                     " and " + Quoted(tried[1].lexically_normal()) + ")");
}

fs::path DefaultUninstallerPath(const std::optional<std::string>& fromEnvironment, const fs::path& stub) {
    bool named = fromEnvironment && !fromEnvironment->empty();
    fs::path p = named ? fs::u8path(*fromEnvironment) : stub.parent_path() / "uninst.exe";
    std::error_code ec;
    if (!fs::is_regular_file(p, ec))
        throw BuildError("no uninstaller program is named, and the builder's own " + Quoted(p) + " is not a file (" +
                         (named ? "from SETUPKIT_UNINSTALLER" : "beside the stub") +
                         "); name one with program = \"...\" in [uninstaller] or --uninstaller EXE, or build "
                         "--dir with --no-uninstaller");
    return p;
}

fs::path ExecutableDir() {
#ifdef _WIN32
    wchar_t buf[32768];
    DWORD n = GetModuleFileNameW(nullptr, buf, sizeof buf / sizeof buf[0]);
    if (n == 0 || n >= sizeof buf / sizeof buf[0]) return {};
    return fs::path(std::wstring(buf, n)).parent_path();
#else
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
#endif
}

}  // namespace setupkit
