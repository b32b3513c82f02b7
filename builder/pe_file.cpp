/*
 * Turns the raw bytes of a PE image into checked values and file offsets that other code can read
 * from. ReadPeFile walks the MZ header, PE header, optional header and section table once and
 * fills a PeFile; Directory and Map then work from those fields, so they need a PeFile that it
 * returned. The PeFile keeps only a pointer to the caller's bytes, which must outlive it.
 */
#include "builder/pe_file.h"

#include "format/bytes.h"

namespace setupkit {

namespace {
[[noreturn]] void CutOff() { throw BuildError("the PE headers are cut off"); }
}  // namespace

uint16_t PeFile::U16(uint64_t at) const {
    if (!Has(at, 2)) CutOff();
    return GetU16(&(*bytes)[at]);
}

uint32_t PeFile::U32(uint64_t at) const {
    if (!Has(at, 4)) CutOff();
    return GetU32(&(*bytes)[at]);
}

bool PeFile::Directory(int index, uint32_t* rva, uint32_t* size) const {
    uint64_t at = directories + 8ull * index;
    // directoryCount comes from the file and may claim more 8-byte slots than the optional header
    // has room for, so the slot must also end inside that header.
    if ((uint32_t)index >= directoryCount || at + 8 > optionalEnd) return false;
    *rva = U32(at);
    *size = U32(at + 4);
    return *rva != 0 && *size != 0;
}

uint64_t PeFile::Map(uint32_t rva, uint32_t n, const std::string& outside) const {
    for (const PeSection& s : sections) {
        // The larger size decides which section owns rva, but only rawSize bytes exist in the
        // file. With va 0x1000, raw 0x400 and rawSize 0x200, a short read at rva 0x1010 maps to
        // 0x410, while 0x1300 throws.
        uint32_t span = s.size > s.rawSize ? s.size : s.rawSize;
        if (rva < s.va || rva - s.va >= span) continue;
        uint64_t off = rva - s.va;
        if (off > s.rawSize || n > s.rawSize - off || !Has((uint64_t)s.raw + off, n)) throw BuildError(outside);
        return s.raw + off;
    }
    throw BuildError(outside);
}

PeFile ReadPeFile(const Bytes& file) {
    PeFile pe;
    pe.bytes = &file;
    if (file.size() < 64 || file[0] != 'M' || file[1] != 'Z')
        throw BuildError("it is not a Windows program or DLL (no MZ header)");
    uint32_t at = pe.U32(0x3C);
    if (!pe.Has(at, 24) || GetU32(&file[at]) != 0x00004550)
        throw BuildError("it is not a Windows program or DLL (no PE header)");
    pe.machine = pe.U16(at + 4);
    uint16_t sectionCount = pe.U16(at + 6), optionalSize = pe.U16(at + 20);
    pe.characteristics = pe.U16(at + 22);
    uint64_t opt = at + 24;
    pe.optionalEnd = opt + optionalSize;
    pe.magic = pe.U16(opt);
    uint64_t countAt = pe.magic == PE_OPTIONAL_PE32 ? opt + 92 : pe.magic == PE_OPTIONAL_PE32_PLUS ? opt + 108 : 0;
    if (!countAt) throw BuildError("its PE optional header has an unknown format");
    pe.directoryCount = pe.U32(countAt);
    pe.directories = countAt + 4;
    for (uint32_t i = 0; i < sectionCount; i++) {
        uint64_t s = pe.optionalEnd + 40ull * i;
        pe.sections.push_back({pe.U32(s + 12), pe.U32(s + 8), pe.U32(s + 20), pe.U32(s + 16)});
    }
    return pe;
}

}  // namespace setupkit
