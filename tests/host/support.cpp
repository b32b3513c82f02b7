#include "tests/host/support.h"

#include <bzlib.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <fstream>
#include <random>

#include "format/container.h"

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    path = fs::temp_directory_path() / ("setupkit-test-" + std::to_string(rd()) + "-" + std::to_string(counter++));
    fs::create_directories(path);
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
}

fs::path TempDir::Write(const std::string& relative, const std::string& contents) const {
    fs::path p = path / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << contents;
    return p;
}

namespace {

Bytes Decompress(uint8_t method, const uint8_t* data, size_t size, uint32_t unpacked) {
    Bytes out(unpacked);
    if (method == METHOD_ZLIB) {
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
            EXPECT_EQ(GetU32(&file[pos + 8]), h.size);
            EXPECT_EQ(file.size(), pos + 12 + h.size) << "file data must run to the end of the file";
            p.fileData.assign(file.begin() + pos + 12, file.end());
            return p;
        }
        const uint8_t* b = &file[pos + 8];
        WalkedBlock wb{pos, h.id, h.flags, {}};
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

Bytes FakeStub(size_t size) {
    Bytes s(size);
    for (size_t i = 0; i < size; i++) s[i] = (uint8_t)(i * 7 + (i >> 8));
    return s;
}
