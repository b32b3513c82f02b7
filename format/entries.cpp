/*
 * A table per record kind drives one parser, so INI, registry and file-edit records share the same
 * bounds checks. A block must be descrambled as a whole first, since the key depends on a byte's
 * position in the block. Parsed views point into the block and copy nothing, so the block must
 * outlive them.
 */
#include "format/entries.h"

namespace {

// How the records of one kind are laid out: their fixed part, where its
// flags are, and the texts behind it in the order they are stored.
struct EntryKind {
    uint8_t scrambleBase;
    uint8_t fixedSize;
    uint8_t flagsAt;
    uint8_t textCount;
    const char* EntryView::* texts[4];
};

const EntryKind kIni = {INI_SCRAMBLE_BASE, IE_FIXED_SIZE, IE_FLAGS, 4,
                        {&EntryView::file, &EntryView::section, &EntryView::key, &EntryView::value}};
const EntryKind kRegistry = {REGISTRY_SCRAMBLE_BASE, RE_FIXED_SIZE, RE_FLAGS, 3,
                             {&EntryView::key, &EntryView::name, &EntryView::value}};
const EntryKind kFileEdit = {FILE_EDIT_SCRAMBLE_BASE, XE_FIXED_SIZE, XE_FLAGS, 2, {&EntryView::file, &EntryView::value}};

const EntryKind& KindOf(uint16_t id) {
    if (id == BLOCK_INI_ENTRIES) return kIni;
    if (id == BLOCK_REGISTRY_ENTRIES) return kRegistry;
    return kFileEdit;
}

}  // namespace

void ScrambleEntryBlock(uint16_t id, uint8_t* body, uint32_t size) {
    uint8_t base = KindOf(id).scrambleBase;
    // The sum wraps at 8 bits: with base 0xC4, byte 60 is XORed with 0 and stays as it is.
    for (uint32_t i = 0; i < size; i++) body[i] ^= (uint8_t)(i + base);
}

uint32_t ParseEntry(uint16_t id, ByteView b, uint32_t offset, EntryView* e) {
    static const char kEmpty[1] = {0};
    const EntryKind& kind = KindOf(id);
    if (!InBlock(b.size, offset, kind.fixedSize)) return 0;
    const uint8_t* r = b.data + offset;
    *e = EntryView{};
    // Texts the kind lacks read as empty strings, not null.
    e->file = e->section = e->key = e->name = e->value = kEmpty;
    e->flags = r[kind.flagsAt];
    if (id == BLOCK_REGISTRY_ENTRIES) e->root = GetU32(r + RE_ROOT);
    if (id == BLOCK_FILE_EDITS) {
        e->offset = GetU32(r + XE_OFFSET);
        e->patternLength = GetU32(r + XE_PATTERN_LENGTH);
    }
    uint32_t pos = offset + kind.fixedSize;
    for (uint32_t t = 0; t < kind.textCount; t++) {
        int32_t length = ViewStringLength(b, pos);
        // A missing NUL rejects the record, so every text handed out ends inside the block.
        if (length < 0) return 0;
        e->*kind.texts[t] = (const char*)b.data + pos;
        pos += (uint32_t)length + 1;
    }
    // Only file edits set this length; the pattern is counted, not NUL-terminated.
    if (e->patternLength) {
        if (!InBlock(b.size, pos, e->patternLength)) return 0;
        e->pattern = b.data + pos;
        pos += e->patternLength;
    }
    // Never 0 here, as the fixed part has at least one byte. An INI record at 2 with four
    // one-letter texts gives 2 + 1 + 8 = 11.
    return pos;
}
