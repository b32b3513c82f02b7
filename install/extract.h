// Decompressing an entry's stored data into a file, the file checksum and
// the temporary names written beside a target.
#pragma once
#include <windows.h>
#include <stdint.h>

enum { EXTRACT_OK = 0, EXTRACT_BAD_DATA = 1, EXTRACT_NO_MEMORY = 2, EXTRACT_READ_ERROR = 3, EXTRACT_WRITE_ERROR = 4 };

// Decompresses storedSize bytes (method byte first) from the current
// position of *source into out. More than limit bytes of output is bad data:
// a stream never writes beyond the size its entry declares. size and
// checksum (may be null) receive the bytes written and their checksum.
int ExtractEntryData(HANDLE out, HANDLE* source, uint32_t storedSize, uint32_t limit, uint32_t* size,
                     uint32_t* checksum);
// errorState for an extraction result; sets errorDetail (name2 may be null).
int MapExtractResult(int result, const char* name, const char* name2);
// RollingChecksum (format/checksum.h) of n more bytes, the same value in
// less time: the extraction folds every byte of every file into it.
uint32_t FoldChecksum(uint32_t h, const uint8_t* data, uint32_t n);
// Checksum of an open file from its current position to its end; 0 without memory.
uint32_t FileChecksum(HANDLE file);
// True when the file at path has exactly this size and checksum.
bool FileMatches(const char* path, uint32_t size, uint32_t checksum);

// Replaces the extension of s (or appends ext); false when it does not fit.
bool ReplaceExtension(char* s, const char* ext, uint32_t capacity);
// Creates the temporary file beside path under a name that no file has yet:
// its extension replaced by ext, whose last character counts up from ext's.
// The name goes to out (260 bytes), the file is open for writing with no
// sharing. INVALID_HANDLE_VALUE when it cannot be created, when the name
// does not fit (out is then empty) or every letter up to Z is taken.
HANDLE TempName(char* out, const char* path, const char* ext);
