// Finding the package behind the program image, reading and decompressing
// block bodies, and the one byte reader of package and file data.
#pragma once
#include <windows.h>
#include <stdint.h>
#include "format/views.h"

enum {
    READ_OK = 0,
    READ_FAILED = 1,
    READ_NO_MEMORY = 5,
    READ_BAD_DATA = 31,
};
enum { DECOMP_OK = 0, DECOMP_BAD_DATA = 1, DECOMP_NO_MEMORY = 2, DECOMP_READ_ERROR = 3 };

bool LocatePackage(HANDLE file);
// Reads the next header of the block walk. False at a read error.
bool ReadBlockHeader(HANDLE file, BlockHeader* header);
// The same, also false when the body of a block other than the file data
// would run past the end of the file (fileLength bytes): a truncated
// package. Refusing it early also keeps a walk moving forward.
bool ReadCheckedBlockHeader(HANDLE file, uint32_t fileLength, BlockHeader* header);
// Where the files' data of the package in file starts (behind the file
// data block's header and length): the length of the image and blocks
// alone. 0 when there is no package or its blocks are damaged.
uint32_t FindFileDataOffset(HANDLE file);
int ReadBlockBody(HANDLE file, const BlockHeader& header, uint8_t** out, uint32_t* outLength);
int DecompressBlock(uint8_t* out, HANDLE* file, uint32_t unpacked, uint32_t inputLength);
int InflateToMemory(uint8_t* out, HANDLE* file, uint32_t unpacked, uint32_t inputLength);
int Bunzip2ToMemory(uint8_t* out, HANDLE* file, uint32_t unpacked, uint32_t inputLength);
int ReadPackageBytes(HANDLE* file, void* buffer, uint32_t n);

// Closes the open data volume and opens the next one; the invalid handle
// when it is missing or damaged (or the user gave up asking for its disk).
HANDLE OpenNextVolume();
