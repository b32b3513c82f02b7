// The signature search of the package container, shared so that the
// runtime and the tools agree on where a package may start.
#pragma once
#include "format/bytes.h"
#include "format/layout.h"

// Offset of the first package signature the runtime accepts: starting at
// PACKAGE_FIRST_SIGNATURE or later and ending before PACKAGE_SEARCH_END.
// `window` holds `length` bytes of the file from offset `windowStart` on.
// Returns 0 when there is none. The signature is compared as two numbers,
// so that a program using this does not carry the signature's bytes.
inline uint32_t FindPackageSignature(const uint8_t* window, uint32_t length, uint32_t windowStart) {
    if (windowStart >= PACKAGE_SEARCH_END) return 0;
    uint32_t first = windowStart < PACKAGE_FIRST_SIGNATURE ? PACKAGE_FIRST_SIGNATURE - windowStart : 0;
    uint32_t limit = PACKAGE_SEARCH_END - windowStart;  // the signature must end at or before this
    if (length < limit) limit = length;
    for (uint32_t i = first; limit >= 6 && i <= limit - 6; i++)
        if (GetU16(window + i) == 0x7777 && GetU32(window + i + 2) == 0x48295467u) return windowStart + i;
    return 0;
}
