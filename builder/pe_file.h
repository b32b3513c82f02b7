// The headers of a Windows program or DLL (a PE file), read from its bytes
// with no help from Windows, every read checked against the file's length.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "builder/package.h"

namespace setupkit {

enum : uint16_t {
    PE_MACHINE_I386 = 0x14C,
    PE_FILE_DLL = 0x2000,       // IMAGE_FILE_DLL in the file header's characteristics
    PE_OPTIONAL_PE32 = 0x10B,   // the optional header of a 32-bit image
    PE_OPTIONAL_PE32_PLUS = 0x20B,
};
enum { PE_DIRECTORY_EXPORT = 0, PE_DIRECTORY_RESOURCE = 2 };

struct PeSection {
    uint32_t va, size, raw, rawSize;
};

struct PeFile {
    const Bytes* bytes = nullptr;
    uint16_t machine = 0, characteristics = 0, magic = 0;
    uint32_t directoryCount = 0;
    uint64_t directories = 0;  // file offset of the data directory table
    uint64_t optionalEnd = 0;  // file offset where the optional header ends
    std::vector<PeSection> sections;

    bool Has(uint64_t at, uint64_t n) const { return at <= bytes->size() && n <= bytes->size() - at; }
    // Throw BuildError("the PE headers are cut off") past the end.
    uint16_t U16(uint64_t at) const;
    uint32_t U32(uint64_t at) const;
    // Data directory `index`: false when the file has none there (or it is empty).
    bool Directory(int index, uint32_t* rva, uint32_t* size) const;
    // File offset of `n` bytes at virtual address `rva`, inside one section's
    // raw data; throws BuildError(outside) when they are not.
    uint64_t Map(uint32_t rva, uint32_t n, const std::string& outside) const;
};

// Throws BuildError saying why when the bytes are no PE file: no MZ
// header, no PE header, or an optional header of an unknown format.
PeFile ReadPeFile(const Bytes& file);

}  // namespace setupkit
