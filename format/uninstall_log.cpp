/*
 * Reads an uninstall log in place, first its blocks and then the records in their bodies. The
 * texts and bodies handed out point into the caller's bytes, which must outlive them.
 * CheckUninstallLog steps through the log with ReadLogBlock and gives the bodies that hold records
 * to CheckRecords, which runs the public record readers over them.
 */
#include "format/uninstall_log.h"

namespace {

enum : uint32_t {
    OPTIONS_SIZE = 12,
};

bool HasRecords(uint16_t id) {
    return id == ULOG_FILES || id == ULOG_SHORTCUTS || id == ULOG_REGISTRY_KEYS || id == ULOG_TEXTS;
}

bool IsLogId(uint16_t id) { return HasRecords(id) || id == ULOG_UNINSTALL_OPTIONS || id == ULOG_END; }

// Every record of the block inside it and the block filled by them.
bool CheckRecords(uint16_t id, ByteView body) {
    uint32_t count;
    if (!ViewU32(body, 0, &count)) return false;
    uint32_t at = LOG_FIRST_RECORD;
    // An inflated count does no harm: a record takes at least two bytes, so the reads fail once
    // the body is used up.
    for (uint32_t i = 0; i < count; i++) {
        LogFileRecord file;
        LogShortcutRecord shortcut;
        LogKeyRecord key;
        LogText text;
        // The last arm takes any other id as texts, so the caller must have ruled out ids without
        // records.
        bool ok = id == ULOG_FILES           ? ReadLogFileRecord(body, &at, &file)
                  : id == ULOG_SHORTCUTS     ? ReadLogShortcutRecord(body, &at, &shortcut)
                  : id == ULOG_REGISTRY_KEYS ? ReadLogKeyRecord(body, &at, &key)
                                             : ReadLogText(body, &at, &text);
        if (!ok) return false;
    }
    return at == body.size;
}

}  // namespace

bool ReadLogText(ByteView body, uint32_t* at, LogText* out) {
    uint16_t n;
    if (!ViewU16(body, *at, &n) || !InBlock(body.size, *at + 2, n)) return false;
    const char* chars = (const char*)body.data + *at + 2;
    for (uint32_t i = 0; i < n; i++)
        if (chars[i] == 0) return false;
    out->chars = chars;
    out->length = n;
    *at += 2 + n;
    return true;
}

bool ReadLogFileRecord(ByteView body, uint32_t* at, LogFileRecord* out) {
    // Works on a copy of the cursor, so a failure midway leaves *at on the record's start. The
    // fields of out may be partly filled by then.
    uint32_t p = *at;
    if (!ReadLogText(body, &p, &out->folder) || !ReadLogText(body, &p, &out->name) || !InBlock(body.size, p, 1))
        return false;
    out->flags = body.data[p];
    *at = p + 1;
    return true;
}

bool ReadLogShortcutRecord(ByteView body, uint32_t* at, LogShortcutRecord* out) {
    uint32_t p = *at + 1;
    if (!InBlock(body.size, *at, 1)) return false;
    out->depth = body.data[*at];
    if (!ReadLogText(body, &p, &out->folder) || !ReadLogText(body, &p, &out->actual) ||
        !ReadLogText(body, &p, &out->name))
        return false;
    *at = p;
    return true;
}

bool ReadLogKeyRecord(ByteView body, uint32_t* at, LogKeyRecord* out) {
    uint32_t p = *at + 4;
    if (!ViewU32(body, *at, &out->root) || !ReadLogText(body, &p, &out->key)) return false;
    *at = p;
    return true;
}

bool ReadLogBlock(ByteView log, uint32_t* at, uint16_t* id, ByteView* body) {
    if (!InBlock(log.size, *at, BLOCK_HEADER_SIZE)) return false;
    BlockHeader h = ParseBlockHeader(log.data + *at);
    uint32_t start = *at + BLOCK_HEADER_SIZE;
    if (!InBlock(log.size, start, h.size)) return false;
    *id = h.id;
    body->data = log.data + start;
    body->size = h.size;
    *at = start + h.size;
    return true;
}

// Looks at the id alone; the block's size and flags are left to CheckUninstallLog.
bool StartsLogBlock(ByteView bytes) {
    uint16_t id;
    return bytes.size >= BLOCK_HEADER_SIZE && ViewU16(bytes, BH_ID, &id) && IsLogId(id);
}

bool CheckUninstallLog(ByteView log) {
    bool installation = false, ended = false;
    for (uint32_t at = 0; at < log.size;) {
        uint16_t id;
        ByteView body;
        uint32_t header = at;
        if (!ReadLogBlock(log, &at, &id, &body) || !IsLogId(id)) return false;
        if (id == ULOG_END) {
            // The end block closes an installation's blocks; only the
            // last one may end the log.
            if (GetU16(log.data + header + BH_FLAGS) != ULOG_END_FLAGS || body.size != 0) return false;
            ended = true;
            continue;
        }
        // A block behind an end block opens a further installation, which needs its own end.
        // Files, end passes; files, end, shortcuts does not. An empty log fails as well, since
        // neither flag gets set.
        ended = false;
        if (GetU16(log.data + header + BH_FLAGS) != 0) return false;
        if (id == ULOG_FILES) installation = true;
        if (id == ULOG_UNINSTALL_OPTIONS ? body.size != OPTIONS_SIZE : !CheckRecords(id, body)) return false;
    }
    return ended && installation;
}

// The count as stored, not compared with the records present, so a loop over it must still heed
// the record reader's result.
uint32_t LogRecordCount(ByteView body) {
    uint32_t count;
    return ViewU32(body, 0, &count) ? count : 0;
}

