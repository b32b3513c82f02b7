/*
 * Reads input files whole and puts a finished setup on disk so that a failed write leaves the
 * earlier setup in place. WriteSetupFile checks the stub, has the volumes built in memory, writes
 * the data files meant for download, and then hands the volumes to WriteFilesAtomically. That
 * function fills temporary files beside the targets and swaps them in by renaming. The remaining
 * functions find the stub, the uninstaller and the builder's own folder when the caller names
 * none. Problems found here are thrown as BuildError, except that ExecutableDir returns an empty
 * path.
 */
#include "builder/output.h"
#include "builder/volumes.h"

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

// Both names lie in the same folder at each call here, so the rename stays within one file system.
// MOVEFILE_WRITE_THROUGH makes Windows return only after the move has reached the disk.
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
    // Walks up from `dir` to the first folder that exists and inserts at the front, so parents
    // come before children: with only /a present, /a/b/c gives {/a/b, /a/b/c}.
    for (fs::path p = dir.lexically_normal(); !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
        missing.insert(missing.begin(), p);
        // A root is its own parent; without this stop a root that does not exist would be walked
        // for ever.
        if (p == p.parent_path()) break;
    }
    std::vector<fs::path> made;
    for (const fs::path& p : missing) {
        // create_directory returns false without an error when the folder has turned up since the
        // walk above. That counts as a failure too, so `made` holds only folders this call created
        // and may remove.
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
    // Follows links, so a link to a regular file is accepted. The error code needs no test of its
    // own, since a status that could not be determined fails one of the checks below.
    fs::file_status st = fs::status(path, ec);
    if (!fs::exists(st)) throw BuildError("file " + Quoted(path) + " does not exist");
    if (fs::is_directory(st)) throw BuildError(Quoted(path) + " is a folder, not a file");
    // A device or pipe would be read without end, and opening a pipe can wait for ever.
    if (!fs::is_regular_file(st)) throw BuildError(Quoted(path) + " is not a regular file (a device, pipe or socket?)");
    uintmax_t size = fs::file_size(path, ec);
    if (ec) throw BuildError("cannot read the size of " + Quoted(path) + ": " + ec.message());
    // Tested before the buffer is allocated. A file of exactly 4,294,967,295 bytes still passes,
    // one byte more does not.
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

namespace {

// A fresh name beside target for a file of this build on its way.
fs::path NameBeside(const fs::path& target, const char* suffix) {
    // Process id and counter keep names apart between builds and within one: process 4711 writing
    // setup.exe gets ".setup.exe.4711.0.tmp" first. The counter is atomic, so concurrent callers
    // do not share a number.
    static std::atomic<unsigned> counter{0};
    return target.parent_path() / ("." + target.filename().u8string() + "." + std::to_string(ProcessId()) + "." +
                                   std::to_string(counter++) + suffix);
}

// Writes parts to a new temporary file beside target and checks its
// length; returns its path. On failure it is removed.
fs::path WriteTemporary(const fs::path& target, const std::vector<ByteRange>& parts) {
    fs::path dir = target.parent_path();
    fs::path temp = NameBeside(target, ".tmp");
    uintmax_t expected = 0;
    try {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) throw BuildError("cannot create a file in " + Quoted(dir.empty() ? fs::path(".") : dir) + ": " +
                                   strerror(errno));
        for (const ByteRange& p : parts) {
            out.write((const char*)p.data, (std::streamsize)p.size);
            expected += p.size;
        }
        out.close();
        // The test has to follow close(), which flushes the last buffered bytes and can be the
        // first call to notice a full disk.
        if (!out) throw BuildError("cannot write " + Quoted(temp) + " (disk full?)");
        std::error_code ec;
        if (fs::file_size(temp, ec) != expected || ec) throw BuildError("writing " + Quoted(temp) + " came out short");
    } catch (...) {
        // Leaving the try block has destroyed the stream, so the file is closed by now; Windows
        // would refuse to delete it while it is open.
        std::error_code ec;
        fs::remove(temp, ec);
        throw;
    }
    return temp;
}

// Used for cleaning up, often while an exception is in flight, so errors are dropped and the first
// failure stays the one reported.
void RemoveQuietly(const std::vector<fs::path>& paths) {
    std::error_code ec;
    for (const auto& p : paths) fs::remove(p, ec);
}

}  // namespace

void WriteFileAtomically(const fs::path& target, const std::vector<const Bytes*>& parts) {
    // Holds pointers into the caller's buffers, not copies of them. One file and no removals take
    // the single-rename path of WriteFilesAtomically.
    OutputFile file{target, {}};
    for (const Bytes* p : parts) file.parts.push_back({p->data(), p->size()});
    WriteFilesAtomically({file}, {});
}

void WriteFilesAtomically(const std::vector<OutputFile>& files, const std::vector<fs::path>& remove) {
    // temps[i] belongs to files[i]. No target is touched until this list is complete.
    std::vector<fs::path> temps;
    try {
        for (const auto& f : files) {
            std::error_code ec;
            // symlink_status looks at the name itself, so a link that points to a folder is not
            // refused here; the link is what gets replaced.
            if (fs::is_directory(fs::symlink_status(f.target, ec)))
                throw BuildError(Quoted(f.target) + " is a folder; the setup needs that name for a file");
            temps.push_back(WriteTemporary(f.target, f.parts));
        }
    } catch (...) {
        // Covers the files finished before the failure; WriteTemporary has already removed the one
        // it was working on.
        RemoveQuietly(temps);
        throw;
    }
    // One file alone replaces its target in one step.
    if (files.size() == 1 && remove.empty()) {
        try {
            RenameOver(temps[0], files[0].target);
        } catch (...) {
            RemoveQuietly(temps);
            throw;
        }
        return;
    }
    // Moved aside, not replaced, so that a failure half-way can put every
    // old file back.
    struct Aside {
        fs::path path, backup;
    };
    std::vector<Aside> aside;
    auto moveAside = [&](const fs::path& p) {
        std::error_code ec;
        // A target that does not exist yet has nothing to save. A dangling link counts as existing
        // and is moved like a file.
        if (!fs::exists(fs::symlink_status(p, ec))) return;
        fs::path backup = NameBeside(p, ".old");
        RenameOver(p, backup);
        // Recorded only once the rename has succeeded, so the rollback touches nothing that was
        // not moved.
        aside.push_back({p, backup});
    };
    // Number of targets that hold their new file; the rollback relies on it. If the second of
    // three renames into place fails, it is 1: the first target is removed, the second and third
    // temporaries are deleted, and the backups go back.
    size_t placed = 0;
    try {
        for (; placed < files.size(); placed++) {
            moveAside(files[placed].target);
            RenameOver(temps[placed], files[placed].target);
        }
        for (const auto& p : remove) moveAside(p);
    } catch (...) {
        std::error_code ec;
        // Needed for targets that had no earlier file, as no backup would replace the new one
        // there.
        for (size_t i = 0; i < placed; i++) fs::remove(files[i].target, ec);
        RemoveQuietly(std::vector<fs::path>(temps.begin() + (long)placed, temps.end()));
        for (auto it = aside.rbegin(); it != aside.rend(); ++it) fs::rename(it->backup, it->path, ec);
        throw;
    }
    // The new set is complete at this point, so a backup that cannot be deleted is left behind
    // instead of failing the build.
    for (const auto& a : aside) RemoveQuietly({a.backup});
}

void CheckStub(const Bytes& stub) {
    if (stub.size() < PACKAGE_FIRST_SIGNATURE)
        throw BuildError("the stub is only " + std::to_string(stub.size()) +
                         " bytes; the runtime looks for the package from offset 1,020 on");
    // The package starts right behind the stub, and a signature inside the stub would be met
    // before the real one.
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
    std::vector<DownloadFile> downloaded;
    std::vector<Bytes> volumes = BuildSetupVolumes(stub, spec, &downloaded);
    // A preview installs nothing: its data files are needed only when asked for.
    if (!downloaded.empty() && (!downloads.empty() || !spec.preview)) {
        if (downloads.empty())
            throw BuildError("the package downloads " + std::to_string(downloaded.size()) +
                             " data files: give --downloads DIR, the folder to publish at its download location");
        std::error_code ec;
        // The result is not looked at because false also means that the folder was there already;
        // the is_directory test decides.
        fs::create_directories(downloads, ec);
        if (!fs::is_directory(downloads, ec)) throw BuildError("cannot create the folder " + Quoted(downloads));
        // File names come from the data offsets, so offset 5000 is published as 5000.bin. They are
        // written before the volumes, so a failure here leaves the old setup untouched.
        for (const DownloadFile& f : downloaded)
            WriteFileAtomically(downloads / DownloadFileName(f.dataOffset), {&f.data});
    }
    std::vector<OutputFile> files;
    // Volume 0 is the output itself. The ranges point into `volumes`, which must stay alive and
    // unchanged until the files are written.
    for (size_t k = 0; k < volumes.size(); k++)
        files.push_back({k ? VolumePath(output, (unsigned)k) : output, {{volumes[k].data(), volumes[k].size()}}});
    // The output's folder is made once the package is complete, and taken
    // away again when the files cannot be written into it.
    std::vector<fs::path> made = CreateFolders(fs::absolute(output).parent_path());
    try {
        // Volumes of an earlier build that had more would pass for this one's.
        WriteFilesAtomically(files, VolumeFilesFrom(output, (unsigned)volumes.size()));
    } catch (...) {
        std::error_code ec;
        // Deepest folder first, because remove() takes only empty folders; one that has gained
        // other contents stays.
        for (auto it = made.rbegin(); it != made.rend(); ++it) fs::remove(*it, ec);
        throw;
    }
}

fs::path DefaultStubPath(const std::optional<std::string>& fromEnvironment, const fs::path& builderDir) {
    std::error_code ec;
    // An empty variable counts as unset. One that names no file is an error, so a mistyped path
    // does not quietly select another stub.
    if (fromEnvironment && !fromEnvironment->empty()) {
        fs::path p = fs::u8path(*fromEnvironment);
        if (!fs::is_regular_file(p, ec)) throw BuildError("SETUPKIT_STUB names " + Quoted(p) + ", which is not a file");
        return p;
    }
    const fs::path tried[] = {builderDir / "setup-stub.exe", builderDir / ".." / "win32" / "setup-stub.exe"};
    // With an empty builderDir the candidates would be relative and match whatever lies in the
    // current folder, so they are not tried.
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
    // A result equal to the buffer size means that the path was cut off, which is treated as not
    // found.
    if (n == 0 || n >= sizeof buf / sizeof buf[0]) return {};
    return fs::path(std::wstring(buf, n)).parent_path();
#else
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
#endif
}

}  // namespace setupkit
