// The INI, registry and file-edit entry blocks of a language set: how they
// are scrambled, and a checked view of their records.
#pragma once
#include "format/bytes.h"
#include "format/layout.h"

// The stored body of an entry block has byte i XORed with the low byte of
// i + the base of its kind. The builder and the runtime share the bases.
enum : uint8_t { INI_SCRAMBLE_BASE = 0x5B, REGISTRY_SCRAMBLE_BASE = 0xC4, FILE_EDIT_SCRAMBLE_BASE = 0x37 };

// Scrambles or descrambles (the same XOR) a whole block body of kind `id`
// (BLOCK_INI_ENTRIES, BLOCK_REGISTRY_ENTRIES or BLOCK_FILE_EDITS).
void ScrambleEntryBlock(uint16_t id, uint8_t* body, uint32_t size);
inline void DescrambleEntryBlock(uint16_t id, uint8_t* body, uint32_t size) { ScrambleEntryBlock(id, body, size); }

// One record of a descrambled entry block. Which fields a kind has:
//   INI entry:  flags, file, section, key, value
//   registry:   root, flags, key, name, value (the data)
//   file edit:  offset, flags, file, value (the text), pattern
struct EntryView {
    uint32_t root;
    uint32_t offset;
    uint8_t flags;
    const char* file;
    const char* section;
    const char* key;
    const char* name;
    const char* value;
    const uint8_t* pattern;     // patternLength bytes; null without one
    uint32_t patternLength;
};

// The record at `offset` of a descrambled block; returns the offset of the
// next one, or 0 when the record leaves the block.
uint32_t ParseEntry(uint16_t id, ByteView block, uint32_t offset, EntryView* out);

// Calls visit(const EntryView&) for each record of a descrambled block of
// kind `id`, in order. False when the count or a record leaves the block;
// the records before it have been visited then.
template <typename Visit>
bool ForEachEntry(uint16_t id, ByteView block, Visit visit) {
    uint16_t count;
    if (!ViewU16(block, ENTRY_COUNT, &count)) return false;
    uint32_t offset = ENTRY_FIRST_RECORD;
    for (uint32_t i = 0; i < count; i++) {
        EntryView e;
        offset = ParseEntry(id, block, offset, &e);
        if (!offset) return false;
        visit(e);
    }
    return true;
}

// Checks every record of a descrambled block against the block.
inline bool ParseEntryBlock(uint16_t id, ByteView block) {
    return ForEachEntry(id, block, [](const EntryView&) {});
}
