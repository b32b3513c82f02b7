/*
 * Makes the input files of the tests and takes finished packages apart again. Walk goes from the
 * signature from block to block and unpacks each body with zlib or bzip2 directly; Unstore does
 * the same for one file, given its place in the file data that Walk returned. PeWithVersion and
 * PeWithExports build just the contents of a section and leave the headers to PeImage, so the
 * addresses they write count on its section being at 0x1000. The checks in here are EXPECTs, which
 * don't stop a function, so where going on would read past the data a plain return follows.
 */
#include "tests/host/support.h"

#include <bzlib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <random>

#include "format/container.h"

TempDir::TempDir() {
    // The random number keeps test programs running side by side apart, the counter the folders
    // within one program.
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    path = fs::temp_directory_path() / ("setupkit-test-" + std::to_string(rd()) + "-" + std::to_string(counter++));
    fs::create_directories(path);
}

TempDir::~TempDir() {
    // With an error_code remove_all doesn't throw; an exception leaving a destructor would end the
    // whole test program.
    std::error_code ec;
    fs::remove_all(path, ec);
}

fs::path TempDir::Write(const std::string& relative, const std::string& contents) const {
    fs::path p = path / relative;
    fs::create_directories(p.parent_path());
    // Binary, so that line ends stay as given. The stream is a temporary and closes at the end of
    // the statement, so the file is complete when the path is returned.
    std::ofstream(p, std::ios::binary) << contents;
    return p;
}

namespace {

Bytes Decompress(uint8_t method, const uint8_t* data, size_t size, uint32_t unpacked) {
    Bytes out(unpacked);
    if (method == METHOD_ZLIB) {
        // Going in, n is the room in the buffer, coming out the bytes written. A stream that
        // yields more than the stated size fails the call, one that yields less fails the
        // comparison of n.
        uLongf n = unpacked;
        EXPECT_EQ(uncompress(out.data(), &n, data, (uLong)size), Z_OK);
        EXPECT_EQ(n, unpacked);
    } else {
        EXPECT_EQ(method, METHOD_BZIP2);
        unsigned n = unpacked;
        EXPECT_EQ(BZ2_bzBuffToBuffDecompress((char*)out.data(), &n, (char*)data, (unsigned)size, 0, 0), BZ_OK);
        EXPECT_EQ(n, unpacked);
    }
    return out;
}

}  // namespace

WalkedPackage Walk(const Bytes& file) {
    WalkedPackage p;
    uint32_t pos = 0;
    // A bare package starts with the signature and pos stays 0. In a setup file it is searched
    // for, and there 0 means not found.
    if (file.size() < 6 || memcmp(file.data(), PACKAGE_MAGIC, 6) != 0) {
        pos = FindPackageSignature(file.data(), (uint32_t)file.size(), 0);
        EXPECT_NE(pos, 0u) << "no signature";
    }
    pos += 6;
    while (true) {
        EXPECT_LE(pos + 8, file.size()) << "blocks end without file data";
        if (pos + 8 > file.size()) return p;
        BlockHeader h = ParseBlockHeader(&file[pos]);
        if (h.id == BLOCK_FILE_DATA) {
            EXPECT_EQ(h.flags, 0);
            // The size of the file data is there twice, in the block header and in the four bytes
            // behind it; the data itself starts at pos + 12.
            EXPECT_EQ(GetU32(&file[pos + 8]), h.size);
            EXPECT_EQ(file.size(), pos + 12 + h.size) << "file data must run to the end of the file";
            p.fileData.assign(file.begin() + pos + 12, file.end());
            return p;
        }
        const uint8_t* b = &file[pos + 8];
        WalkedBlock wb{pos, h.id, h.flags, {}};
        // A compressed body is the unpacked size in four bytes, the method in one and then the
        // stream, hence h.size - 5.
        if (h.flags & BLOCKF_COMPRESSED)
            wb.body = Decompress(b[4], b + 5, h.size - 5, GetU32(b));
        else
            wb.body.assign(b, b + h.size);
        p.blocks.push_back(std::move(wb));
        pos += 8 + h.size;
    }
}

std::vector<Bytes> Bodies(const WalkedPackage& p, uint16_t id) {
    std::vector<Bytes> out;
    for (const auto& b : p.blocks)
        if (b.id == id) out.push_back(b.body);
    return out;
}

Bytes Unstore(const Bytes& fileData, uint32_t offset, uint32_t storedSize, uint32_t fileSize) {
    // Summed in 64 bits, as two 32-bit values could wrap around and seem to fit. The stored size
    // includes the method byte and so is at least 1.
    EXPECT_LE((uint64_t)offset + storedSize, fileData.size());
    EXPECT_GE(storedSize, 1u);
    if (storedSize < 1 || (uint64_t)offset + storedSize > fileData.size()) return {};
    return Decompress(fileData[offset], &fileData[offset + 1], storedSize - 1, fileSize);
}

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Bytes PngFile(int width, int height, const std::vector<uint8_t>& rgba) {
    png_image image;
    // libpng wants the structure zeroed before its version is set.
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = (png_uint_32)width;
    image.height = (png_uint_32)height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // The first call has no buffer and just yields the size; the second one writes. The row stride
    // of 0 means rows without gaps.
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
    Bytes out(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr));
    out.resize(size);
    return out;
}

std::string Bmp(int width, int height) {
    // 14 bytes of file header and 40 of info header, then four bytes a pixel, so no row needs
    // padding: 2 x 3 pixels make 54 + 24 = 78 bytes.
    std::string b(54 + 4 * width * height, '\0');
    auto put = [&](size_t at, uint32_t v) { PutU32((uint8_t*)&b[at], v); };
    b[0] = 'B';
    b[1] = 'M';
    put(2, (uint32_t)b.size());
    put(10, 54);
    put(14, 40);
    put(18, (uint32_t)width);
    put(22, (uint32_t)height);
    // One plane and 32 bits a pixel; both are 16-bit fields whose high byte stays 0.
    b[26] = 1;
    b[28] = 32;
    return b;
}

Bytes FakeStub(size_t size) {
    Bytes s(size);
    // i * 7 alone would repeat every 256 bytes; i >> 8 shifts each such stretch by one, so byte 0
    // is 0 and byte 256 is 1.
    for (size_t i = 0; i < size; i++) s[i] = (uint8_t)(i * 7 + (i >> 8));
    return s;
}

Bytes Noise(size_t n, unsigned seed) {
    // The standard fixes the numbers mt19937 gives for a seed, so the bytes are the same on every
    // platform.
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = (uint8_t)rng();
    return b;
}

namespace {

void Put16(Bytes& b, size_t at, uint16_t v) { PutU16(&b[at], v); }
void Put32(Bytes& b, size_t at, uint32_t v) { PutU32(&b[at], v); }

// A VS_VERSIONINFO node: length, value length, type, UTF-16 key, padding,
// value, padding, children.
Bytes VersionNode(const std::string& key, const Bytes& value, uint16_t type, uint16_t valueLength,
                  const std::vector<Bytes>& children) {
    // Room for the three 16-bit fields, which are filled in last, when the length with all
    // children is known.
    Bytes n(6);
    for (char c : key) n.insert(n.end(), {(uint8_t)c, 0});
    n.insert(n.end(), {0, 0});
    while (n.size() % 4) n.push_back(0);
    n.insert(n.end(), value.begin(), value.end());
    for (const Bytes& c : children) {
        while (n.size() % 4) n.push_back(0);
        n.insert(n.end(), c.begin(), c.end());
    }
    Put16(n, 0, (uint16_t)n.size());
    // Passed in and not taken from value.size(), as text counts in characters and binary data in
    // bytes: the version text "1.0" is 8 bytes but has the length 4.
    Put16(n, 2, valueLength);
    Put16(n, 4, type);
    return n;
}

}  // namespace

Bytes PeWithVersion(const PeOptions& o) {
    Bytes fixed(52);
    Put32(fixed, 0, 0xFEEF04BD);
    Put32(fixed, 4, 0x00010000);
    Put32(fixed, 8, o.ms);
    Put32(fixed, 12, o.ls);
    Put32(fixed, 16, o.ls);
    Put32(fixed, 20, o.ms);
    Put32(fixed, 32, 0x00040004);  // VOS_NT_WINDOWS32
    Put32(fixed, 36, 2);           // VFT_DLL
    Bytes text = {'1', 0, '.', 0, '0', 0, 0, 0};
    Bytes strings = VersionNode("StringFileInfo", {}, 1, 0,
                                {VersionNode("040904B0", {}, 1, 0, {VersionNode("FileVersion", text, 1, 4, {})})});
    std::vector<Bytes> children = {strings};
    if (o.language) {
        Bytes translation(4);
        Put16(translation, 0, *o.language);
        Put16(translation, 2, 1200);
        children.push_back(VersionNode("VarFileInfo", {}, 1, 0, {VersionNode("Translation", translation, 0, 4, {})}));
    }
    Bytes info = VersionNode("VS_VERSION_INFO", o.fixedInfo ? fixed : Bytes(), 0, o.fixedInfo ? 52 : 0, children);

    // Resource directory: type 16 -> name 1 -> language 0x0409 -> data entry.
    const uint32_t rva = 0x1000;
    // Three directories of 24 bytes, each a 16-byte header with one 8-byte entry, and a data entry
    // of 16: 3 * 24 + 16 = 88.
    Bytes rsrc(88);
    auto dir = [&](size_t at, uint32_t id, uint32_t to) {
        Put16(rsrc, at + 14, 1);
        Put32(rsrc, at + 16, id);
        Put32(rsrc, at + 20, to);
    };
    // The high bit marks an offset to a further directory; the language entry lacks it, as it
    // leads to the data entry at 72.
    dir(0, 16, 0x80000000u | 24);
    dir(24, 1, 0x80000000u | 48);
    dir(48, 0x0409, 72);
    // A data entry holds an address in the loaded image and not an offset in the section: 0x1000 +
    // 88 = 0x1058.
    Put32(rsrc, 72, rva + 88);
    Put32(rsrc, 76, (uint32_t)info.size());
    rsrc.insert(rsrc.end(), info.begin(), info.end());

    return PeImage(".rsrc", rsrc, 2);
}

Bytes PeImage(const char* name, const Bytes& data, int directory, const PeShape& shape) {
    const uint32_t rva = 0x1000, fileAlign = 0x200;
    const size_t coff = 0x44, opt = coff + 20;
    // The 64-bit optional header (magic 0x20B) has its directory count 16 bytes further on. With
    // 16 directories the header takes 224 or 240 bytes.
    const size_t countAt = opt + (shape.magic == 0x20B ? 108 : 92), optionalSize = countAt + 4 + 16 * 8 - opt;
    Bytes pe(fileAlign);
    pe[0] = 'M';
    pe[1] = 'Z';
    Put32(pe, 0x3C, 0x40);
    Put32(pe, 0x40, 0x00004550);
    Put16(pe, coff, shape.machine);
    Put16(pe, coff + 2, 1);        // one section
    Put16(pe, coff + 16, (uint16_t)optionalSize);
    Put16(pe, coff + 18, shape.characteristics);
    Put16(pe, opt, shape.magic);
    Put32(pe, opt + 28, 0x10000000);     // image base
    Put32(pe, opt + 32, 0x1000);         // section alignment
    Put32(pe, opt + 36, fileAlign);
    Put16(pe, opt + 40, 4);              // OS version 4.0
    Put16(pe, opt + 48, 4);              // subsystem version 4.0
    Put32(pe, opt + 56, rva + (((uint32_t)data.size() + 0xFFF) & ~0xFFFu));  // image size
    Put32(pe, opt + 60, fileAlign);      // header size
    Put16(pe, opt + 68, 2);              // GUI
    Put32(pe, countAt, 16);              // data directories
    Put32(pe, countAt + 4 + 8 * directory, rva);
    Put32(pe, countAt + 8 + 8 * directory, (uint32_t)data.size());
    const size_t section = opt + optionalSize;
    // The name field has 8 bytes and needs no terminator; a longer name would run into the section
    // size behind it.
    memcpy(&pe[section], name, strlen(name));
    Put32(pe, section + 8, (uint32_t)data.size());
    Put32(pe, section + 12, rva);
    // Rounded up to the file alignment, as is the file itself below: 700 bytes of data take 1024.
    // The exact size stays in the virtual size.
    Put32(pe, section + 16, ((uint32_t)data.size() + fileAlign - 1) & ~(fileAlign - 1));
    Put32(pe, section + 20, fileAlign);
    Put32(pe, section + 36, 0x40000040);  // initialised data, readable
    pe.resize(fileAlign + (((uint32_t)data.size() + fileAlign - 1) & ~(fileAlign - 1)));
    memcpy(&pe[fileAlign], data.data(), data.size());
    return pe;
}

Bytes PeWithExports(const std::vector<uint32_t>& ordinals, uint32_t base, const PeShape& shape) {
    uint32_t count = 0;
    // The table runs from base to the highest ordinal, so {2, 5} with base 1 gives 5 entries, and
    // those of 1, 3 and 4 stay 0: no export. No ordinal may be below base, as the unsigned
    // difference would wrap around.
    for (uint32_t o : ordinals) count = std::max(count, o - base + 1);
    Bytes edata(40 + 4 * count);
    Put32(edata, 16, base);
    Put32(edata, 20, count);
    Put32(edata, 28, 0x1000 + 40);  // the address table, right behind
    for (uint32_t o : ordinals) Put32(edata, 40 + 4 * (o - base), 0x1000);
    return PeImage(".edata", edata, 0, shape);
}
