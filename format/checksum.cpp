#include "format/checksum.h"

uint32_t ExtensionTag(uint32_t imageLength, const uint8_t identity[10]) {
    // FNV-1a over the identity bytes and the little-endian length.
    uint32_t h = 0x811C9DC5u;
    for (int i = 0; i < 10; i++) h = (h ^ identity[i]) * 0x01000193u;
    for (int i = 0; i < 4; i++) h = (h ^ (uint8_t)(imageLength >> (8 * i))) * 0x01000193u;
    return h ^ 0x5E7A9B1Du;
}
