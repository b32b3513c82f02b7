// Streaming decompression of file data: an 8 KB input buffer, a 32 KB output
// buffer, and the checksum folded in while writing so no file is read twice.
#include "install/extract.h"
#include "app/context.h"
#include "app/memory.h"
#include "format/checksum.h"
#include "package/codec_memory.h"
#include "package/file_io.h"
#include "package/reader.h"

// Four bytes a step where it can: when h has a zero among bits 8 to 27, no
// carry of the four additions reaches bit 31, so rotating h by four and
// adding the bytes weighted 8, 4, 2 and 1 gives the same value as four
// single steps, in a fraction of their time.
uint32_t FoldChecksum(uint32_t h, const uint8_t* p, uint32_t n) {
    while (n) {
        if (n >= 4 && ((h >> 8) & 0xFFFFF) != 0xFFFFF) {
            h = ((h << 4) | (h >> 28)) + p[0] * 8u + p[1] * 4u + p[2] * 2u + p[3];
            p += 4;
            n -= 4;
        } else {
            h = RollingChecksum(h, p++, 1);
            n--;
        }
    }
    return h;
}

namespace {

const uint32_t INPUT_SIZE = 8192, OUTPUT_SIZE = 32768;

struct Stream {
    HANDLE out;
    HANDLE* source;
    uint32_t remaining;   // stored bytes not yet read
    uint32_t limit;       // most output the entry may produce
    uint8_t* input;
    uint8_t* output;
    uint32_t filled;      // bytes waiting in output
    uint32_t size, checksum;
};


// Next chunk of stored bytes: its length, 0 when they are used up, -1 on a read error.
int32_t Refill(Stream& s) {
    uint32_t n = s.remaining < INPUT_SIZE ? s.remaining : INPUT_SIZE;
    if (n == 0) return 0;
    if (ReadPackageBytes(s.source, s.input, n) != 0) return -1;
    s.remaining -= n;
    return (int32_t)n;
}

// Takes the output of one decompression call: the buffer now holds n
// bytes. They are written and accounted for once the buffer is full, or
// when end is set: fewer and larger writes.
int Drain(Stream& s, uint32_t n, bool end) {
    s.filled = n;
    if (n < OUTPUT_SIZE && !end) return EXTRACT_OK;
    s.filled = 0;
    if (n == 0) return EXTRACT_OK;
    if (n > s.limit - s.size) return EXTRACT_BAD_DATA;  // longer than declared
    if (WriteExact(s.out, s.output, n) != 0) return EXTRACT_WRITE_ERROR;
    s.size += n;
    s.checksum = FoldChecksum(s.checksum, s.output, n);
    return EXTRACT_OK;
}

int InflateToFile(Stream& s) {
    z_stream z;
    int code = StartInflate(&z);
    if (code != Z_OK) {
        gSetup.decompressError = DECOMP_FILE_ZLIB_INIT | (code & 0xFF);
        return code == Z_MEM_ERROR ? EXTRACT_NO_MEMORY : EXTRACT_BAD_DATA;
    }
    int result;
    for (;;) {
        if (z.avail_in == 0) {
            int32_t got = Refill(s);
            if (got < 0) { result = EXTRACT_READ_ERROR; break; }
            z.next_in = s.input;
            z.avail_in = (uInt)got;
        }
        z.next_out = s.output + s.filled;
        z.avail_out = OUTPUT_SIZE - s.filled;
        // Input that runs out before the stream ends gives Z_BUF_ERROR.
        code = inflate(&z, Z_NO_FLUSH);
        result = Drain(s, OUTPUT_SIZE - z.avail_out, code != Z_OK);
        if (result == EXTRACT_BAD_DATA) code = Z_DATA_ERROR;
        if (code != Z_OK && code != Z_STREAM_END) gSetup.decompressError = DECOMP_FILE_ZLIB_DATA | (code & 0xFF);
        if (result != EXTRACT_OK) break;
        if (code == Z_STREAM_END) { gSetup.decompressError = 0; break; }
        if (code != Z_OK) { result = code == Z_MEM_ERROR ? EXTRACT_NO_MEMORY : EXTRACT_BAD_DATA; break; }
    }
    inflateEnd(&z);
    return result;
}

int Bunzip2ToFile(Stream& s) {
    bz_stream b;
    int code = StartBunzip2(&b);
    if (code != BZ_OK) {
        gSetup.decompressError = DECOMP_FILE_BZIP2_INIT | (code & 0xFF);
        return code == BZ_MEM_ERROR ? EXTRACT_NO_MEMORY : EXTRACT_BAD_DATA;
    }
    int result;
    for (;;) {
        if (b.avail_in == 0) {
            int32_t got = Refill(s);
            if (got < 0) { result = EXTRACT_READ_ERROR; break; }
            b.next_in = (char*)s.input;
            b.avail_in = (unsigned)got;
        }
        unsigned given = b.avail_in;
        b.next_out = (char*)s.output;
        b.avail_out = OUTPUT_SIZE;
        code = BZ2_bzDecompress(&b);
        uint32_t produced = OUTPUT_SIZE - b.avail_out;
        // bzip2 hands out a decoded block in full buffers: written as they come.
        result = Drain(s, produced, true);
        if (result == EXTRACT_BAD_DATA) code = BZ_DATA_ERROR;
        if (code != BZ_OK && code != BZ_STREAM_END) gSetup.decompressError = DECOMP_FILE_BZIP2_DATA | (code & 0xFF);
        if (result != EXTRACT_OK || code == BZ_STREAM_END) break;
        if (code != BZ_OK) { result = code == BZ_MEM_ERROR ? EXTRACT_NO_MEMORY : EXTRACT_BAD_DATA; break; }
        // Called without input and nothing came out: the stream was cut short.
        if (given == 0 && produced == 0) { result = EXTRACT_BAD_DATA; break; }
    }
    BZ2_bzDecompressEnd(&b);
    return result;
}

}  // namespace

int ExtractEntryData(HANDLE out, HANDLE* source, uint32_t storedSize, uint32_t limit, uint32_t* size,
                     uint32_t* checksum) {
    if (size) *size = 0;
    if (checksum) *checksum = 0;
    // Package data always has its method byte; a downloaded file is taken whole.
    if (storedSize == 0 && *source == gSetup.volumeHandle) return EXTRACT_BAD_DATA;
    uint8_t method;
    if (ReadPackageBytes(source, &method, 1) != 0) return EXTRACT_BAD_DATA;
    uint32_t n = storedSize ? storedSize - 1 : GetFileLength(*source) - GetFilePosition(*source);
    if (n == 0) return EXTRACT_OK;
    if (method != METHOD_ZLIB && method != METHOD_BZIP2) return EXTRACT_BAD_DATA;
    Stream s = {out, source, n, limit, (uint8_t*)AllocZeroed(INPUT_SIZE), (uint8_t*)AllocZeroed(OUTPUT_SIZE), 0, 0, 0};
    int result = EXTRACT_NO_MEMORY;
    if (s.input && s.output) result = method == METHOD_ZLIB ? InflateToFile(s) : Bunzip2ToFile(s);
    FreeMemory(s.input);
    FreeMemory(s.output);
    if (size) *size = s.size;
    if (checksum) *checksum = s.checksum;
    return result;
}

int MapExtractResult(int result, const char* name, const char* name2) {
    int state = 31;
    if (result == EXTRACT_NO_MEMORY) state = 12;
    else if (result == EXTRACT_READ_ERROR) state = 18;
    else if (result == EXTRACT_WRITE_ERROR) state = 19, name = name2 ? name2 : "";
    CopyString(gSetup.errorDetail, name, PATH_SIZE);
    return state;
}

uint32_t FileChecksum(HANDLE file) {
    const uint32_t chunk = 16384;
    uint8_t* buffer = (uint8_t*)AllocZeroed(chunk);
    if (!buffer) return 0;
    uint32_t h = 0;
    DWORD got;
    while (ReadFile(file, buffer, chunk, &got, 0) && got > 0) h = FoldChecksum(h, buffer, got);
    FreeMemory(buffer);
    return h;
}

bool FileMatches(const char* path, uint32_t size, uint32_t checksum) {
    HANDLE h = OpenExistingFile(path, OPEN_READ);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool same = GetFileLength(h) == size && FileChecksum(h) == checksum;
    CloseFileHandle(h);
    return same;
}

bool ReplaceExtension(char* s, const char* ext, uint32_t capacity) {
    char* dot = FindLastChar(s, '.');
    char* slash = FindLastChar(s, '\\');
    if (dot && dot > slash) *dot = 0;
    if (StrLen(s) + StrLen(ext) >= capacity) return false;
    AppendString(s, ext, capacity);
    return true;
}

HANDLE TempName(char* out, const char* path, const char* ext) {
    CopyString(out, path, PATH_SIZE);
    if (StrLen(path) >= PATH_SIZE || !ReplaceExtension(out, ext, PATH_SIZE)) {
        out[0] = 0;
        return INVALID_HANDLE_VALUE;
    }
    char* last = out + StrLen(out) - 1;
    for (;;) {
        // Creating it only when no file has the name tests and takes the
        // name in one call.
        // With delete access, so that it can be renamed while open (NT).
        HANDLE h = CreateFileA(out, gSetup.isWindowsNT ? GENERIC_WRITE | DELETE : GENERIC_WRITE, 0, 0, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, 0);
        if (h != INVALID_HANDLE_VALUE) return h;
        // Any existing file counts, also one that cannot be opened: a
        // temporary file never replaces something that is already there.
        DWORD error = GetLastError();
        if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || *last >= 'Z') return INVALID_HANDLE_VALUE;
        (*last)++;
    }
}
