// Streaming decompression of block bodies straight into their final buffer,
// through one 8 KB input buffer.
#include "package/reader.h"
#include "app/context.h"
#include "app/memory.h"
#include "package/codec_memory.h"

static const uint32_t INPUT_CHUNK = 8192;
static const int READ_FAILURE_CODE = -10;


// Next input chunk of a stream with `*remaining` bytes left in its block.
// Returns the chunk length (0 at the end), or -1 when the read failed.
static int32_t NextChunk(HANDLE* file, uint8_t* buffer, uint32_t* remaining) {
    uint32_t n = *remaining < INPUT_CHUNK ? *remaining : INPUT_CHUNK;
    if (n == 0) return 0;
    if (ReadPackageBytes(file, buffer, n) != 0) return -1;
    *remaining -= n;
    return (int32_t)n;
}

int InflateToMemory(uint8_t* out, HANDLE* file, uint32_t unpacked, uint32_t inputLength) {
    uint8_t* input = (uint8_t*)AllocZeroed(INPUT_CHUNK);
    if (!input) return DECOMP_NO_MEMORY;
    z_stream z;
    int code = StartInflate(&z);
    z.next_out = out;
    z.avail_out = unpacked;
    bool started = code == Z_OK;
    if (!started) {
        gSetup.decompressError = DECOMP_BLOCK_ZLIB_INIT | (code & 0xFF);
    } else {
        uint32_t remaining = inputLength;
        for (;;) {
            if (z.avail_in == 0) {
                int32_t got = NextChunk(file, input, &remaining);
                if (got < 0) { code = READ_FAILURE_CODE; break; }
                if (got == 0) break;
                z.next_in = input;
                z.avail_in = (uInt)got;
            }
            code = inflate(&z, Z_NO_FLUSH);
            if (code == Z_OK) continue;
            if (code != Z_STREAM_END) gSetup.decompressError = DECOMP_BLOCK_ZLIB_DATA | (code & 0xFF);
            break;
        }
        if (code == Z_OK || code == Z_STREAM_END) {
            // Input that ends before the stream does, or a stream that needs
            // more room than declared, fails here.
            do code = inflate(&z, Z_FINISH); while (code == Z_OK);
            if (code != Z_STREAM_END) gSetup.decompressError = DECOMP_BLOCK_ZLIB_DATA | (code & 0xFF);
        }
        // A body shorter than its declared length is as damaged as a longer one.
        if (code == Z_STREAM_END && z.total_out != unpacked) code = Z_DATA_ERROR;
        inflateEnd(&z);
    }
    FreeMemory(input);
    if (code == Z_OK || code == Z_STREAM_END) {
        gSetup.decompressError = 0;
        return DECOMP_OK;
    }
    if (code == READ_FAILURE_CODE) return DECOMP_READ_ERROR;
    if (code == Z_MEM_ERROR) return DECOMP_NO_MEMORY;
    return DECOMP_BAD_DATA;
}

int Bunzip2ToMemory(uint8_t* out, HANDLE* file, uint32_t unpacked, uint32_t inputLength) {
    uint8_t* input = (uint8_t*)AllocZeroed(INPUT_CHUNK);
    if (!input) return DECOMP_NO_MEMORY;
    bz_stream s;
    int code = StartBunzip2(&s);
    if (code != BZ_OK) {
        gSetup.decompressError = DECOMP_BLOCK_BZIP2_INIT | (code & 0xFF);
    } else {
        s.next_out = (char*)out;
        s.avail_out = unpacked;
        uint32_t remaining = inputLength;
        for (;;) {
            if (s.avail_in == 0) {
                int32_t got = NextChunk(file, input, &remaining);
                if (got < 0) { code = READ_FAILURE_CODE; break; }
                if (got == 0) { code = BZ_DATA_ERROR; break; }  // input ended before the stream
                s.next_in = (char*)input;
                s.avail_in = (unsigned)got;
            }
            unsigned inBefore = s.avail_in, outBefore = s.avail_out;
            code = BZ2_bzDecompress(&s);
            if (code == BZ_STREAM_END) break;
            if (code != BZ_OK) {
                gSetup.decompressError = DECOMP_BLOCK_BZIP2_DATA | (code & 0xFF);
                break;
            }
            if (s.avail_in == inBefore && s.avail_out == outBefore) {
                code = BZ_DATA_ERROR;  // no room left for what the stream still holds
                break;
            }
        }
        if (code == BZ_STREAM_END && s.total_out_lo32 != unpacked) code = BZ_DATA_ERROR;
        BZ2_bzDecompressEnd(&s);
    }
    FreeMemory(input);
    if (code == BZ_STREAM_END) return DECOMP_OK;
    if (code == READ_FAILURE_CODE) return DECOMP_READ_ERROR;
    if (code == BZ_MEM_ERROR) return DECOMP_NO_MEMORY;
    return DECOMP_BAD_DATA;
}
