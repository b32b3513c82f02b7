/*
 * Builds the uninstall log in one growing memory buffer and moves it to and from the end of a
 * file. A block is opened by BeginLogBlock, filled with records and closed by EndLogBlock;
 * WriteLogEnd then adds the end header that marks the log as complete. The writers append through
 * WriteLogBytes, whose failed flag persists, so a caller can write a whole log and check once.
 * AppendLogToUninstaller puts a new log in place of an earlier end header, which joins old and new
 * blocks into one chain, and ReadLogBehindProgram walks that chain.
 */
#include "system/uninstall_log.h"
#include "app/context.h"
#include "app/memory.h"
#include "format/bytes.h"
#include "format/program_image.h"
#include "package/file_io.h"

namespace {

enum { STATE_CANNOT_OPEN = 16, STATE_WRITE_ERROR = 19, STATE_DISK_FULL = 20 };

void PutHeader(uint8_t* p, uint16_t id, uint16_t flags, uint32_t size) {
    PutU16(p + BH_ID, id);
    PutU16(p + BH_FLAGS, flags);
    PutU32(p + BH_SIZE, size);
}

// Texts in the log are paths, far shorter than a u16 can count.
void WriteLogLength(UninstallLog* log, uint32_t n) {
    uint8_t length[2];
    PutU16(length, (uint16_t)n);
    WriteLogBytes(log, length, 2);
}

// Returns 0 or a STATE_ code. Result 3 of WriteExact is kept apart as a full disk; a failed seek
// and other failures count as write errors.
int WriteAt(HANDLE file, uint32_t position, const uint8_t* bytes, uint32_t n) {
    if (SeekFromStart(file, position) != position) return STATE_WRITE_ERROR;
    int result = WriteExact(file, bytes, n);
    return result == 0 ? 0 : result == 3 ? STATE_DISK_FULL : STATE_WRITE_ERROR;
}

// Flushes, then reads the n bytes at position back and compares them.
bool ReadsBack(HANDLE file, uint32_t position, const uint8_t* bytes, uint32_t n) {
    uint8_t buffer[512];
    if (!FlushFileBuffers(file) || SeekFromStart(file, position) != position) return false;
    while (n > 0) {
        uint32_t part = n < sizeof(buffer) ? n : sizeof(buffer);
        if (ReadExact(file, buffer, part) != 0) return false;
        for (uint32_t i = 0; i < part; i++)
            if (buffer[i] != bytes[i]) return false;
        bytes += part;
        n -= part;
    }
    return true;
}

}  // namespace

// Grows the buffer to twice the size needed: with 100 bytes used of 120, adding 50 needs 150 and
// allocates 300. The limit on needed keeps the doubling within 32 bits. Growing moves the data, so
// positions in the log must be kept as offsets, not pointers.
void WriteLogBytes(UninstallLog* log, const void* bytes, uint32_t n) {
    if (log->failed) return;
    if (n > log->capacity - log->size) {
        uint32_t needed = log->size + n;
        uint8_t* grown = needed < 0x10000000 ? (uint8_t*)AllocZeroed(needed * 2) : 0;
        if (!grown) {
            log->failed = true;
            return;
        }
        CopyBytes(grown, log->data, log->size);
        FreeMemory(log->data);
        log->data = grown;
        log->capacity = needed * 2;
    }
    CopyBytes(log->data + log->size, bytes, n);
    log->size += n;
}

void WriteLogString(UninstallLog* log, const char* text) {
    uint32_t n = StrLen(text);
    WriteLogLength(log, n);
    WriteLogBytes(log, text, n);
}

// Writes folder, name and flags. With uninstallerDir "C:\App\", the target "C:\App\bin\a.exe" is
// stored as ".\bin" and "a.exe", and "C:\App\b.txt" as "." and "b.txt"; a target elsewhere keeps
// its full folder. The prefix match relies on the directory ending in a backslash.
void WriteFileRecord(UninstallLog* log, uint8_t flags) {
    const char* target = gSetup.workPath;
    const char* dir = gSetup.uninstallerDir;
    uint32_t prefix = 0;  // "." for the uninstaller's folder, ".\" before one below it
    if (dir[0] && StartsWithNoCase(target, dir)) {
        target += StrLen(dir);
        prefix = 1;
    }
    const char* slash = FindLastChar(target, '\\');
    uint32_t n = slash ? (uint32_t)(slash - target) : 0;
    if (prefix && slash) prefix = 2;
    WriteLogLength(log, prefix + n);
    WriteLogBytes(log, ".\\", prefix);
    WriteLogBytes(log, target, n);
    WriteLogString(log, slash ? slash + 1 : target);
    WriteLogBytes(log, &flags, 1);
}

// n counts the folder with its backslash, so it must be at least 1: for "C:\Menu\App.lnk" it is 8,
// giving "C:\Menu" and "App.lnk". RemoveLoggedShortcuts reads the fields in this order.
void WriteShortcutRecord(UninstallLog* log, uint8_t depth, const char* linkPath, uint32_t n, const char* actual) {
    WriteLogBytes(log, &depth, 1);
    WriteLogLength(log, n - 1);
    WriteLogBytes(log, linkPath, n - 1);
    WriteLogString(log, actual);
    WriteLogString(log, linkPath + n);
}

// Reserves the header and a 4-byte record count, both filled in by EndLogBlock from the returned
// offset.
uint32_t BeginLogBlock(UninstallLog* log, uint16_t id) {
    uint32_t block = log->size;
    uint8_t start[BLOCK_HEADER_SIZE + 4] = {};
    PutHeader(start, id, 0, 0);
    WriteLogBytes(log, start, sizeof(start));
    return block;
}

void EndLogBlock(UninstallLog* log, uint32_t block, uint32_t count) {
    if (log->failed) return;
    uint8_t* p = log->data + block;
    // The size leaves out the header but includes the count: two records of 30 bytes give 64.
    PutHeader(p, GetU16(p + BH_ID), 0, log->size - block - BLOCK_HEADER_SIZE);
    PutU32(p + BLOCK_HEADER_SIZE, count);
}

void WriteLogEnd(UninstallLog* log) {
    uint8_t end[BLOCK_HEADER_SIZE];
    PutHeader(end, ULOG_END, ULOG_END_FLAGS, 0);
    WriteLogBytes(log, end, sizeof(end));
}

void FreeLog(UninstallLog* log) {
    FreeAndClear(&log->data);
    log->size = log->capacity = 0;
}

bool IsLogEnd(const uint8_t* header) {
    BlockHeader h = ParseBlockHeader(header);
    return h.id == ULOG_END && (h.flags & ULOG_END_FLAGS) && h.size == 0;
}

bool CarriesUninstallLog(const char* path) {
    HANDLE h = OpenExistingFile(path, OPEN_READ);
    if (h == INVALID_HANDLE_VALUE) return false;
    uint8_t raw[BLOCK_HEADER_SIZE];
    uint32_t length = GetFileLength(h);
    bool read = length >= sizeof(raw) && length != INVALID_FILE_SIZE &&
                SeekFromStart(h, length - sizeof(raw)) != INVALID_SET_FILE_POINTER && ReadExact(h, raw, sizeof(raw)) == 0;
    CloseFileHandle(h);
    return read && IsLogEnd(raw);
}

bool BesideLogPath(const char* uninstaller, char* out) {
    CopyString(out, uninstaller, PATH_SIZE);
    char* slash = FindLastChar(out, '\\');
    char* dot = FindLastChar(slash ? slash : out, '.');
    if (dot) *dot = 0;
    if (StrLen(out) + 4 >= PATH_SIZE) return false;
    AppendString(out, ".dat", PATH_SIZE);
    return true;
}

bool ReadLogBehindProgram(const char* path, UninstallLog* log) {
    HANDLE file = OpenExistingFile(path, OPEN_READ);
    if (file == INVALID_HANDLE_VALUE) return false;
    uint8_t buffer[2048];  // room for the headers of a program with 40 sections
    uint32_t length = GetFileLength(file);
    uint32_t n = length < sizeof(buffer) ? length : sizeof(buffer);
    uint32_t start = length != INVALID_FILE_SIZE && ReadExact(file, buffer, n) == 0 ? ProgramImageEnd(buffer, n) : 0;
    bool whole = start != 0 && start < length;
    // The first pass only checks that the blocks lead exactly to an end header at the end of the
    // file; the bytes are copied afterwards. An end header found earlier is passed over as an
    // empty block.
    for (uint32_t at = start; whole;) {
        whole = length - at >= BLOCK_HEADER_SIZE && SeekFromStart(file, at) == at &&
                ReadExact(file, buffer, BLOCK_HEADER_SIZE) == 0;
        if (!whole || (IsLogEnd(buffer) && at + BLOCK_HEADER_SIZE == length)) break;
        uint32_t size = GetU32(buffer + BH_SIZE);
        whole = size <= length - at - BLOCK_HEADER_SIZE;
        at += BLOCK_HEADER_SIZE + size;
    }
    if (whole && SeekFromStart(file, start) == start) {
        for (uint32_t left = length - start; left > 0 && whole;) {
            uint32_t part = left < sizeof(buffer) ? left : sizeof(buffer);
            whole = ReadExact(file, buffer, part) == 0;
            WriteLogBytes(log, buffer, part);
            left -= part;
        }
    }
    CloseFileHandle(file);
    return whole && !log->failed;
}

int AppendLogToUninstaller(const char* path, const UninstallLog* log) {
    HANDLE file = OpenExistingFile(path, OPEN_READ_WRITE);
    if (file == INVALID_HANDLE_VALUE) return STATE_CANNOT_OPEN;
    uint32_t length = GetFileLength(file);
    uint8_t tail[BLOCK_HEADER_SIZE];
    uint32_t start = length;
    if (length != INVALID_FILE_SIZE && length >= sizeof(tail) &&
        SeekFromStart(file, length - sizeof(tail)) == length - sizeof(tail) &&
        ReadExact(file, tail, sizeof(tail)) == 0 && IsLogEnd(tail))
        start = length - sizeof(tail);
    // The earlier end block keeps the file a complete uninstaller until the
    // rest of the new log is on the disk; only then does the new log's first
    // header replace it.
    const uint8_t* bytes = log->data;
    const uint32_t head = BLOCK_HEADER_SIZE;
    int result = length == INVALID_FILE_SIZE || log->size < head ? STATE_WRITE_ERROR : 0;
    // The first header's place is skipped here and filled last. The size check above keeps
    // log->size - head from wrapping.
    if (!result) result = WriteAt(file, start + head, bytes + head, log->size - head);
    if (!result && !FlushFileBuffers(file)) result = STATE_WRITE_ERROR;
    if (!result) result = WriteAt(file, start, bytes, head);
    if (!result && !ReadsBack(file, start, bytes, log->size)) result = STATE_WRITE_ERROR;
    // Undoes a failed append: the earlier end header goes back if there was one, then the file is
    // cut to its old length.
    if (result && length != INVALID_FILE_SIZE) {
        if (start < length) WriteAt(file, start, tail, head);
        SeekFromStart(file, length);
        SetEndOfFile(file);
    }
    CloseFileHandle(file);
    return result;
}

int WriteLogBeside(const char* path, const UninstallLog* log, bool extend) {
    if (extend && CarriesUninstallLog(path)) return AppendLogToUninstaller(path, log);
    // Creates an empty file, so the append below starts at offset 0. The handle is closed first
    // because that function opens the file itself.
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
    if (file == INVALID_HANDLE_VALUE) return STATE_CANNOT_OPEN;
    CloseFileHandle(file);
    int result = AppendLogToUninstaller(path, log);
    if (result) DeleteFileA(path);
    return result;
}
