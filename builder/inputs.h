// What a build reads, so that its output can be none of it, and what it
// noticed on the way.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace setupkit {

struct BuildInputs {
    std::vector<std::filesystem::path> files;    // every file read, as named
    std::vector<std::filesystem::path> folders;  // every folder packed whole
    std::vector<std::string> warnings;           // worth saying; the build goes on
};

// True when `path` is `folder` or lies below it. Compared by file identity,
// so links, "..", other names and other mounts of the folder count; `path`
// itself need not exist.
bool LiesInside(const std::filesystem::path& path, const std::filesystem::path& folder);

// BuildError naming the input when `output` is a file the build reads
// (under any name or link to it), or lies inside a folder it packs, which
// the next build would pack too.
void CheckOutputPath(const std::filesystem::path& output, const BuildInputs& inputs);

}  // namespace setupkit
