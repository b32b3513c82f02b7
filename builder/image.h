// Pictures for the wizard: PNG and BMP files read into plain RGBA pixels,
// and pixels written back as the packed DIBs and .bmp files the runtime
// draws. The decoders stand on zlib alone, so the Windows build of the
// builder reads the same files as the native one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "builder/package.h"

namespace setupkit {

struct Image {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;   // top row first, 4 bytes a pixel

    Image() = default;
    Image(int32_t w, int32_t h) : width(w), height(h), rgba((size_t)w * h * 4, 0) {}
    uint8_t* At(int32_t x, int32_t y) { return &rgba[((size_t)y * width + x) * 4]; }
    const uint8_t* At(int32_t x, int32_t y) const { return &rgba[((size_t)y * width + x) * 4]; }
};

// Largest picture accepted, in pixels a side; bigger ones are refused
// before anything is allocated.
const int32_t kMaxImageSide = 8192;

// BuildError saying what is wrong with the file's contents.
Image DecodePng(const Bytes& file);
Image DecodeBmp(const Bytes& file);
// PNG or BMP, told apart by their first bytes.
Image DecodeImage(const Bytes& file);

// A packed DIB (BITMAPINFOHEADER, colour table, bottom-up rows) of the
// smallest depth that keeps every colour: 1, 4 or 8 bits with a full
// colour table, else 24 bits. Transparent pixels are blended onto `matte`
// (a COLORREF), since the runtime draws DIBs without an alpha channel.
Bytes EncodeDib(const Image& image, uint32_t matte);

// A whole .bmp file: the 14-byte file header in front of a packed DIB.
Bytes BmpFile(const Bytes& dib);

}  // namespace setupkit
