// The uninstall log as the uninstaller reads it: blocks in the package's
// block form behind the uninstaller's program, or in a ".dat" file beside
// it, each record read through the length of its block. The runtime writes
// the log (system/uninstall_log.h); the tests read it with the same views.
#pragma once
#include "format/bytes.h"
#include "format/layout.h"
#include "format/views.h"

// A log string: a u16 length, then that many characters, no terminator.
struct LogText {
    const char* chars;
    uint32_t length;
};

// A file record; a folder the installation made has an empty name.
struct LogFileRecord {
    LogText folder, name;
    uint8_t flags;  // ULF_*
};

struct LogShortcutRecord {
    uint8_t depth;  // backslashes in the sub-folder below its special folder
    LogText folder, actual, name;
};

struct LogKeyRecord {
    uint32_t root;  // handle value of a predefined key, 0x80000001 HKEY_CURRENT_USER ...
    LogText key;
};

// Each reads the record at *at of a block body and moves *at behind it.
// False when the record leaves the body or a text holds a NUL (a path cut
// there would name another file).
bool ReadLogText(ByteView body, uint32_t* at, LogText* out);
bool ReadLogFileRecord(ByteView body, uint32_t* at, LogFileRecord* out);
bool ReadLogShortcutRecord(ByteView body, uint32_t* at, LogShortcutRecord* out);
bool ReadLogKeyRecord(ByteView body, uint32_t* at, LogKeyRecord* out);

// The block at *at of a log: its id and body, which lies inside the log;
// *at moves behind it. False when the header or the body leaves the log.
bool ReadLogBlock(ByteView log, uint32_t* at, uint16_t* id, ByteView* body);

// True when the first bytes of `bytes` are the header of a block that an
// uninstall log holds (any ULOG_ id).
bool StartsLogBlock(ByteView bytes);

// True when `log` is a whole uninstall log: blocks of the known kinds, each
// filled exactly by its records, the last one an end block that ends at
// the log's last byte, and at least one file block (one installation). A
// log that a kept uninstaller gathered holds several installations.
bool CheckUninstallLog(ByteView log);

// Blocks of files, shortcuts, registry keys and texts start with a u32
// count; their records follow from LOG_FIRST_RECORD on.
enum { LOG_FIRST_RECORD = 4 };
uint32_t LogRecordCount(ByteView body);  // 0 when the body is too short

