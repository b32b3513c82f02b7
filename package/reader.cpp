#include "package/reader.h"
#include "app/context.h"
#include "app/memory.h"
#include "format/container.h"
#include "package/file_io.h"
#include "wizard/pump.h"

static const DWORD PUMP_INTERVAL_MS = 15;

bool LocatePackage(HANDLE file) {
    SeekFromStart(file, PACKAGE_SEARCH_START);
    uint32_t length = GetFileLength(file);
    uint32_t n = length < PACKAGE_SEARCH_LENGTH ? length : PACKAGE_SEARCH_LENGTH;
    if (!gSetup.searchBuffer) {
        gSetup.searchBuffer = (uint8_t*)AllocZeroed(PACKAGE_SEARCH_LENGTH + 8);
        if (!gSetup.searchBuffer) return false;
    }
    DWORD got = 0;
    if (!ReadFile(file, gSetup.searchBuffer, n, &got, 0)) got = 0;
    // Only the bytes actually read are searched: a signature counts when all
    // six of its bytes lie inside them.
    uint32_t at = FindPackageSignature(gSetup.searchBuffer, got, PACKAGE_SEARCH_START);
    if (at == 0) return false;
    gSetup.firstBlockOffset = at + sizeof(PACKAGE_MAGIC);
    return true;
}

bool ReadBlockHeader(HANDLE file, BlockHeader* header) {
    uint8_t raw[BLOCK_HEADER_SIZE];
    if (ReadExact(file, raw, sizeof(raw)) != 0) return false;
    *header = ParseBlockHeader(raw);
    return true;
}

bool ReadCheckedBlockHeader(HANDLE file, uint32_t fileLength, BlockHeader* header) {
    if (!ReadBlockHeader(file, header)) return false;
    uint32_t position = GetFilePosition(file);
    return header->id == BLOCK_FILE_DATA || (position <= fileLength && header->size <= fileLength - position);
}

uint32_t FindFileDataOffset(HANDLE file) {
    if (!LocatePackage(file)) return 0;
    uint32_t length = GetFileLength(file);
    SeekFromStart(file, gSetup.firstBlockOffset);
    BlockHeader h;
    while (ReadCheckedBlockHeader(file, length, &h)) {
        uint32_t position = GetFilePosition(file);
        if (h.id == BLOCK_FILE_DATA) return length - position >= FILE_DATA_PREFIX ? position + FILE_DATA_PREFIX : 0;
        SeekFromStart(file, position + h.size);
    }
    return 0;
}

int ReadBlockBody(HANDLE file, const BlockHeader& header, uint8_t** out, uint32_t* outLength) {
    *out = 0;
    uint32_t length = header.size;
    bool compressed = (header.flags & BLOCKF_COMPRESSED) != 0;
    if (compressed) {
        // Unpacked length and method byte must both lie inside the body.
        if (header.size < COMPRESSED_PREFIX_SIZE) return READ_BAD_DATA;
        uint8_t raw[4];
        if (ReadExact(file, raw, 4) != 0) return READ_FAILED;
        length = GetU32(raw);
    }
    if (outLength) *outLength = length;
    uint8_t* buffer = (uint8_t*)AllocZeroed(length);
    if (!buffer) return READ_NO_MEMORY;
    if (!compressed) {
        if (ReadExact(file, buffer, length) != 0) {
            FreeMemory(buffer);
            return READ_FAILED;
        }
    } else if (DecompressBlock(buffer, &file, length, header.size - 4) != DECOMP_OK) {
        FreeMemory(buffer);
        return READ_BAD_DATA;
    }
    *out = buffer;
    return READ_OK;
}

int DecompressBlock(uint8_t* out, HANDLE* file, uint32_t unpacked, uint32_t inputLength) {
    uint8_t method;
    int status = ReadPackageBytes(file, &method, 1);
    if (status != 0) return status;
    if (method != METHOD_ZLIB && method != METHOD_BZIP2) return DECOMP_BAD_DATA;
    if (inputLength == 0) inputLength = GetFileLength(*file);  // the rest of the file
    else inputLength--;
    // No stream at all only stands for nothing: a body that claims bytes
    // without one is damaged, not a buffer of zeros.
    if (inputLength == 0) return unpacked == 0 ? DECOMP_OK : DECOMP_BAD_DATA;
    if (method == METHOD_ZLIB) return InflateToMemory(out, file, unpacked, inputLength);
    return Bunzip2ToMemory(out, file, unpacked, inputLength);
}

int ReadPackageBytes(HANDLE* file, void* buffer, uint32_t n) {
    int status = 0;
    if (*file != gSetup.volumeHandle) {
        status = ReadExact(*file, buffer, n);
    } else {
        uint8_t* p = (uint8_t*)buffer;
        uint32_t left = n;
        while (left > 0) {
            if (left <= gSetup.volumeBytesLeft) {
                status = ReadExact(*file, p, left);
                if (status == 0) gSetup.volumeBytesLeft -= left;
                break;
            }
            uint32_t part = gSetup.volumeBytesLeft;
            if (part > 0) {
                status = ReadExact(*file, p, part);
                if (status != 0) break;
                p += part;
                left -= part;
            }
            gSetup.volumeBytesLeft = 0;
            *file = OpenNextVolume();
            if (*file == INVALID_HANDLE_VALUE) {
                status = 1;
                break;
            }
        }
    }
    // Pending messages are handled every 4 KB read, but not more often than
    // every few milliseconds: each look at the queue costs a round trip to
    // the window system, which a fast read of many small chunks would pay
    // thousands of times a second.
    gSetup.pumpCountdown -= (int32_t)n;
    if (gSetup.pumpCountdown <= 0) {
        gSetup.pumpCountdown = 4096;
        DWORD now = GetTickCount();
        if (now - gSetup.lastPumpTick >= PUMP_INTERVAL_MS) {
            gSetup.lastPumpTick = now;
            PumpMessages(false);
        }
    }
    return status;
}
