// Helpers of the builder's host tests: temporary folders and a plain walk
// over a package that uses only the format/ views and the libraries, so the
// builder's own reader is not what checks the builder.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "builder/package.h"
#include "format/views.h"

namespace fs = std::filesystem;
using setupkit::Bytes;

// A fresh folder below the system's temporary folder, removed at the end.
struct TempDir {
    TempDir();
    ~TempDir();
    fs::path path;
    fs::path Write(const std::string& relative, const std::string& contents) const;
};

struct WalkedBlock {
    uint32_t offset;
    uint16_t id;
    uint16_t flags;
    Bytes body;        // decompressed
};

struct WalkedPackage {
    std::vector<WalkedBlock> blocks;   // FILE_DATA excluded
    Bytes fileData;
};

// Walks a package (signature first) or a setup file; fails the test on damage.
WalkedPackage Walk(const Bytes& file);

// Bodies of all blocks with `id`, in order.
std::vector<Bytes> Bodies(const WalkedPackage& p, uint16_t id);

// Decompresses a file's stored data (method byte + stream).
Bytes Unstore(const Bytes& fileData, uint32_t offset, uint32_t storedSize, uint32_t fileSize);

Bytes ToBytes(const std::string& s);
std::string ReadText(const fs::path& p);

// A small 32-bit DLL whose only section holds a version resource with the
// file version ms.ls (product version ls.ms) and, when given, one
// Translation entry of `language` with code page 1200.
struct PeOptions {
    uint32_t ms = 0x00010002, ls = 0x00030004;
    std::optional<uint16_t> language = 0x0409;
    bool fixedInfo = true;
};
Bytes PeWithVersion(const PeOptions& o = {});

// A PE file with one section at 0x1000 holding `data`, which data directory
// `directory` names, of the given machine, file characteristics and
// optional-header magic (by default a 32-bit x86 DLL).
struct PeShape {
    uint16_t machine = 0x14C, characteristics = 0x2102, magic = 0x10B;
};
Bytes PeImage(const char* name, const Bytes& data, int directory, const PeShape& shape = {});
// A DLL that exports `ordinals` (by ordinal only) from an export table with
// ordinal base `base`.
Bytes PeWithExports(const std::vector<uint32_t>& ordinals, uint32_t base = 1, const PeShape& shape = {});

// A PNG file of 8-bit RGBA pixels (top row first), written by libpng.
Bytes PngFile(int width, int height, const std::vector<uint8_t>& rgba);

// A bottom-up 32-bit BMP file of width x height pixels, all 0.
std::string Bmp(int width, int height);

// A stub the builder accepts: `size` bytes of a pattern without the signature.
Bytes FakeStub(size_t size = 4096);

// n random bytes from seed: data that does not compress.
Bytes Noise(size_t n, unsigned seed);
