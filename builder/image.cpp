/*
 * Turns PNG and BMP bytes into top-down RGBA pixels and turns such pixels back into a packed DIB
 * or a whole .bmp file. A PNG is read in two stages: its chunks are first checked and collected,
 * then the joined data is inflated, unfiltered in place pass by pass and widened to 8-bit RGBA. A
 * BMP needs no unpacking, so its headers only settle where the rows, palette and masks lie. Sizes
 * taken from a file are tested before memory is allocated or read by them, and bad input ends in a
 * BuildError, not in a partly filled image.
 */
#include "builder/image.h"

#include <cstring>
#include <map>

#include <zlib.h>

#include "format/bytes.h"
#include "format/views.h"

namespace setupkit {

namespace {

// Big-endian, the byte order of PNG. The casts come before the shifts so that a first byte of 0x80
// or more does not reach the sign bit of an int.
uint32_t GetBE32(const uint8_t* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

// Takes 64-bit sizes so that a PNG's unsigned width and a BMP's negated height both arrive
// unchanged. Once it has passed, narrowing the sizes to int32_t loses nothing.
void CheckSize(int64_t w, int64_t h, const char* what) {
    if (w <= 0 || h <= 0) throw BuildError(std::string(what) + " has no pixels (width or height 0)");
    if (w > kMaxImageSide || h > kMaxImageSide)
        throw BuildError(std::string(what) + " is " + std::to_string(w) + "x" + std::to_string(h) +
                         " pixels; at most " + std::to_string(kMaxImageSide) + " a side");
}

// ---- PNG ---------------------------------------------------------------------

const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// The fields of IHDR that decoding needs. The channels are not stored in the file: they follow
// from the colour type, and a palette image has one, the index.
struct PngHeader {
    uint32_t width, height;
    int depth, colourType, interlace, channels;
};

// The Adam7 passes: first column and row, then the steps between them.
const int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// Unpacks the whole zlib stream, which must yield exactly the expected number of bytes. With 100
// expected the buffer holds 101, so a produced count of 101 proves there is too much data.
Bytes Inflate(const Bytes& data, size_t expected) {
    Bytes out(expected + 1);  // one spare byte tells too much data from just enough
    z_stream z;
    memset(&z, 0, sizeof z);
    if (inflateInit(&z) != Z_OK) throw BuildError("PNG: cannot start decompressing");
    z.next_in = const_cast<uint8_t*>(data.data());
    z.avail_in = (uInt)data.size();
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    // One call is enough because the complete input and all the room it may use are there. A
    // stream that wants more room is no data error and is caught by the size checks below.
    int rc = inflate(&z, Z_FINISH);
    size_t produced = out.size() - z.avail_out;
    inflateEnd(&z);
    if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT) throw BuildError("PNG: the image data is damaged (zlib error)");
    if (produced > expected) throw BuildError("PNG: the image data holds more rows than the header says");
    // Also refuses a stream whose pixels are complete but whose end is cut off, since zlib then
    // does not report the end of the stream.
    if (rc != Z_STREAM_END || produced < expected) throw BuildError("PNG: the image data ends early");
    out.resize(expected);
    return out;
}

// Picks the neighbour (left, above, above left) nearest to a + b - c. Ties go to a, then to b, and
// that order is part of the format. For 10, 20, 10 the estimate is 20, so the result is b.
uint8_t Paeth(int a, int b, int c) {
    int p = a + b - c, pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
    return (uint8_t)(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Undoes the row filters in place; `rows` rows of `rowBytes` behind a filter byte each.
void Unfilter(uint8_t* data, uint32_t rows, size_t rowBytes, int bpp) {
    // The first row has nothing above it, and its upper neighbours count as 0. Each Adam7 pass
    // gets its own call and so starts afresh.
    uint8_t* prev = nullptr;
    for (uint32_t y = 0; y < rows; y++) {
        uint8_t* row = data + y * (rowBytes + 1);
        int type = row[0];
        uint8_t* r = row + 1;
        if (type > 4) throw BuildError("PNG: row " + std::to_string(y) + " has the unknown filter " + std::to_string(type));
        for (size_t i = 0; i < rowBytes; i++) {
            // Left, above and above left, as already restored bytes. That is why rows go from top
            // to bottom and bytes from left to right.
            int a = i >= (size_t)bpp ? r[i - bpp] : 0, b = prev ? prev[i] : 0, c = prev && i >= (size_t)bpp ? prev[i - bpp] : 0;
            switch (type) {
            case 1: r[i] = (uint8_t)(r[i] + a); break;
            case 2: r[i] = (uint8_t)(r[i] + b); break;
            // The sum is formed as an int and does not wrap at 256: 200 and 100 give 150.
            case 3: r[i] = (uint8_t)(r[i] + (a + b) / 2); break;
            case 4: r[i] = (uint8_t)(r[i] + Paeth(a, b, c)); break;
            }
        }
        prev = r;
    }
}

// Sample number i of a row at the image's depth.
uint32_t Sample(const uint8_t* row, size_t i, int depth) {
    if (depth == 8) return row[i];
    if (depth == 16) return (uint32_t)row[2 * i] << 8 | row[2 * i + 1];
    size_t bit = i * depth;
    // Small samples are packed from the high bits down. At depth 2, sample 5 starts at bit 10,
    // which is byte 1 shifted right by 4.
    return (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
}

}  // namespace

Image DecodePng(const Bytes& f) {
    if (f.size() < 8 || memcmp(f.data(), kPngSignature, 8) != 0) throw BuildError("not a PNG file (no PNG signature)");
    PngHeader h{};
    bool haveHeader = false, ended = false;
    std::vector<uint8_t> palette;    // RGBA entries
    // Stays -1 without a tRNS chunk. Samples are never negative, so no pixel then matches.
    int64_t transparentKey[3] = {-1, -1, -1};
    Bytes idat;
    for (size_t pos = 8; !ended;) {
        // A chunk takes 12 bytes besides its data: length, type and checksum. The position never
        // passes the end of the file, so the subtraction cannot wrap.
        if (f.size() - pos < 12) throw BuildError("PNG: the file ends inside a chunk (no IEND chunk)");
        uint32_t len = GetBE32(&f[pos]);
        // Compared with what is left instead of added to the position, so that a huge length
        // cannot overflow the sum.
        if (len > f.size() - pos - 12) throw BuildError("PNG: a chunk runs past the end of the file");
        const uint8_t* type = &f[pos + 4];
        const uint8_t* d = type + 4;
        std::string name((const char*)type, 4);
        // The checksum covers the four type bytes and the data, but not the length.
        if (crc32(crc32(0, nullptr, 0), type, len + 4) != GetBE32(d + len))
            throw BuildError("PNG: chunk " + name + " is damaged (checksum mismatch)");
        pos += 12 + len;
        if (!haveHeader && name != "IHDR") throw BuildError("PNG: the IHDR chunk does not come first");
        if (name == "IHDR") {
            if (haveHeader || len != 13) throw BuildError("PNG: bad IHDR chunk");
            h.width = GetBE32(d);
            h.height = GetBE32(d + 4);
            h.depth = d[8];
            h.colourType = d[9];
            h.interlace = d[12];
            CheckSize(h.width, h.height, "PNG image");
            // The permitted depths of each colour type are written as the character codes of a
            // string, to be searched with strchr.
            static const struct { int type, channels; const char* depths; } kTypes[] = {
                {0, 1, "\1\2\4\x8\x10"}, {2, 3, "\x8\x10"}, {3, 1, "\1\2\4\x8"}, {4, 2, "\x8\x10"}, {6, 4, "\x8\x10"}};
            h.channels = 0;
            // A depth of 0 is ruled out first, because strchr would find it as the end of the
            // string.
            for (const auto& t : kTypes)
                if (t.type == h.colourType && h.depth && strchr(t.depths, h.depth)) h.channels = t.channels;
            if (!h.channels)
                throw BuildError("PNG: colour type " + std::to_string(h.colourType) + " with " + std::to_string(h.depth) +
                                 "-bit samples does not exist");
            if (d[10] != 0 || d[11] != 0 || h.interlace > 1) throw BuildError("PNG: unknown compression, filter or interlace method");
            haveHeader = true;
        } else if (name == "PLTE") {
            if (len % 3 || len == 0 || len > 768) throw BuildError("PNG: bad palette (PLTE chunk)");
            // A further palette replaces the earlier one, along with any transparency already
            // stored in it.
            palette.clear();
            for (uint32_t i = 0; i < len; i += 3) palette.insert(palette.end(), {d[i], d[i + 1], d[i + 2], 255});
        } else if (name == "tRNS") {
            if (h.colourType == 3) {
                // A tRNS chunk ahead of the palette fails here too, since the palette is still
                // empty. Colours without an entry of their own keep alpha 255.
                if (len > palette.size() / 4) throw BuildError("PNG: more transparency entries than palette colours");
                for (uint32_t i = 0; i < len; i++) palette[4 * i + 3] = d[i];
            } else if ((h.colourType == 0 && len == 2) || (h.colourType == 2 && len == 6)) {
                // The key is kept at the image's own depth, as it is compared with raw samples.
                // Grey images use only the first value.
                for (uint32_t i = 0; i < len / 2; i++) transparentKey[i] = d[2 * i] << 8 | d[2 * i + 1];
            } else {
                throw BuildError("PNG: bad transparency (tRNS chunk)");
            }
        } else if (name == "IDAT") {
            // The data chunks form a single zlib stream that may be cut at any byte, so they are
            // joined before inflating.
            idat.insert(idat.end(), d, d + len);
        } else if (name == "IEND") {
            ended = true;
        } else if (name[0] >= 'A' && name[0] <= 'Z') {
            // A capital first letter marks a chunk a decoder must understand. Unknown chunks that
            // start with a small letter are skipped.
            throw BuildError("PNG: chunk " + name + " is needed to show the image but is not known here");
        }
    }
    if (h.colourType == 3 && palette.empty()) throw BuildError("PNG: a palette image without a palette");
    if (idat.empty()) throw BuildError("PNG: no image data (IDAT chunk)");

    // One reduced image: where its pixels start, their steps in the full picture, and its own
    // size. A plain PNG is handled as a single pass with steps of 1.
    struct Pass { uint32_t x0, y0, dx, dy, w, h; size_t rowBytes; };
    std::vector<Pass> passes;
    size_t total = 0;
    for (int p = 0; p < (h.interlace ? 7 : 1); p++) {
        static const int kWhole[4] = {0, 0, 1, 1};
        const int* a = h.interlace ? kPasses[p] : kWhole;
        Pass s{(uint32_t)a[0], (uint32_t)a[1], (uint32_t)a[2], (uint32_t)a[3], 0, 0, 0};
        // Rounded up, with 0 when the pass starts beyond the edge. For the second pass (start 4,
        // step 8) a width of 5 gives 1 column and a width of 4 gives none.
        s.w = h.width > s.x0 ? (h.width - s.x0 + s.dx - 1) / s.dx : 0;
        s.h = h.height > s.y0 ? (h.height - s.y0 + s.dy - 1) / s.dy : 0;
        s.rowBytes = ((size_t)s.w * h.channels * h.depth + 7) / 8;
        // A pass without pixels has no bytes in the stream, not even filter bytes, so it must not
        // add to the total.
        if (s.w && s.h) total += s.h * (s.rowBytes + 1);
        passes.push_back(s);
    }
    Bytes raw = Inflate(idat, total);

    Image img((int32_t)h.width, (int32_t)h.height);
    // The filters look back by whole bytes, at least one: 1 for 1-bit grey, 8 for 16-bit RGBA.
    int bpp = std::max(1, h.channels * h.depth / 8);
    uint32_t maxValue = (1u << h.depth) - 1;
    size_t at = 0;
    for (const Pass& s : passes) {
        if (!s.w || !s.h) continue;
        uint8_t* data = &raw[at];
        at += s.h * (s.rowBytes + 1);
        Unfilter(data, s.h, s.rowBytes, bpp);
        for (uint32_t y = 0; y < s.h; y++) {
            const uint8_t* row = data + y * (s.rowBytes + 1) + 1;
            for (uint32_t x = 0; x < s.w; x++) {
                uint8_t* px = img.At((int32_t)(s.x0 + x * s.dx), (int32_t)(s.y0 + y * s.dy));
                uint32_t v[4] = {0, 0, 0, 0};
                for (int c = 0; c < h.channels; c++) v[c] = Sample(row, (size_t)x * h.channels + c, h.depth);
                if (h.colourType == 3) {
                    // The palette may be shorter than the depth can address, so each index is
                    // tested.
                    if (v[0] * 4 >= palette.size())
                        throw BuildError("PNG: a pixel uses palette colour " + std::to_string(v[0]) + ", which is not there");
                    memcpy(px, &palette[v[0] * 4], 4);
                    continue;
                }
                // Keeps the high byte of 16-bit samples and stretches smaller ones over the full
                // range: 5 at depth 4 becomes 5 * 255 / 15 = 85.
                auto to8 = [&](uint32_t s8) { return (uint8_t)(h.depth == 16 ? s8 >> 8 : s8 * 255 / maxValue); };
                // Bits of the colour type. Palette images have the colour bit set as well, but
                // have left the loop body by now.
                bool colour = h.colourType & 2, alpha = h.colourType & 4;
                px[0] = to8(v[0]);
                px[1] = to8(colour ? v[1] : v[0]);
                px[2] = to8(colour ? v[2] : v[0]);
                px[3] = alpha ? to8(v[colour ? 3 : 1]) : 255;
                // Compared before narrowing, because different 16-bit samples can share the same
                // high byte.
                if (!alpha && transparentKey[0] == v[0] &&
                    (!colour || (transparentKey[1] == v[1] && transparentKey[2] == v[2])))
                    px[3] = 0;
            }
        }
    }
    return img;
}

// ---- BMP ---------------------------------------------------------------------

namespace {

// Value of `mask`'s bits in `v`, scaled to 8 bits.
uint8_t MaskedChannel(uint32_t v, uint32_t mask) {
    // An empty mask has no lowest bit, and the search below would not end.
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) shift++;
    uint32_t m = mask >> shift;
    // With mask 0x7C00 the largest value is 31, so a stored 16 becomes 16 * 255 / 31 = 131.
    return (uint8_t)(((v & mask) >> shift) * 255 / m);
}

}  // namespace

Image DecodeBmp(const Bytes& f) {
    // 18 bytes cover the 14-byte file header and the size field that opens the next one.
    if (f.size() < 18 || f[0] != 'B' || f[1] != 'M') throw BuildError("not a BMP file (it does not start with BM)");
    uint32_t bitsAt = GetU32(&f[10]), headerSize = GetU32(&f[14]);
    const uint8_t* hd = &f[14];
    if (headerSize != 12 && headerSize < 40) throw BuildError("BMP: unknown header of " + std::to_string(headerSize) + " bytes");
    if (f.size() < 14 + (size_t)headerSize) throw BuildError("BMP: the file ends inside its header");
    int64_t width, height;
    int bits;
    uint32_t compression = 0, used = 0, entrySize = 4;
    // The old 12-byte header has 16-bit sizes and palette entries of 3 bytes instead of 4.
    if (headerSize == 12) {
        width = GetU16(hd + 4);
        height = (int16_t)GetU16(hd + 6);
        bits = GetU16(hd + 10);
        entrySize = 3;
    } else {
        width = (int32_t)GetU32(hd + 4);
        height = (int32_t)GetU32(hd + 8);
        bits = GetU16(hd + 14);
        compression = GetU32(hd + 16);
        used = GetU32(hd + 32);
    }
    // A negative height means that the top row is stored first. Negating it in 64 bits holds for
    // the smallest 32-bit value too.
    bool topDown = height < 0;
    if (topDown) height = -height;
    CheckSize(width, height, "BMP image");
    if (compression == 1 || compression == 2)
        throw BuildError("BMP: run-length compressed files are not read; save the image uncompressed");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        throw BuildError("BMP: " + std::to_string(bits) + " bits a pixel is not a BMP depth");
    uint32_t masks[4] = {0, 0, 0, 0};
    if (compression == 3 && (bits == 16 || bits == 32)) {
        // Both cases come to offset 54, right behind the first 40 bytes of the header.
        size_t at = headerSize == 40 ? 54 : 14 + 40;  // behind a 40-byte header, else inside the header
        if (f.size() < at + 12) throw BuildError("BMP: the file ends inside its colour masks");
        for (int i = 0; i < 3; i++) masks[i] = GetU32(&f[at + 4 * i]);
        // Only headers of 56 bytes or more have an alpha mask. Without one the pixels become
        // opaque.
        if (headerSize >= 56) masks[3] = GetU32(hd + 52);
    } else if (compression != 0) {
        throw BuildError("BMP: compression method " + std::to_string(compression) + " is not read; save the image uncompressed");
    } else if (bits == 16) {
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else if (bits == 32) {
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    }
    std::vector<uint8_t> palette;
    if (bits <= 8) {
        // A count of 0 stands for the full palette of the depth, such as 16 colours at 4 bits.
        uint32_t colours = used ? used : 1u << bits;
        if (colours > 256) throw BuildError("BMP: more than 256 palette colours");
        size_t at = 14 + headerSize + (compression == 3 ? 12 : 0);
        if (f.size() < at + (size_t)colours * entrySize) throw BuildError("BMP: the file ends inside its palette");
        for (uint32_t i = 0; i < colours; i++) {
            const uint8_t* e = &f[at + i * entrySize];
            palette.insert(palette.end(), {e[2], e[1], e[0], 255});
        }
    }
    // Rows are padded to a multiple of 4 bytes: 10 pixels of 24 bits take 30 bytes and are stored
    // in 32.
    size_t stride = (((size_t)width * bits + 31) / 32) * 4;
    // Dividing the bytes left by the stride avoids a product that could overflow. The stride is at
    // least 4, as the width is at least 1.
    if (bitsAt > f.size() || (f.size() - bitsAt) / stride < (size_t)height)
        throw BuildError("BMP: the file ends before its last row of pixels");
    Image img((int32_t)width, (int32_t)height);
    for (int64_t y = 0; y < height; y++) {
        const uint8_t* row = &f[bitsAt + (size_t)(topDown ? y : height - 1 - y) * stride];
        for (int64_t x = 0; x < width; x++) {
            uint8_t* px = img.At((int32_t)x, (int32_t)y);
            if (bits <= 8) {
                // The leftmost pixel sits in the high bits. At 4 bits, pixel 3 is the low half of
                // byte 1.
                uint32_t i = (row[x * bits / 8] >> (8 - bits - x * bits % 8)) & ((1u << bits) - 1);
                if (i * 4 >= palette.size())
                    throw BuildError("BMP: a pixel uses palette colour " + std::to_string(i) + ", which is not there");
                memcpy(px, &palette[i * 4], 4);
            } else if (bits == 24) {
                px[0] = row[x * 3 + 2], px[1] = row[x * 3 + 1], px[2] = row[x * 3], px[3] = 255;
            } else {
                uint32_t v = bits == 16 ? GetU16(row + x * 2) : GetU32(row + x * 4);
                for (int c = 0; c < 3; c++) px[c] = MaskedChannel(v, masks[c]);
                px[3] = masks[3] ? MaskedChannel(v, masks[3]) : 255;
            }
        }
    }
    return img;
}

Image DecodeImage(const Bytes& f) {
    if (f.size() >= 8 && memcmp(f.data(), kPngSignature, 8) == 0) return DecodePng(f);
    if (f.size() >= 2 && f[0] == 'B' && f[1] == 'M') return DecodeBmp(f);
    throw BuildError("neither a PNG nor a BMP file");
}

// ---- DIB ---------------------------------------------------------------------

Bytes EncodeDib(const Image& img, uint32_t matte) {
    // A COLORREF has red in its lowest byte, so this array is in the order R, G, B like the
    // pixels.
    const uint8_t back[3] = {(uint8_t)matte, (uint8_t)(matte >> 8), (uint8_t)(matte >> 16)};
    // Pixels as 0x00RRGGBB in storage order: bottom row first.
    std::vector<uint32_t> px;
    px.reserve((size_t)img.width * img.height);
    std::map<uint32_t, uint32_t> index;
    std::vector<uint32_t> colours;
    for (int32_t y = img.height - 1; y >= 0; y--)
        for (int32_t x = 0; x < img.width; x++) {
            const uint8_t* p = img.At(x, y);
            uint32_t c = 0;
            // Blends with rounding: 200 at alpha 128 over 255 gives 58112 / 255 = 227. Red is
            // shifted in first and ends up highest.
            for (int k = 0; k < 3; k++) c = c << 8 | (uint32_t)((p[k] * p[3] + back[k] * (255 - p[3]) + 127) / 255);
            px.push_back(c);
            // Collecting stops at 257 colours, which is enough to choose 24 bits. From there on
            // the index is incomplete, but only the palette depths use it.
            if (colours.size() <= 256 && index.emplace(c, (uint32_t)colours.size()).second) colours.push_back(c);
        }
    int bits = colours.size() <= 2 ? 1 : colours.size() <= 16 ? 4 : colours.size() <= 256 ? 8 : 24;
    uint32_t tableSize = bits <= 8 ? 1u << bits : 0;
    size_t stride = (((size_t)img.width * bits + 31) / 32) * 4;
    // Zero-filled on purpose: header fields not set below, spare table entries and row padding
    // stay 0, and the packed indexes are OR-ed in.
    Bytes dib(DIB_HEADER_SIZE + 4 * tableSize + stride * img.height, 0);
    PutU32(&dib[0], DIB_HEADER_SIZE);
    PutU32(&dib[4], (uint32_t)img.width);
    PutU32(&dib[8], (uint32_t)img.height);
    PutU16(&dib[12], 1);
    PutU16(&dib[14], (uint16_t)bits);
    PutU32(&dib[20], (uint32_t)(stride * img.height));
    for (uint32_t i = 0; i < tableSize && i < colours.size(); i++) {
        uint8_t* e = &dib[DIB_HEADER_SIZE + 4 * i];
        e[0] = (uint8_t)colours[i], e[1] = (uint8_t)(colours[i] >> 8), e[2] = (uint8_t)(colours[i] >> 16);
    }
    uint8_t* bitsOut = &dib[DIB_HEADER_SIZE + 4 * tableSize];
    // The pixels were collected bottom row first, so the rows are written straight on without
    // another flip.
    for (int32_t y = 0; y < img.height; y++) {
        uint8_t* row = bitsOut + y * stride;
        for (int32_t x = 0; x < img.width; x++) {
            uint32_t c = px[(size_t)y * img.width + x];
            if (bits == 24) {
                row[3 * x] = (uint8_t)c, row[3 * x + 1] = (uint8_t)(c >> 8), row[3 * x + 2] = (uint8_t)(c >> 16);
            } else {
                size_t bit = (size_t)x * bits;
                row[bit / 8] |= (uint8_t)(index[c] << (8 - bits - bit % 8));
            }
        }
    }
    return dib;
}

Bytes BmpFile(const Bytes& dib) {
    uint32_t bitsOffset = 0;
    // Also yields where the pixels start within the DIB. The file header needs that offset counted
    // from the start of the file.
    if (!CheckDib(dib.data(), (uint32_t)dib.size(), &bitsOffset)) throw BuildError("internal: not a packed DIB");
    Bytes f(BACKGROUND_DIB_OFFSET + dib.size(), 0);
    f[0] = 'B', f[1] = 'M';
    PutU32(&f[2], (uint32_t)f.size());
    PutU32(&f[10], BACKGROUND_DIB_OFFSET + bitsOffset);
    memcpy(&f[BACKGROUND_DIB_OFFSET], dib.data(), dib.size());
    return f;
}

}  // namespace setupkit
