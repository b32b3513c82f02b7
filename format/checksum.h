// The rolling checksum of installed files and of the instance key, and the
// integrity tag that binds an extension image to its package.
#pragma once
#include <stdint.h>

// h = rotate-left(h, 1) + byte, over 32 bits; continue from a previous h.
inline uint32_t RollingChecksum(uint32_t h, const uint8_t* data, uint32_t n) {
    for (uint32_t i = 0; i < n; i++) h = ((h << 1) | (h >> 31)) + data[i];
    return h;
}

// Tag stored in front of an extension image: depends on the image length
// and the package's ten identity bytes, so an image copied into another
// package, or cut short, is refused.
uint32_t ExtensionTag(uint32_t imageLength, const uint8_t identity[10]);
