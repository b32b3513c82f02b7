/*
 * Checks how packed entry data becomes a file on disk, and the helpers around that step: result
 * mapping, checksums, temporary names and path shortening. Extraction tests pack a shared block,
 * put the method byte in front, and send it through real files, so the reported size and checksum
 * can be held against the bytes that reached the disk. The fast checksum is compared with the
 * plain rolling one as reference. Failures also show in gSetup, which tests that look at it reset
 * first and fill with a marker where an unchanged value matters.
 */
#include <gtest/gtest.h>
#include "app/context.h"
#include "app/memory.h"
#include "format/checksum.h"
#include "install/extract.h"
#include "install/install.h"
#include "package/file_io.h"
#include "tests/unit/install_fixture.h"
#include <string>

namespace {

// The size and checksum are what ExtractEntryData reported, while `written` is read back from the
// disk afterwards, so a test can catch the two disagreeing.
struct Extracted {
    int result;
    uint32_t size, checksum;
    std::vector<uint8_t> written;
};

// Runs ExtractEntryData over `stored` (method byte and stream) kept in a
// file, with the declared stored size and output limit.
Extracted RunExtract(const std::vector<uint8_t>& stored, uint32_t storedSize, uint32_t limit, bool readOnlyOut = false) {
    TempDir dir;
    WriteAll(dir / "stored", stored);
    // The output has to exist beforehand, because the read-only variant opens an existing file.
    WriteAll(dir / "out", {});
    HANDLE source = OpenExistingFile((dir / "stored").c_str(), OPEN_READ);
    // A handle opened for reading makes the writes fail while the input stays good.
    HANDLE out = readOnlyOut ? OpenExistingFile((dir / "out").c_str(), OPEN_READ) : CreateNewFile((dir / "out").c_str());
    Extracted x;
    x.result = ExtractEntryData(out, &source, storedSize, limit, &x.size, &x.checksum);
    // Both handles are closed before the output is read back, so an open handle cannot get in the
    // way.
    CloseFileHandle(out);
    CloseFileHandle(source);
    x.written = ReadAll(dir / "out");
    return x;
}

// The method byte counts as part of the stored size: a stream of 500 bytes gives an entry of 501.
std::vector<uint8_t> Stored(uint8_t method, const std::vector<uint8_t>& stream) {
    std::vector<uint8_t> s{method};
    s.insert(s.end(), stream.begin(), stream.end());
    return s;
}

// Shared by the extraction tests and never changed, so its size serves as the exact output limit.
const std::vector<uint8_t> kData = Pattern(100000, 7);

TEST(EngineExtract, WholeStreamsGiveTheFileWithSizeAndChecksum) {
    uint32_t sum = RollingChecksum(0, kData.data(), (uint32_t)kData.size());
    for (uint8_t method : {METHOD_ZLIB, METHOD_BZIP2}) {
        SCOPED_TRACE(int(method));
        ResetContext();
        gSetup.decompressError = 0x11FD;
        auto stored = Stored(method, method == METHOD_ZLIB ? ZlibStream(kData) : Bzip2Stream(kData));
        Extracted x = RunExtract(stored, (uint32_t)stored.size(), (uint32_t)kData.size());
        EXPECT_EQ(x.result, EXTRACT_OK);
        EXPECT_EQ(x.size, kData.size());
        EXPECT_EQ(x.checksum, sum);
        EXPECT_TRUE(x.written == kData);
        // A good zlib stream clears an earlier failure code, bzip2 leaves it.
        EXPECT_EQ(gSetup.decompressError, method == METHOD_ZLIB ? 0u : 0x11FDu);
    }
}

TEST(EngineExtract, DamagedDataFailsWithoutWritingPastTheDeclaredSize) {
    auto zlib = ZlibStream(kData), bz = Bzip2Stream(kData);
    // XOR with a nonzero value changes each of the 64 bytes for certain. The stream must have at
    // least 128 bytes, or the loop would run past its end.
    auto corrupt = [](std::vector<uint8_t> s) {
        for (size_t i = s.size() / 2; i < s.size() / 2 + 64; i++) s[i] ^= 0x5A;
        return s;
    };
    auto cut = [](std::vector<uint8_t> s) { s.resize(s.size() / 2); return s; };
    struct Case {
        const char* what;
        std::vector<uint8_t> stored;
        // Signed and wider than the real parameter, so that -1 cannot be mistaken for a size.
        int64_t storedSize;   // -1: the stored bytes exactly
        uint32_t limit;
        int result;
        uint32_t errorHigh;   // decompressError & 0xFF00 afterwards (0xFFFF: unchanged)
    };
    const uint32_t n = (uint32_t)kData.size();
    // A lone method byte counts as an empty file and succeeds. A stream that ends within its
    // stored size is bad data, but a stored size 100 bytes beyond the file is a read error, since
    // the file itself runs out. The limit n - 1 is one byte too small for the content. Cut bzip2
    // data leaves the error code alone, unlike cut zlib data.
    const Case cases[] = {
        {"method byte alone", {METHOD_ZLIB}, -1, n, EXTRACT_OK, 0xFFFF},
        {"method 0", Stored(0, zlib), -1, n, EXTRACT_BAD_DATA, 0xFFFF},
        {"method 3", Stored(3, zlib), -1, n, EXTRACT_BAD_DATA, 0xFFFF},
        {"zlib cut short", Stored(METHOD_ZLIB, cut(zlib)), -1, n, EXTRACT_BAD_DATA, 0x1100},
        {"zlib corrupted", Stored(METHOD_ZLIB, corrupt(zlib)), -1, n, EXTRACT_BAD_DATA, 0x1100},
        {"zlib longer than declared", Stored(METHOD_ZLIB, zlib), -1, n - 1, EXTRACT_BAD_DATA, 0x1100},
        {"zlib stored size past the data", Stored(METHOD_ZLIB, zlib), zlib.size() + 100, n, EXTRACT_READ_ERROR, 0xFFFF},
        {"bzip2 cut short", Stored(METHOD_BZIP2, cut(bz)), -1, n, EXTRACT_BAD_DATA, 0xFFFF},
        {"bzip2 corrupted", Stored(METHOD_BZIP2, corrupt(bz)), -1, n, EXTRACT_BAD_DATA, 0x2100},
        {"bzip2 longer than declared", Stored(METHOD_BZIP2, bz), -1, 1000, EXTRACT_BAD_DATA, 0x2100},
        {"bzip2 stored size past the data", Stored(METHOD_BZIP2, bz), bz.size() + 100, n, EXTRACT_READ_ERROR, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetContext();
        // A marker that matches neither 0x1100 nor 0x2100 in its high byte, so an untouched code
        // can be told from a newly set one.
        gSetup.decompressError = 0xABCD;
        uint32_t storedSize = c.storedSize < 0 ? (uint32_t)c.stored.size() : (uint32_t)c.storedSize;
        Extracted x = RunExtract(c.stored, storedSize, c.limit);
        EXPECT_EQ(x.result, c.result);
        EXPECT_LE(x.written.size(), c.limit);
        // Size and checksum must describe the bytes really written even after a failure, including
        // the cases where nothing was.
        EXPECT_EQ(x.size, x.written.size());
        EXPECT_EQ(x.checksum, RollingChecksum(0, x.written.data(), (uint32_t)x.written.size()));
        if (c.errorHigh == 0xFFFF) EXPECT_EQ(gSetup.decompressError, 0xABCDu);
        else EXPECT_EQ(gSetup.decompressError & 0xFF00, c.errorHigh);
    }
}

TEST(EngineExtract, AnOutputThatCannotBeWrittenIsAWriteError) {
    ResetContext();
    auto stored = Stored(METHOD_ZLIB, ZlibStream(kData));
    // The data is intact and the limit exact, which leaves the read-only output as the cause.
    EXPECT_EQ(RunExtract(stored, (uint32_t)stored.size(), (uint32_t)kData.size(), true).result, EXTRACT_WRITE_ERROR);
}

TEST(EngineExtract, PackageDataWithoutAMethodByteIsInvalid) {
    ResetContext();
    TempDir dir;
    WriteAll(dir / "data", {METHOD_ZLIB, 1, 2, 3});
    gSetup.volumeHandle = OpenExistingFile((dir / "data").c_str(), OPEN_READ);
    HANDLE source = gSetup.volumeHandle;
    HANDLE out = CreateNewFile((dir / "out").c_str());
    // The file begins with a valid method byte, but a stored size of 0 means it does not belong to
    // the entry. The two null pointers show that a caller may do without size and checksum.
    EXPECT_EQ(ExtractEntryData(out, &source, 0, 100, 0, 0), EXTRACT_BAD_DATA);
    CloseFileHandle(out);
    CloseFileHandle(gSetup.volumeHandle);
    // Keeps the closed handle from staying behind in the shared context.
    gSetup.volumeHandle = INVALID_HANDLE_VALUE;
}

TEST(EngineExtract, MapExtractResultNamesTheRightFile) {
    struct Case { int result; const char* name2; int state; const char* detail; };
    // Only a write error names the second file, and a missing second name gives an empty detail.
    // The unknown result 9 is treated like bad data, state 31.
    const Case cases[] = {
        {EXTRACT_NO_MEMORY, "b", 12, "a"}, {EXTRACT_READ_ERROR, "b", 18, "a"}, {EXTRACT_WRITE_ERROR, "b", 19, "b"},
        {EXTRACT_WRITE_ERROR, nullptr, 19, ""}, {EXTRACT_BAD_DATA, "b", 31, "a"}, {9, "b", 31, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        ResetContext();
        EXPECT_EQ(MapExtractResult(c.result, "a", c.name2), c.state);
        EXPECT_STREQ(gSetup.errorDetail, c.detail);
    }
}

TEST(EngineExtract, FileChecksumFoldsTheRestOfTheFile) {
    TempDir dir;
    WriteAll(dir / "f", {'x', 'a', 'b', 'c'});
    HANDLE h = OpenExistingFile((dir / "f").c_str(), OPEN_READ);
    // Skips the 'x', since the checksum starts at the current file position.
    SeekFromStart(h, 1);
    // For sums this small each step doubles the sum and adds the byte: 0x61, then 0xC2 + 0x62 =
    // 0x124, then 0x248 + 0x63 = 0x2AB. The call leaves the position at the end, so the next one
    // finds nothing.
    EXPECT_EQ(FileChecksum(h), 0x2ABu);
    EXPECT_EQ(FileChecksum(h), 0u);  // nothing left
    CloseFileHandle(h);
}

TEST(EngineExtract, TheFoldedChecksumIsTheRollingChecksum) {
    // Data of every kind, and starting values at and around the one case the
    // four-byte step must leave to single steps: bits 8 to 27 all set.
    std::vector<uint8_t> data = Pattern(3000, 5);
    // The 0xFF bytes begin at offset 3000, so a run from 2990 crosses into them after ten bytes.
    data.insert(data.end(), 700, 0xFF);
    data.insert(data.end(), 300, 0);
    // 0x0FFFFF00 has exactly bits 8 to 27 set. 0x0FFFFE00 misses it by bit 8 and 0xF0FFFFFF by
    // bits 24 to 27.
    const uint32_t starts[] = {0, 1, 0x80000000, 0xFFFFFFFF, 0x0FFFFF00, 0x0FFFFFFF, 0xFFFFFF00,
                               0x0FFFFE00, 0x1FFFFF7F, 0xF0FFFFFF, 0x12345678};
    for (uint32_t h : starts) {
        for (uint32_t at : {0u, 1u, 3u, 2990u, 3690u}) {
            // Lengths below, at and just above multiples of four exercise the leftover bytes as
            // well as the full steps.
            for (uint32_t n : {0u, 1u, 3u, 4u, 5u, 7u, 8u, 9u, 64u, 255u, 1000u}) {
                SCOPED_TRACE(testing::Message() << std::hex << h << " at " << std::dec << at << " n " << n);
                ASSERT_EQ(FoldChecksum(h, data.data() + at, n), RollingChecksum(h, data.data() + at, n));
            }
        }
    }
    // Every run of all-ones bits the step tests for, one per starting value.
    for (uint32_t i = 0; i < 4096; i++) {
        // The OR forces bits 8 to 27 on, while the product varies the low eight and top four bits.
        uint32_t h = (i * 0x9E3779B9u) | 0x0FFFFF00;
        // 37 bytes are nine groups of four and one left over.
        ASSERT_EQ(FoldChecksum(h, data.data() + (i % 2000), 37), RollingChecksum(h, data.data() + (i % 2000), 37)) << i;
    }
}

TEST(EngineTempName, CreatesTheFirstFreeNameAndTakesNoExistingFileOver) {
    TempDir dir;
    WriteAll(dir / "x.$$A", {1});
    // Neither a file that cannot be opened nor a folder is ever taken over.
    HANDLE locked = CreateFileA((dir / "x.$$B").c_str(), GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0);
    CreateDirectoryA((dir / "x.$$C").c_str(), 0);
    CreateDirectoryA((dir / "v1.2").c_str(), 0);
    struct Case { std::string path, ext, expected; };
    // With A, B and C taken, x.dll gets the letter D. A name without an extension has one
    // appended, the dot in the folder v1.2 is not mistaken for one, and a.b.c loses just its last
    // part.
    const Case cases[] = {
        {dir / "x.dll", ".$$A", dir / "x.$$D"},
        {dir / "readme", ".$$A", dir / "readme.$$A"},
        {dir / "v1.2\\readme", ".$$A", dir / "v1.2\\readme.$$A"},
        {dir / "a.b.c", ".$AA", dir / "a.b.$AA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        char out[PATH_SIZE];
        HANDLE h = TempName(out, c.path.c_str(), c.ext.c_str());
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        EXPECT_EQ(out, c.expected);
        // Open for writing, and for nobody else while it is written.
        EXPECT_EQ(CreateFileA(out, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0, OPEN_EXISTING, 0, 0),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(WriteExact(h, "z", 1), 0);
        // The handle shares with nobody, so it must be closed before the file can be read.
        CloseHandle(h);
        EXPECT_TRUE(ReadAll(out) == std::vector<uint8_t>{'z'});
    }
    // Releases x.$$B, which was opened without sharing, so that its content can be checked below.
    CloseHandle(locked);
    EXPECT_TRUE(ReadAll(dir / "x.$$A") == std::vector<uint8_t>{1});
    EXPECT_TRUE(ReadAll(dir / "x.$$B").empty());

    // Uses up the 26 letters, leaving no free name for y.exe.
    for (char last = 'A'; last <= 'Z'; last++) WriteAll(dir / (std::string("y.$$") + last), {});
    const auto before = ListFiles(dir.path);
    char out[PATH_SIZE];
    EXPECT_EQ(TempName(out, (dir / "y.exe").c_str(), ".$$A"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(TempName(out, (dir / "no folder\\z.exe").c_str(), ".$$A"), INVALID_HANDLE_VALUE);
    // The name fits with .txt, but the longer extension takes it beyond MAX_PATH.
    EXPECT_EQ(TempName(out, (std::string(250, 'n') + ".txt").c_str(), ".$$A$$$$$$$$$"), INVALID_HANDLE_VALUE);
    EXPECT_STREQ(out, "");  // no name was made
    // A target too long for a name beside it gets none at a shortened name.
    EXPECT_EQ(TempName(out, (dir.path + "\\" + std::string(300, 'p')).c_str(), ".$$A"), INVALID_HANDLE_VALUE);
    // The failed calls must leave no file behind.
    EXPECT_EQ(ListFiles(dir.path), before);
}

TEST(EngineShortenPath, CutsMiddleFoldersToDots) {
    struct Case { const char* in; unsigned max; const char* out; };
    // The first result has 29 characters and fits in 30. The limit is not a guarantee: the file
    // name is never cut, so the last result has 32 characters against a limit of 20. The folder
    // "ab" stays, as three dots would be longer.
    const Case cases[] = {
        {"C:\\Program Files\\Company\\Product\\Sub\\file.txt", 30, "C:\\Program Files\\...\\file.txt"},
        {"C:\\Short\\file.txt", 30, "C:\\Short\\file.txt"},
        {"a-long-name-without-any-backslash.txt", 10, "a-long-name-without-any-backslash.txt"},
        {"C:\\ab\\file-with-a-long-name.txt", 10, "C:\\ab\\file-with-a-long-name.txt"},
        {"C:\\Folder\\Other\\a-very-long-file-name.txt", 20, "C:\\...\\a-very-long-file-name.txt"},
    };
    for (const Case& c : cases) {
        char buf[PATH_SIZE];
        // The path is shortened in place, so the literal is copied to a writable buffer first.
        CopyString(buf, c.in, PATH_SIZE);
        ShortenPathForDisplay(buf, c.max);
        EXPECT_STREQ(buf, c.out) << c.in;
    }
}

}  // namespace
