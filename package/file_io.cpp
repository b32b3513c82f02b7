/*
 * Wraps the Win32 file calls, turning their results into small codes and 32-bit positions. Reads,
 * writes and seeks on one handle share its file pointer, so the order of calls on that handle
 * decides which bytes are meant.
 */
#include "package/file_io.h"

bool FileExists(const char* name) {
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(name, &data);
    if (h == INVALID_HANDLE_VALUE) return false;
    FindClose(h);
    return true;
}

HANDLE OpenExistingFile(const char* name, int mode) {
    // Unless the mode is exclusive, others may open the file for reading meanwhile, but not for
    // writing.
    DWORD access = GENERIC_READ, share = FILE_SHARE_READ;
    if (mode == OPEN_WRITE_EXCLUSIVE) {
        access = GENERIC_WRITE;
        share = 0;
    } else if (mode == OPEN_READ_WRITE) {
        access = GENERIC_READ | GENERIC_WRITE;
    }
    return CreateFileA(name, access, share, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
}

HANDLE CreateNewFile(const char* name) {
    return CreateFileA(name, GENERIC_WRITE, 0, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
}

int ReadExact(HANDLE h, void* buffer, uint32_t n) {
    DWORD got = 0;
    // ReadFile also succeeds at the end of the file with fewer bytes, so the count decides.
    if (!ReadFile(h, buffer, n, &got, 0) || got != n) return 1;
    return 0;
}

int WriteExact(HANDLE h, const void* buffer, uint32_t n) {
    DWORD put = 0;
    if (!WriteFile(h, buffer, n, &put, 0)) return 2;
    return put == n ? 0 : 3;
}

uint32_t GetFilePosition(HANDLE h) { return SetFilePointer(h, 0, 0, FILE_CURRENT); }
uint32_t SeekFromStart(HANDLE h, uint32_t d) { return SetFilePointer(h, (LONG)d, 0, FILE_BEGIN); }
uint32_t SeekFromCurrent(HANDLE h, int32_t d) { return SetFilePointer(h, d, 0, FILE_CURRENT); }
uint32_t SeekFromEnd(HANDLE h, int32_t d) { return SetFilePointer(h, d, 0, FILE_END); }

uint32_t GetFileLength(HANDLE h) {
    // The length is found by moving to the end, so the caller's position is noted and restored.
    uint32_t here = GetFilePosition(h);
    uint32_t end = SeekFromEnd(h, 0);
    SeekFromStart(h, here);
    return end;
}

BOOL CloseFileHandle(HANDLE h) { return CloseHandle(h); }
