/*
 * Runs the package reader on temporary files whose bytes the tests build themselves. One group
 * plants the package signature at chosen offsets and checks where the search finds it. Another
 * writes a single block, reads its header and then its body, and compares status and bytes; the
 * last covers the wrappers for exact reads and writes. The search and the decompression leave
 * results in the global gSetup, so a test calls ResetContext before the call whose results it
 * checks.
 */
#include <gtest/gtest.h>
#include "app/context.h"
#include "app/memory.h"
#include "format/layout.h"
#include "package/file_io.h"
#include "package/reader.h"
#include "tests/unit/test_support.h"
#include <zlib.h>

namespace {

std::vector<uint8_t> FileWithSignatureAt(size_t length, size_t at) {
    std::vector<uint8_t> bytes(length, 0x77);  // many "ww" pairs, none complete
    // A signature that would run past the end is left out whole, and the file is then filler only.
    if (at + 6 <= length) std::copy(PACKAGE_MAGIC, PACKAGE_MAGIC + 6, bytes.begin() + at);
    return bytes;
}

bool Locate(const std::vector<uint8_t>& bytes) {
    TempFile f(bytes);
    HANDLE h = OpenExistingFile(f.path.c_str(), OPEN_READ);
    bool found = LocatePackage(h);
    CloseFileHandle(h);
    return found;
}

TEST(LocatePackage, SearchesTheWindowFrom1020To200000) {
    struct Case { size_t length, at; bool found; };
    const Case cases[] = {
        {4000, 1020, true},
        {4000, 1019, false},
        {4000, 1000, false},
        {300000, 200000 - 6, true},   // last byte at 199,999
        {300000, 200000 - 5, false},  // last byte at 200,000
        {5000, 5000 - 6, true},       // short file: searched to its very end
        {1030, 1024, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.length << " at " << c.at);
        ResetContext();
        EXPECT_EQ(Locate(FileWithSignatureAt(c.length, c.at)), c.found);
        // The first block follows the six signature bytes directly: found at 1020, the offset is
        // 1026. Where nothing is found the field is not looked at.
        if (c.found) EXPECT_EQ(gSetup.firstBlockOffset, c.at + 6);
    }
}

TEST(LocatePackage, FindsTheFirstOfTwoSignatures) {
    ResetContext();
    auto bytes = FileWithSignatureAt(8000, 3000);
    // The other signature already stands at 3000, so an offset of 3006 would mean the search had
    // passed over the first one.
    std::copy(PACKAGE_MAGIC, PACKAGE_MAGIC + 6, bytes.begin() + 2000);
    EXPECT_TRUE(Locate(bytes));
    EXPECT_EQ(gSetup.firstBlockOffset, 2006u);
}

TEST(LocatePackage, TinyAndEmptyFilesHaveNoPackage) {
    ResetContext();
    EXPECT_FALSE(Locate({}));
    // 1020 bytes are offsets 0 to 1019, so the file ends just before the first offset at which a
    // signature counts.
    EXPECT_FALSE(Locate(std::vector<uint8_t>(1020, 0x77)));
}

// Reads the body of one block written to a file; returns the status.
int ReadBody(const std::vector<uint8_t>& block, std::vector<uint8_t>* body) {
    TempFile f(block);
    HANDLE h = OpenExistingFile(f.path.c_str(), OPEN_READ);
    BlockHeader header;
    EXPECT_TRUE(ReadBlockHeader(h, &header));
    uint8_t* out = nullptr;
    uint32_t length = 0;
    int status = ReadBlockBody(h, header, &out, &length);
    CloseFileHandle(h);
    // After a failure body keeps what it held; the tests here pass in an empty one.
    if (out) body->assign(out, out + length);
    // A buffer is handed out exactly when the status is READ_OK. The caller owns it, and
    // FreeMemory below also gets the null left by a failure.
    EXPECT_EQ(status == READ_OK, out != nullptr);
    FreeMemory(out);
    return status;
}

std::vector<uint8_t> Block(uint16_t flags, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out;
    AppendBlock(out, BLOCK_LANGUAGE, flags, body);
    return out;
}

TEST(ReadBlockBody, DecompressesZlibAndBzip2Exactly) {
    const auto data = Pattern(100000);
    for (uint8_t method : {METHOD_ZLIB, METHOD_BZIP2}) {
        SCOPED_TRACE(int(method));
        ResetContext();
        auto stream = method == METHOD_ZLIB ? ZlibStream(data) : Bzip2Stream(data);
        std::vector<uint8_t> body;
        ASSERT_EQ(ReadBody(Block(BLOCKF_COMPRESSED, CompressedBody(method, (uint32_t)data.size(), stream)), &body),
                  READ_OK);
        EXPECT_EQ(body, data);
    }
    // Without the compressed flag the body comes back byte for byte as stored, with no declared
    // length or method in front.
    ResetContext();
    std::vector<uint8_t> plain;
    ASSERT_EQ(ReadBody(Block(0, data), &plain), READ_OK);
    EXPECT_EQ(plain, data);
}

TEST(ReadBlockBody, RefusesDamagedAndMismatchedStreams) {
    const auto data = Pattern(20000, 7);
    const uint32_t n = (uint32_t)data.size();
    for (uint8_t method : {METHOD_ZLIB, METHOD_BZIP2}) {
        auto stream = method == METHOD_ZLIB ? ZlibStream(data) : Bzip2Stream(data);
        auto flipped = stream;
        // XOR with a nonzero value changes the byte whatever it was, so the damage is certain for
        // both methods.
        flipped[flipped.size() / 2] ^= 0x55;
        auto cut = std::vector<uint8_t>(stream.begin(), stream.begin() + stream.size() / 2);
        struct Case { const char* what; std::vector<uint8_t> body; };
        // The declared length has to match the stream exactly: for 20,000 bytes, both 19,999 and
        // 20,001 are refused.
        const Case cases[] = {
            {"one byte too much for the declared length", CompressedBody(method, n - 1, stream)},
            {"declared longer than the stream", CompressedBody(method, n + 1, stream)},
            {"flipped byte", CompressedBody(method, n, flipped)},
            {"stream cut inside the block", CompressedBody(method, n, cut)},
            {"unknown method 0", CompressedBody(0, n, stream)},
            {"unknown method 3", CompressedBody(3, n, stream)},
            {"nothing behind the length", std::vector<uint8_t>{0x10, 0, 0, 0}},
            {"nothing behind the method", CompressedBody(method, n, {})},
            {"empty body", {}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << int(method) << ": " << c.what);
            ResetContext();
            std::vector<uint8_t> body;
            EXPECT_EQ(ReadBody(Block(BLOCKF_COMPRESSED, c.body), &body), READ_BAD_DATA);
        }
    }
}

TEST(ReadBlockBody, ReportsTheLibraryCodeOfAFailedInflate) {
    ResetContext();
    auto stream = ZlibStream(Pattern(5000));
    stream[0] = 0x00;  // not a zlib header
    std::vector<uint8_t> body;
    EXPECT_EQ(ReadBody(Block(BLOCKF_COMPRESSED, CompressedBody(METHOD_ZLIB, 5000, stream)), &body), READ_BAD_DATA);
    // Z_DATA_ERROR is -3, which is 0xFD as a byte, so the field holds 0x31FD. Without the cast the
    // sign would fill the upper bits too.
    EXPECT_EQ(gSetup.decompressError, 0x3100u | (uint8_t)Z_DATA_ERROR);
}

TEST(ReadBlockBody, ATruncatedPlainBodyIsAReadError) {
    ResetContext();
    auto block = Block(0, Pattern(1000));
    // One byte less than the block's header promises. A file that ends too soon is told apart from
    // a damaged stream, which gives READ_BAD_DATA.
    block.resize(block.size() - 1);
    std::vector<uint8_t> body;
    EXPECT_EQ(ReadBody(block, &body), READ_FAILED);
}

TEST(FileWrappers, ReadExactRefusesShortReads) {
    TempFile f(Pattern(10));
    HANDLE h = OpenExistingFile(f.path.c_str(), OPEN_READ);
    uint8_t buf[16];
    EXPECT_EQ(ReadExact(h, buf, 6), 0);
    EXPECT_EQ(GetFilePosition(h), 6u);
    EXPECT_EQ(GetFileLength(h), 10u);
    // Asking for the length must not move the position, or the next read would start in the wrong
    // place.
    EXPECT_EQ(GetFilePosition(h), 6u);
    // Only 4 of the 10 bytes are left, so a request for 6 fails with 1 instead of returning a
    // part.
    EXPECT_EQ(ReadExact(h, buf, 6), 1);
    EXPECT_EQ(WriteExact(h, buf, 1), 2);  // opened for reading only
    CloseFileHandle(h);
    EXPECT_TRUE(FileExists(f.path.c_str()));
    EXPECT_FALSE(FileExists((f.path + ".none").c_str()));
}

}  // namespace
