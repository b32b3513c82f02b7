// Pictures: the builder's PNG reader agrees with libpng on every kind of
// PNG, BMP files of every depth read back as drawn, and pixels become DIBs
// of the smallest depth the runtime's checks accept.
#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <random>
#include <zlib.h>

#include "builder/image.h"
#include "format/views.h"
#include "tests/host/support.h"

using namespace setupkit;

namespace {

struct PngKind {
    int colourType, depth;
    bool interlace, transparency;
};

void WriteToBytes(png_structp png, png_bytep data, png_size_t n) {
    auto* out = (Bytes*)png_get_io_ptr(png);
    out->insert(out->end(), data, data + n);
}

// A PNG of random samples in the given form, written by libpng with every
// row filter allowed.
Bytes WritePng(const PngKind& k, uint32_t w, uint32_t h, unsigned seed) {
    std::mt19937 rng(seed);
    int channels = k.colourType == 0 || k.colourType == 3 ? 1 : k.colourType == 2 ? 3 : k.colourType == 4 ? 2 : 4;
    size_t rowBytes = ((size_t)w * channels * k.depth + 7) / 8;
    std::vector<Bytes> rows(h, Bytes(rowBytes));
    int paletteSize = k.colourType == 3 ? (1 << k.depth) - (k.depth > 1 ? 1 : 0) : 0;
    for (auto& r : rows)
        for (auto& b : r) b = (uint8_t)rng();
    if (k.colourType == 3 && k.depth == 8)
        for (auto& r : rows)
            for (auto& b : r) b = (uint8_t)(b % paletteSize);
    if (k.colourType == 3 && k.depth > 1 && k.depth < 8)  // keep indices below the palette's size
        for (auto& r : rows)
            for (auto& b : r)
                for (int s = 0; s < 8; s += k.depth)
                    if (((b >> s) & ((1 << k.depth) - 1)) == (1 << k.depth) - 1) b &= (uint8_t)~(1 << s);
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng could not write the fixture";
        return {};
    }
    png_set_write_fn(png, &out, WriteToBytes, nullptr);
    png_set_filter(png, 0, PNG_ALL_FILTERS);
    png_set_IHDR(png, info, w, h, k.depth, k.colourType, k.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette(paletteSize);
    std::vector<png_byte> alphas(paletteSize);
    if (paletteSize) {
        for (auto& c : palette) c = {(png_byte)rng(), (png_byte)rng(), (png_byte)rng()};
        for (auto& a : alphas) a = (png_byte)rng();
        png_set_PLTE(png, info, palette.data(), paletteSize);
    }
    png_color_16 key = {};
    if (k.transparency) {
        // A key colour taken from the image, so some pixels are transparent.
        const Bytes& r = rows[0];
        auto sample = [&](int i) -> png_uint_16 {
            return k.depth == 16 ? (png_uint_16)(r[2 * i] << 8 | r[2 * i + 1])
                                 : (png_uint_16)(k.depth == 8 ? r[i] : r[0] >> (8 - k.depth));
        };
        key.gray = sample(0), key.red = sample(0), key.green = sample(1), key.blue = sample(2);
        if (paletteSize) png_set_tRNS(png, info, alphas.data(), paletteSize / 2, nullptr);
        else png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    std::vector<png_bytep> pointers;
    for (auto& r : rows) pointers.push_back(r.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

struct Reading {
    const Bytes* data;
    size_t at;
};
void ReadFromBytes(png_structp png, png_bytep out, png_size_t n) {
    auto* r = (Reading*)png_get_io_ptr(png);
    if (r->at + n > r->data->size()) png_error(png, "read past the end");
    memcpy(out, r->data->data() + r->at, n);
    r->at += n;
}

// libpng's own reading: 8-bit RGBA with the high byte of 16-bit samples.
bool LibpngRgba(const Bytes& file, uint32_t* w, uint32_t* h, Bytes* rgba) {
    Reading r{&file, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &r, ReadFromBytes);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    *w = png_get_image_width(png, info);
    *h = png_get_image_height(png, info);
    rgba->assign((size_t)*w * *h * 4, 0);
    for (uint32_t y = 0; y < *h; y++) rows.push_back(rgba->data() + (size_t)y * *w * 4);
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Sets the chunk's checksum again after a test changed its contents.
void FixCrc(Bytes& png, size_t chunk) {
    uint32_t len = (uint32_t)png[chunk] << 24 | png[chunk + 1] << 16 | png[chunk + 2] << 8 | png[chunk + 3];
    uint32_t crc = (uint32_t)crc32(0, &png[chunk + 4], len + 4);
    for (int i = 0; i < 4; i++) png[chunk + 8 + len + i] = (uint8_t)(crc >> (24 - 8 * i));
}

size_t FindChunk(const Bytes& png, const char* type) {
    for (size_t at = 8; at + 8 <= png.size();) {
        if (memcmp(&png[at + 4], type, 4) == 0) return at;
        at += 12 + ((uint32_t)png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]);
    }
    return 0;
}

std::string Why(const Bytes& file) {
    try {
        DecodeImage(file);
    } catch (const BuildError& e) {
        return e.what();
    }
    return "";
}

Image Pattern(int32_t w, int32_t h, int colours) {
    Image img(w, h);
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) {
            int c = (y * w + x) % colours;  // all of them, each a colour of its own
            uint8_t* p = img.At(x, y);
            p[0] = (uint8_t)(c * 37), p[1] = (uint8_t)(c * 11 + 5), p[2] = (uint8_t)(255 - c / 2), p[3] = 255;
        }
    return img;
}

}  // namespace

TEST(Png, EveryKindReadsAsLibpngReadsIt) {
    const std::pair<int, std::vector<int>> forms[] = {{0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}},
                                                      {4, {8, 16}}, {6, {8, 16}}};
    unsigned seed = 1;
    for (const auto& [type, depths] : forms)
        for (int depth : depths)
            for (bool interlace : {false, true})
                for (bool transparency : {false, true}) {
                    if (transparency && (type == 4 || type == 6)) continue;  // those carry alpha already
                    for (auto [w, h] : {std::pair<uint32_t, uint32_t>{13, 7}, {1, 1}, {40, 3}}) {
                        PngKind k{type, depth, interlace, transparency};
                        Bytes file = WritePng(k, w, h, seed++);
                        std::string what = "type " + std::to_string(type) + " depth " + std::to_string(depth) +
                                           (interlace ? " interlaced" : "") + (transparency ? " tRNS" : "") + " " +
                                           std::to_string(w) + "x" + std::to_string(h);
                        uint32_t ow, oh;
                        Bytes expected;
                        ASSERT_TRUE(LibpngRgba(file, &ow, &oh, &expected)) << what;
                        Image img = DecodeImage(file);
                        EXPECT_EQ(img.width, (int32_t)ow) << what;
                        EXPECT_EQ(img.height, (int32_t)oh) << what;
                        EXPECT_EQ(img.rgba, expected) << what;
                    }
                }
}

TEST(Png, DamagedFilesAreRefusedWithTheirReason) {
    Bytes good = WritePng({2, 8, false, false}, 20, 10, 7);
    size_t idat = FindChunk(good, "IDAT"), ihdr = FindChunk(good, "IHDR");
    ASSERT_NE(idat, 0u);
    struct Case {
        const char* what;
        void (*spoil)(Bytes&, size_t idat, size_t ihdr);
        const char* reason;
    };
    const Case cases[] = {
        {"cut inside the image data", [](Bytes& b, size_t i, size_t) { b.resize(i + 20); }, "past the end"},
        {"cut before IEND", [](Bytes& b, size_t, size_t) { b.resize(b.size() - 12); }, "no IEND"},
        {"flipped byte", [](Bytes& b, size_t i, size_t) { b[i + 12] ^= 1; }, "checksum"},
        {"damaged deflate stream", [](Bytes& b, size_t i, size_t) { b[i + 8] = 0xFF, b[i + 9] = 0xFF; FixCrc(b, i); },
         "zlib"},
        {"width zero", [](Bytes& b, size_t, size_t h) { memset(&b[h + 8], 0, 4); FixCrc(b, h); }, "no pixels"},
        {"too wide to allocate", [](Bytes& b, size_t, size_t h) { b[h + 8] = 0x10; FixCrc(b, h); }, "at most 8192"},
        {"taller than its data", [](Bytes& b, size_t, size_t h) { b[h + 15] = 11; FixCrc(b, h); }, "ends early"},
        {"shorter than its data", [](Bytes& b, size_t, size_t h) { b[h + 15] = 9; FixCrc(b, h); }, "more rows"},
        {"16-bit palette", [](Bytes& b, size_t, size_t h) { b[h + 16] = 16, b[h + 17] = 3; FixCrc(b, h); },
         "does not exist"},
        {"interlace method 2", [](Bytes& b, size_t, size_t h) { b[h + 20] = 2; FixCrc(b, h); }, "interlace"},
        {"unknown filter type", [](Bytes& b, size_t i, size_t) {
             // New image data: ten rows of 20 RGB pixels, the first with filter 9.
             Bytes row(10 * 61, 0);
             row[0] = 9;
             uLongf n = compressBound((uLong)row.size());
             Bytes z(n);
             compress(z.data(), &n, row.data(), (uLong)row.size());
             z.resize(n);
             Bytes chunk = {(uint8_t)(n >> 24), (uint8_t)(n >> 16), (uint8_t)(n >> 8), (uint8_t)n, 'I', 'D', 'A', 'T'};
             chunk.insert(chunk.end(), z.begin(), z.end());
             chunk.insert(chunk.end(), 4, 0);
             uint32_t oldLen = (uint32_t)b[i] << 24 | b[i + 1] << 16 | b[i + 2] << 8 | b[i + 3];
             b.erase(b.begin() + i, b.begin() + i + 12 + oldLen);
             b.insert(b.begin() + i, chunk.begin(), chunk.end());
             FixCrc(b, i);
         }, "unknown filter"},
        {"no signature", [](Bytes& b, size_t, size_t) { b[1] = 'Q'; }, "neither a PNG nor a BMP"},
    };
    for (const Case& c : cases) {
        Bytes b = good;
        c.spoil(b, idat, ihdr);
        std::string why = Why(b);
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
    }
    EXPECT_EQ(Why(good), "");
}

TEST(Png, PaletteIndexBeyondThePaletteIsRefused) {
    Bytes file = WritePng({3, 8, false, false}, 4, 4, 3);
    size_t plte = FindChunk(file, "PLTE");
    ASSERT_NE(plte, 0u);
    // Shrink the palette to one colour: the pixels' indices then lead nowhere.
    uint32_t len = (uint32_t)file[plte + 2] << 8 | file[plte + 3];
    file.erase(file.begin() + plte + 8 + 3, file.begin() + plte + 8 + len);
    file[plte + 2] = 0, file[plte + 3] = 3;
    FixCrc(file, plte);
    EXPECT_NE(Why(file).find("palette colour"), std::string::npos) << Why(file);
}

namespace {

// A .bmp file of `img` written the plain way, at one depth and header form.
struct BmpForm {
    int bits;
    bool topDown, coreHeader, bitfields565;
};

Bytes WriteBmp(const Image& img, const BmpForm& f) {
    std::vector<uint32_t> palette;  // 0xRRGGBB
    auto rgb = [&](int32_t x, int32_t y) {
        const uint8_t* p = img.At(x, y);
        return (uint32_t)p[0] << 16 | p[1] << 8 | p[2];
    };
    if (f.bits <= 8)
        for (int32_t y = 0; y < img.height; y++)
            for (int32_t x = 0; x < img.width; x++)
                if (std::find(palette.begin(), palette.end(), rgb(x, y)) == palette.end()) palette.push_back(rgb(x, y));
    size_t header = f.coreHeader ? 12 : 40, entry = f.coreHeader ? 3 : 4;
    size_t masks = f.bitfields565 ? 12 : 0;
    size_t table = f.bits <= 8 ? ((size_t)1 << f.bits) * entry : 0;
    size_t stride = (((size_t)img.width * f.bits + 31) / 32) * 4;
    size_t bitsAt = 14 + header + masks + table;
    Bytes b(bitsAt + stride * img.height, 0);
    b[0] = 'B', b[1] = 'M';
    PutU32(&b[10], (uint32_t)bitsAt);
    PutU32(&b[14], (uint32_t)header);
    if (f.coreHeader) {
        PutU16(&b[18], (uint16_t)img.width);
        PutU16(&b[20], (uint16_t)img.height);
        PutU16(&b[22], 1);
        PutU16(&b[24], (uint16_t)f.bits);
    } else {
        PutU32(&b[18], (uint32_t)img.width);
        PutU32(&b[22], (uint32_t)(f.topDown ? -img.height : img.height));
        PutU16(&b[26], 1);
        PutU16(&b[28], (uint16_t)f.bits);
        PutU32(&b[30], f.bitfields565 ? 3 : 0);
        if (f.bitfields565) PutU32(&b[54], 0xF800), PutU32(&b[58], 0x07E0), PutU32(&b[62], 0x001F);
    }
    for (size_t i = 0; i < palette.size(); i++) {
        uint8_t* e = &b[14 + header + masks + i * entry];
        e[0] = (uint8_t)palette[i], e[1] = (uint8_t)(palette[i] >> 8), e[2] = (uint8_t)(palette[i] >> 16);
    }
    for (int32_t y = 0; y < img.height; y++) {
        uint8_t* row = &b[bitsAt + (size_t)(f.topDown ? y : img.height - 1 - y) * stride];
        for (int32_t x = 0; x < img.width; x++) {
            uint32_t c = rgb(x, y);
            if (f.bits <= 8) {
                size_t i = std::find(palette.begin(), palette.end(), c) - palette.begin();
                row[x * f.bits / 8] |= (uint8_t)(i << (8 - f.bits - x * f.bits % 8));
            } else if (f.bits == 16) {
                uint32_t v = f.bitfields565 ? ((c >> 19) << 11 | ((c >> 10) & 0x3F) << 5 | ((c >> 3) & 0x1F))
                                            : ((c >> 19) << 10 | ((c >> 11) & 0x1F) << 5 | ((c >> 3) & 0x1F));
                PutU16(row + 2 * x, (uint16_t)v);
            } else {
                row[x * (f.bits / 8)] = (uint8_t)c, row[x * (f.bits / 8) + 1] = (uint8_t)(c >> 8);
                row[x * (f.bits / 8) + 2] = (uint8_t)(c >> 16);
            }
        }
    }
    return b;
}

// What 16-bit pixels keep of a colour: 5 (or 6) bits a channel, scaled back.
Image Quantised(Image img, bool g6) {
    for (size_t i = 0; i < img.rgba.size(); i += 4)
        for (int c = 0; c < 3; c++) {
            int bits = g6 && c == 1 ? 6 : 5, max = (1 << bits) - 1;
            img.rgba[i + c] = (uint8_t)((img.rgba[i + c] >> (8 - bits)) * 255 / max);
        }
    return img;
}

}  // namespace

TEST(Bmp, EveryDepthAndHeaderReadsBackAsWritten) {
    const BmpForm forms[] = {{1, false, false, false}, {4, false, false, false}, {8, false, false, false},
                             {8, true, false, false},  {8, false, true, false},  {24, false, false, false},
                             {24, true, false, false}, {24, false, true, false}, {32, false, false, false},
                             {16, false, false, false}, {16, false, false, true}};
    for (const BmpForm& f : forms) {
        Image img = Pattern(11, 5, f.bits <= 8 ? 1 << f.bits : 200);
        if (f.bits == 16) img = Quantised(img, f.bitfields565);
        Image back = DecodeImage(WriteBmp(img, f));
        EXPECT_EQ(back.width, 11);
        EXPECT_EQ(back.height, 5);
        EXPECT_EQ(back.rgba, img.rgba) << f.bits << " bits" << (f.topDown ? " top-down" : "")
                                       << (f.coreHeader ? " core header" : "") << (f.bitfields565 ? " 565" : "");
    }
}

TEST(Bmp, DamagedFilesAreRefusedWithTheirReason) {
    Bytes good = WriteBmp(Pattern(6, 4, 16), {4, false, false, false});
    struct Case {
        const char* what;
        void (*spoil)(Bytes&);
        const char* reason;
    };
    const Case cases[] = {
        {"cut in the pixels", [](Bytes& b) { b.resize(b.size() - 1); }, "last row"},
        {"cut in the palette", [](Bytes& b) { b.resize(60); }, "palette"},
        {"run-length compressed", [](Bytes& b) { PutU32(&b[30], 2); }, "run-length"},
        {"depth 7", [](Bytes& b) { PutU16(&b[28], 7); }, "not a BMP depth"},
        {"header of 20 bytes", [](Bytes& b) { PutU32(&b[14], 20); }, "unknown header"},
        {"no width", [](Bytes& b) { PutU32(&b[18], 0); }, "no pixels"},
        {"index beyond the colours it lists", [](Bytes& b) { PutU32(&b[46], 2); }, "palette colour"},
        {"pixel data offset past the end", [](Bytes& b) { PutU32(&b[10], 0xFFFFFF00u); }, "last row"},
    };
    for (const Case& c : cases) {
        Bytes b = good;
        c.spoil(b);
        std::string why = Why(b);
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
    }
}

TEST(Dib, SmallestDepthThatKeepsEveryColour) {
    const std::pair<int, int> cases[] = {{1, 1}, {2, 1}, {3, 4}, {16, 4}, {17, 8}, {256, 8}, {257, 24}};
    for (auto [colours, bits] : cases) {
        Image img = Pattern(23, 17, colours);
        Bytes dib = EncodeDib(img, 0);
        uint32_t bitsOffset;
        ASSERT_TRUE(CheckDib(dib.data(), (uint32_t)dib.size(), &bitsOffset)) << colours;
        EXPECT_EQ(GetU16(&dib[14]), bits) << colours;
        EXPECT_GT((int32_t)GetU32(&dib[8]), 0) << "bottom-up";
        EXPECT_EQ(bitsOffset, 40u + (bits <= 8 ? 4u << bits : 0u));
        // The same pixels come back through a .bmp file.
        EXPECT_EQ(DecodeImage(BmpFile(dib)).rgba, img.rgba) << colours;
    }
}

TEST(Dib, TransparencyTakesTheMatte) {
    Image img(2, 1);
    const uint8_t half[4] = {255, 0, 0, 128}, clear[4] = {1, 2, 3, 0};
    memcpy(img.At(0, 0), half, 4);
    memcpy(img.At(1, 0), clear, 4);
    Image back = DecodeImage(BmpFile(EncodeDib(img, 0x00FF8000)));  // COLORREF: blue 0xFF, green 0x80
    const uint8_t* a = back.At(0, 0);
    const uint8_t* b = back.At(1, 0);
    EXPECT_EQ((std::vector<int>{a[0], a[1], a[2], a[3]}), (std::vector<int>{128, 64, 127, 255}));
    EXPECT_EQ((std::vector<int>{b[0], b[1], b[2]}), (std::vector<int>{0, 128, 255}));
}
