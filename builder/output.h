// Reading input files and writing the setup file without ever leaving a
// partial one behind.
#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "builder/package.h"

namespace setupkit {

// The largest input file: a setup file cannot hold more.
const uintmax_t kMaxInputSize = 0xFFFFFFFFu;

// The whole file, or BuildError naming it. Only regular files of at most
// kMaxInputSize bytes are read.
Bytes ReadFile(const std::filesystem::path& path);

// Writes `parts` one after the other to a temporary file beside `target`,
// checks its length, then renames it over `target`. On failure the
// temporary file is removed and `target` is untouched.
void WriteFileAtomically(const std::filesystem::path& target, const std::vector<const Bytes*>& parts);

// Bytes of a file to write, held elsewhere.
struct ByteRange {
    const uint8_t* data;
    size_t size;
};
struct OutputFile {
    std::filesystem::path target;
    std::vector<ByteRange> parts;  // written one after the other
};

// Writes a set of files that belong together, all or none: each goes to a
// temporary file beside its target and is checked; only when all of them
// are complete are the targets that exist moved aside, the new files put
// in their place and the old ones, and those named in `remove`, deleted.
// On failure every target and every file of `remove` is as it was, and no
// temporary file is left.
void WriteFilesAtomically(const std::vector<OutputFile>& files, const std::vector<std::filesystem::path>& remove);

// The stub used when none is given: $SETUPKIT_STUB (`fromEnvironment`),
// else setup-stub.exe beside the builder, else ../win32/setup-stub.exe
// relative to it. BuildError lists what was tried when none exists.
std::filesystem::path DefaultStubPath(const std::optional<std::string>& fromEnvironment,
                                      const std::filesystem::path& builderDir);

// The uninstaller of a setup that names no program (a manifest's [uninstaller]
// without one, --dir without --uninstaller): $SETUPKIT_UNINSTALLER
// (`fromEnvironment`), else uninst.exe beside the stub. BuildError when it
// is not there.
std::filesystem::path DefaultUninstallerPath(const std::optional<std::string>& fromEnvironment,
                                             const std::filesystem::path& stub);

// Folder of the running executable (empty when it cannot be found).
std::filesystem::path ExecutableDir();

}  // namespace setupkit
