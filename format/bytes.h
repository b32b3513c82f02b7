// Little-endian integer access. Readers that take a block length refuse
// positions that leave the block; the raw forms are for positions already
// checked.
#pragma once
#include <stdint.h>

inline uint16_t GetU16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
inline uint32_t GetU32(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
inline void PutU16(uint8_t* p, uint16_t v) { p[0] = (uint8_t)v; p[1] = (uint8_t)(v >> 8); }
inline void PutU32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v; p[1] = (uint8_t)(v >> 8); p[2] = (uint8_t)(v >> 16); p[3] = (uint8_t)(v >> 24);
}

// True when [offset, offset + width) lies inside a block of `size` bytes.
inline bool InBlock(uint32_t size, uint32_t offset, uint32_t width) {
    return offset <= size && width <= size - offset;
}

// A block body and its length. Every read from the package goes through one.
struct ByteView {
    const uint8_t* data;
    uint32_t size;
};

inline bool ViewU16(ByteView v, uint32_t offset, uint16_t* out) {
    if (!InBlock(v.size, offset, 2)) return false;
    *out = GetU16(v.data + offset);
    return true;
}
inline bool ViewU32(ByteView v, uint32_t offset, uint32_t* out) {
    if (!InBlock(v.size, offset, 4)) return false;
    *out = GetU32(v.data + offset);
    return true;
}

// Length of the NUL-terminated string at `offset`, or -1 when the offset
// is outside the block or the string runs past its end.
inline int32_t ViewStringLength(ByteView v, uint32_t offset) {
    if (offset >= v.size) return -1;
    for (uint32_t i = offset; i < v.size; i++)
        if (v.data[i] == 0) return (int32_t)(i - offset);
    return -1;
}
