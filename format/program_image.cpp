/*
 * Finds where a PE file's own data ends, from a buffer holding the file's first bytes.
 * ProgramImageEnd checks the DOS and PE headers, then hands the file range of each section and of
 * the signature to Reach, which keeps the furthest end. The headers must lie in the buffer, but
 * the ranges they name may run far beyond it.
 */
#include "format/program_image.h"
#include "format/bytes.h"

namespace {

enum : uint32_t {
    DOS_PE_OFFSET = 0x3C,
    PE_SIGNATURE = 0x00004550,          // "PE\0\0"
    PE_SECTION_COUNT = 6,               // from the signature
    PE_OPTIONAL_SIZE = 20,
    PE_OPTIONAL = 24,
    OPT_MAGIC_PE32 = 0x10B,
    OPT_DIRECTORY_COUNT = 92,
    OPT_DIRECTORIES = 96,
    DIRECTORY_SECURITY = 4,             // its address is a file offset
    SECTION_SIZE = 40,
    SECTION_RAW_SIZE = 16,
    SECTION_RAW_OFFSET = 20,
};

// Grows end to offset + size; false when that passes 4 GiB.
bool Reach(uint32_t* end, uint32_t offset, uint32_t size) {
    // An empty range counts for nothing, whatever its offset says.
    if (size == 0) return true;
    if (offset > 0xFFFFFFFFu - size) return false;
    if (offset + size > *end) *end = offset + size;
    return true;
}

}  // namespace

uint32_t ProgramImageEnd(const uint8_t* head, uint32_t n) {
    if (n < DOS_PE_OFFSET + 4 || head[0] != 'M' || head[1] != 'Z') return 0;
    uint32_t pe = GetU32(head + DOS_PE_OFFSET);
    // pe is compared with n first, so that n - pe cannot wrap.
    if (pe > n || n - pe < PE_OPTIONAL || GetU32(head + pe) != PE_SIGNATURE) return 0;
    uint32_t sections = GetU16(head + pe + PE_SECTION_COUNT), optionalSize = GetU16(head + pe + PE_OPTIONAL_SIZE);
    uint32_t optional = pe + PE_OPTIONAL, table = optional + optionalSize;
    if (table > n || (n - table) / SECTION_SIZE < sections) return 0;
    uint32_t end = 0;
    for (uint32_t i = 0; i < sections; i++) {
        const uint8_t* s = head + table + i * SECTION_SIZE;
        if (!Reach(&end, GetU32(s + SECTION_RAW_OFFSET), GetU32(s + SECTION_RAW_SIZE))) return 0;
    }
    // 96 + 4 * 8 = 128, so the optional header needs 136 bytes to hold this entry's offset and
    // size.
    const uint32_t security = OPT_DIRECTORIES + DIRECTORY_SECURITY * 8;
    if (optionalSize >= security + 8 && GetU16(head + optional) == OPT_MAGIC_PE32 &&
        GetU32(head + optional + OPT_DIRECTORY_COUNT) > DIRECTORY_SECURITY &&
        !Reach(&end, GetU32(head + optional + security), GetU32(head + optional + security + 4)))
        return 0;
    return end;
}
