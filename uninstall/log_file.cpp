// Finding, reading and checking the uninstall log, and the texts it carries.
#include "app/memory.h"
#include "format/program_image.h"
#include "package/file_io.h"
#include "uninstall/uninstall.h"

namespace {

const uint32_t HEADER_BYTES = 4096, KEY_SIZE = WORK_PATH_SIZE;

// For logs without texts of their own (written by an older builder).
const char* const kEnglish[UT_COUNT] = {
    "Uninstall",
    "Remove the program and all of its components?",
    "Removing the program from your computer...",
    "The program was removed from your computer.",
    "Some files are in use. They will be removed when Windows restarts.",
    "These folders hold files that were not installed, and stay:\n%s",
    "These could not be removed:\n%s",
    "This file is in use:\n%s\n\nClose the program that uses it and click Retry, or click Cancel to remove it when "
    "Windows restarts.",
};

// The bytes [from, to) of a file; null when they cannot be read.
uint8_t* ReadRange(HANDLE file, uint32_t from, uint32_t to) {
    uint8_t* bytes = (uint8_t*)AllocZeroed(to - from);
    if (bytes && (SeekFromStart(file, from) != from || ReadExact(file, bytes, to - from) != 0)) FreeAndClear(&bytes);
    return bytes;
}

// The log appended to the program: the bytes behind its image, when they
// start a log block.
bool ReadAppendedLog() {
    HANDLE file = OpenExistingFile(gRun.program, OPEN_READ);
    if (file == INVALID_HANDLE_VALUE) return false;
    uint32_t length = GetFileLength(file);
    uint32_t headerBytes = length < HEADER_BYTES ? length : HEADER_BYTES;
    uint8_t* headers = length != INVALID_FILE_SIZE ? ReadRange(file, 0, headerBytes) : 0;
    uint32_t end = headers ? ProgramImageEnd(headers, headerBytes) : 0;
    if (end > length) end = 0;  // an image that claims more than the file holds
    FreeMemory(headers);
    uint8_t start[BLOCK_HEADER_SIZE];
    if (end && length - end >= sizeof(start) && SeekFromStart(file, end) == end &&
        ReadExact(file, start, sizeof(start)) == 0 && StartsLogBlock(ByteView{start, sizeof(start)}))
        gRun.log = ByteView{ReadRange(file, end, length), length - end};
    CloseFileHandle(file);
    return gRun.log.data != 0;
}

// The log in the ".dat" file beside the program: the whole file.
bool ReadLogBeside() {
    HANDLE file = OpenExistingFile(gRun.beside, OPEN_READ);
    if (file == INVALID_HANDLE_VALUE) return false;
    uint32_t length = GetFileLength(file);
    if (length != INVALID_FILE_SIZE && length > 0) gRun.log = ByteView{ReadRange(file, 0, length), length};
    CloseFileHandle(file);
    gRun.logBeside = gRun.log.data != 0;
    return gRun.logBeside;
}

bool FitsPath(const LogText& folder, const LogText& name) {
    // "." stands for the program's folder; the rest joins with a backslash.
    uint32_t n = folder.length + 1 + name.length;
    if (folder.chars[0] == '.') n += StrLen(gRun.folder);
    return folder.length > 0 && n < PATH_SIZE;
}

// What the format allows but no installation writes: texts that leave
// no path, keys outside the predefined roots.
bool IsUsable(uint16_t id, uint32_t at) {
    uint32_t p = at;
    if (id == ULOG_FILES) {
        LogFileRecord r;
        return ReadLogFileRecord(gRun.log, &p, &r) && FitsPath(r.folder, r.name);
    }
    if (id == ULOG_SHORTCUTS) {
        LogShortcutRecord r;
        return ReadLogShortcutRecord(gRun.log, &p, &r) && r.name.length && FitsPath(r.folder, r.name) &&
               (!r.actual.length || FitsPath(r.actual, r.name));
    }
    LogKeyRecord r;
    return ReadLogKeyRecord(gRun.log, &p, &r) && r.root >= 0x80000000u && r.root <= 0x80000006u && r.key.length &&
           r.key.length < KEY_SIZE;
}

// A text of the log as a string of its own.
const char* TextCopy(const LogText& t) {
    char* s = (char*)AllocZeroed(t.length + 1);
    if (s) CopyBytes(s, t.chars, t.length);
    return s;
}

void TakeTexts(ByteView body) {
    uint32_t at = LOG_FIRST_RECORD, count = LogRecordCount(body);
    for (uint32_t i = 0; i < count && i < UT_COUNT; i++) {
        LogText t;
        ReadLogText(body, &at, &t);
        const char* s = t.length ? TextCopy(t) : 0;
        if (s) gRun.texts[i] = s;
    }
}

// Notes where each record lies, checks what the format cannot, and takes
// the texts of the last installation.
bool IndexRecords() {
    uint32_t capacity = gRun.log.size / 4;  // a record takes more than four bytes
    gRun.records = (LogRecordAt*)AllocZeroed(capacity * sizeof(LogRecordAt));
    if (!gRun.records) return false;
    for (uint32_t at = 0; at < gRun.log.size;) {
        uint16_t id;
        ByteView body;
        ReadLogBlock(gRun.log, &at, &id, &body);
        if (id == ULOG_TEXTS) TakeTexts(body);
        if (id != ULOG_FILES && id != ULOG_SHORTCUTS && id != ULOG_REGISTRY_KEYS) continue;
        uint32_t count = LogRecordCount(body);
        uint32_t p = (uint32_t)(body.data - gRun.log.data) + LOG_FIRST_RECORD;
        for (uint32_t i = 0; i < count; i++) {
            if (gRun.recordCount == capacity || !IsUsable(id, p)) return false;
            gRun.records[gRun.recordCount++] = LogRecordAt{p, id};
            LogFileRecord file;
            LogShortcutRecord shortcut;
            LogKeyRecord key;
            if (id == ULOG_FILES) ReadLogFileRecord(gRun.log, &p, &file);
            else if (id == ULOG_SHORTCUTS) ReadLogShortcutRecord(gRun.log, &p, &shortcut);
            else ReadLogKeyRecord(gRun.log, &p, &key);
        }
    }
    return true;
}

// The program's path in long names: the log's records are compared with it
// (Windows 95 and NT 4 have no GetLongPathNameA and keep the path given).
void UseLongPath(char* path) {
    typedef DWORD(WINAPI * GetLongPathNameFn)(LPCSTR, LPSTR, DWORD);
    GetLongPathNameFn longPath =
        (GetLongPathNameFn)(void*)GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetLongPathNameA");
    char full[PATH_SIZE];
    DWORD n = longPath ? longPath(path, full, PATH_SIZE) : 0;
    if (n && n < PATH_SIZE) CopyString(path, full, PATH_SIZE);
}

}  // namespace

bool LoadLog() {
    for (int i = 0; i < UT_COUNT; i++) gRun.texts[i] = kEnglish[i];
    UseLongPath(gRun.program);
    CopyString(gRun.folder, gRun.program, PATH_SIZE);
    char* slash = FindLastChar(gRun.folder, '\\');
    if (slash) *slash = 0;
    // uninst.exe -> uninst.dat
    CopyString(gRun.beside, gRun.program, PATH_SIZE);
    char* dot = FindLastChar(gRun.beside, '.');
    if (dot && dot > FindLastChar(gRun.beside, '\\')) *dot = 0;
    if (StrLen(gRun.beside) + 4 >= PATH_SIZE) return false;
    AppendString(gRun.beside, ".dat", PATH_SIZE);
    if (!slash || (!ReadAppendedLog() && !ReadLogBeside())) return false;
    return CheckUninstallLog(gRun.log) && IndexRecords();
}
