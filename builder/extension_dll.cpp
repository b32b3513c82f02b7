/*
 * Checks that a DLL is a 32-bit x86 image and collects which hook ordinals its export table fills.
 * The header checks come first, so a wrong kind of file gets its own message before the exports
 * are read.
 */
#include "builder/extension_dll.h"

#include <cstdio>

#include "builder/pe_file.h"

namespace setupkit {

namespace {
const int kFirstHook = 1, kLastHook = 9;
const uint32_t kMostExports = 65536;  // ordinals are 16-bit
}  // namespace

std::vector<int> CheckExtensionDll(const Bytes& dll) {
    PeFile pe = ReadPeFile(dll);
    if (pe.magic != PE_OPTIONAL_PE32) throw BuildError("it is a 64-bit image (PE32+); the setup loads 32-bit DLLs only");
    if (pe.machine != PE_MACHINE_I386) {
        char machine[8];
        snprintf(machine, sizeof machine, "%04X", pe.machine);
        throw BuildError(std::string("it is built for machine 0x") + machine + ", not for 32-bit x86 (0x014C)");
    }
    if (!(pe.characteristics & PE_FILE_DLL)) throw BuildError("it is a program, not a DLL (IMAGE_FILE_DLL is not set)");
    const std::string none = "it exports none of the ordinals 1 to 9 the setup calls (a .def file assigns them)";
    uint32_t rva, size;
    if (!pe.Directory(PE_DIRECTORY_EXPORT, &rva, &size)) throw BuildError(none);
    const std::string damaged = "its export table lies outside its sections' data";
    // Offsets into the 40-byte export directory: 16 is the ordinal base, 20 the number of
    // addresses, 28 the address array.
    uint64_t table = pe.Map(rva, 40, damaged);
    uint32_t base = pe.U32(table + 16), count = pe.U32(table + 20);
    if (count == 0) throw BuildError(none);
    // The cap also keeps 4 * count below from overflowing 32 bits.
    if (count > kMostExports) throw BuildError(damaged);
    uint64_t addresses = pe.Map(pe.U32(table + 28), 4 * count, damaged);
    std::vector<int> hooks;
    for (uint32_t i = 0; i < count; i++) {
        // Base 5 with 3 addresses covers ordinals 5 to 7. The 64-bit sum keeps a huge base from
        // wrapping round to a hook number.
        uint64_t ordinal = (uint64_t)base + i;
        // A zero address is a gap in the ordinals, not an export.
        if (ordinal >= kFirstHook && ordinal <= kLastHook && pe.U32(addresses + 4ull * i) != 0)
            hooks.push_back((int)ordinal);
    }
    if (hooks.empty()) throw BuildError(none);
    return hooks;
}

}  // namespace setupkit
