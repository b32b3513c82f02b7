// Thin file wrappers with fixed result codes, used by every part of the
// runtime that touches files. Positions and lengths are 32-bit.
#pragma once
#include <windows.h>
#include <stdint.h>

enum { OPEN_READ = 0, OPEN_WRITE_EXCLUSIVE = 1, OPEN_READ_WRITE = 2 };

bool FileExists(const char* name);
HANDLE OpenExistingFile(const char* name, int mode);
HANDLE CreateNewFile(const char* name);
int ReadExact(HANDLE h, void* buffer, uint32_t n);         // 0 ok, 1 failed or short
int WriteExact(HANDLE h, const void* buffer, uint32_t n);  // 0 ok, 2 failed, 3 short
uint32_t GetFilePosition(HANDLE h);
uint32_t SeekFromStart(HANDLE h, uint32_t distance);
uint32_t SeekFromCurrent(HANDLE h, int32_t distance);
uint32_t SeekFromEnd(HANDLE h, int32_t distance);
uint32_t GetFileLength(HANDLE h);
BOOL CloseFileHandle(HANDLE h);
