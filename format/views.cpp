/*
 * Turns the package's blocks into views whose pointers lead into the block itself, so the block
 * must outlive its view. Checking and reading are partly separate: ParseFileList must accept a
 * list before ParseFileEntry reads it, and GroupMessage relies on groups that ParseLanguageBlock
 * has checked. ParseScreenLayout and ButtonBarControls start from a filled SetupInfoView and
 * finish the range checks that ParseSetupInfo began. ImageFromTable hands out a picture once
 * CheckDib has accepted it.
 */
#include "format/views.h"

namespace {

// Stands in for missing strings, so that callers can read them without a null test.
const char kEmpty[1] = {0};

// Offset field at `field` that must lead to a NUL-terminated string inside
// the block. 0 means absent (null). False when it leaves the block.
bool StringField(ByteView b, uint32_t field, const char** out) {
    uint32_t off;
    if (!ViewU32(b, field, &off)) return false;
    if (off == 0) { *out = 0; return true; }
    if (ViewStringLength(b, off) < 0) return false;
    *out = (const char*)b.data + off;
    return true;
}

// A message group: u16 count, then count strings, all inside the block.
bool CheckGroup(ByteView b, uint32_t off) {
    uint16_t n;
    if (!ViewU16(b, off, &n)) return false;
    uint32_t pos = off + 2;
    for (uint32_t i = 0; i < n; i++) {
        int32_t len = ViewStringLength(b, pos);
        if (len < 0) return false;
        // The extra one steps over the string's NUL.
        pos += (uint32_t)len + 1;
    }
    return true;
}

}  // namespace

bool ParseSetupInfo(ByteView b, SetupInfoView* s) {
    // This one test covers the fixed fields read below. When a later test fails, the view is
    // already partly filled and must not be used.
    if (b.size < SI_FIXED_SIZE) return false;
    const uint8_t* p = b.data;
    s->block = b;
    s->flags = GetU32(p + SI_FLAGS);
    s->backgroundColour = GetU32(p + SI_BACKGROUND_COLOUR);
    s->gradientEndColour = GetU32(p + SI_GRADIENT_END_COLOUR);
    s->wizardWidth = (int32_t)GetU32(p + SI_WIZARD_WIDTH);
    s->wizardHeight = (int32_t)GetU32(p + SI_WIZARD_HEIGHT);
    s->flags2 = GetU32(p + SI_FLAGS2);
    s->font = p + SI_FONT;
    s->barColour = GetU32(p + SI_BAR_COLOUR);
    s->barHeight = (int32_t)GetU32(p + SI_BAR_HEIGHT);
    s->barControlCount = GetU32(p + SI_BAR_CONTROL_COUNT);
    s->barControls = GetU32(p + SI_BAR_CONTROLS);
    // Tests where the controls start; ButtonBarControls checks that the whole array fits.
    if (s->barControls != 0 && s->barControls >= b.size) return false;
    s->checkRoot = GetU32(p + SI_CHECK_ROOT);
    if (!StringField(b, SI_CHECK_KEY, &s->checkKey)) return false;
    if (!StringField(b, SI_REQUIRED_FILE, &s->requiredFile)) return false;
    if (!StringField(b, SI_DOWNLOAD_LOCATION, &s->downloadLocation)) return false;
    s->identity = p + SI_IDENTITY;
    for (int i = 0; i < SCREEN_TYPE_COUNT; i++) {
        uint32_t off = GetU32(p + SI_SCREEN_LAYOUTS + 4 * i);
        // Again the start alone; ParseScreenLayout checks the record and its controls.
        if (off != 0 && off >= b.size) return false;
        s->screenLayouts[i] = off;
    }
    return true;
}

bool ParseLanguageBlock(ByteView b, LanguageView* l) {
    if (b.size < LB_FIXED_SIZE) return false;
    const uint8_t* p = b.data;
    l->block = b;
    l->flags = GetU16(p + LB_FLAGS);
    l->codePage = GetU16(p + LB_CODE_PAGE);
    l->flags2 = GetU32(p + LB_FLAGS2);
    l->regRoot = GetU32(p + LB_REG_ROOT);
    l->screenSequence = p + LB_SCREEN_SEQUENCE;
    if (!StringField(b, LB_PRODUCT_NAME, &l->productName) ||
        !StringField(b, LB_SET_NAME, &l->setName) ||
        !StringField(b, LB_DEFAULT_DIR, &l->defaultDir) ||
        !StringField(b, LB_REG_KEY, &l->regKey) ||
        !StringField(b, LB_REG_VALUE, &l->regValue) ||
        !StringField(b, LB_INI_FILE, &l->iniFile) ||
        !StringField(b, LB_INI_SECTION, &l->iniSection) ||
        !StringField(b, LB_INI_KEY, &l->iniKey))
        return false;
    // The two offsets this program does not use still have to stay inside.
    for (uint32_t field = LB_UNUSED_OFFSET_60; field <= LB_UNUSED_OFFSET_64; field += 4) {
        uint32_t off = GetU32(p + field);
        if (off != 0 && off >= b.size) return false;
    }
    // These two are never null after success. The other strings stay null when absent, and callers
    // have to test them.
    if (!l->productName) l->productName = kEmpty;
    if (!l->setName) l->setName = kEmpty;
    for (int g = 0; g < MESSAGE_GROUP_COUNT; g++) {
        uint32_t off = GetU32(p + LB_MESSAGE_GROUPS + 4 * g);
        // A group that is absent stays null, which GroupMessage answers with an empty string.
        l->groups[g] = 0;
        if (off == 0) continue;
        if (!CheckGroup(b, off)) return false;
        l->groups[g] = p + off;
    }
    return true;
}

// The strings have no index, so this walks over one NUL for each string before the wanted one. In
// a group of "Yes", "No", "Help", index 2 skips two strings and returns "Help"; index 3 returns an
// empty string.
const char* GroupMessage(const uint8_t* group, uint32_t index) {
    if (!group) return kEmpty;
    uint16_t n = GetU16(group);
    if (index >= n) return kEmpty;
    const char* s = (const char*)group + 2;
    for (uint32_t i = 0; i < index; i++)
        while (*s++) {}
    return s;
}

// Checks the whole list once, so that ParseFileEntry can read its records without tests. count is
// written on success only.
bool ParseFileList(ByteView b, uint32_t* count) {
    uint32_t n;
    if (!ViewU32(b, FL_COUNT, &n)) return false;
    uint32_t off = FL_FIRST_ENTRY;
    for (uint32_t i = 0; i < n; i++) {
        uint16_t size;
        if (!ViewU16(b, off + FE_RECORD_SIZE, &size)) return false;
        // The lower bound keeps the fixed fields inside the record and makes off advance.
        if (size < FE_FIXED_SIZE || !InBlock(b.size, off, size)) return false;
        ByteView rec = {b.data + off, size};
        uint32_t flags = GetU32(rec.data + FE_FLAGS);
        // The optional parts follow the fixed fields in this order, version block before file
        // times. ParseFileEntry computes the same positions, so a change here must be made there
        // too.
        uint32_t pos = FE_FIXED_SIZE;
        if (flags & (EF_CHECK_VERSION | EF_CHECK_LANGUAGE)) pos += FE_VERSION_BLOCK_SIZE;
        if (flags & EF_FILE_TIMES) pos += FE_FILE_TIMES_SIZE;
        if (pos > size) return false;
        // Strings that start inside the record must end inside it; strings
        // past its end read as empty.
        for (int s = 0; s <= FE_STRING_COUNT && pos < size; s++) {
            int32_t len = ViewStringLength(rec, pos);
            if (len < 0) return false;
            pos += (uint32_t)len + 1;
        }
        off += size;
    }
    *count = n;
    return true;
}

// Needs a list that ParseFileList accepted. Start at FL_FIRST_ENTRY and pass the returned offset
// to the next call, at most count times; the function itself does not notice the end of the list.
uint32_t ParseFileEntry(ByteView b, uint32_t off, FileEntryView* e) {
    uint8_t* r = (uint8_t*)b.data + off;
    e->record = r;
    e->recordSize = GetU16(r + FE_RECORD_SIZE);
    e->kind = GetU16(r + FE_KIND);
    e->iconIndex = GetU16(r + FE_ICON_INDEX);
    e->dataOffset = GetU32(r + FE_DATA_OFFSET);
    e->storedSize = GetU32(r + FE_STORED_SIZE);
    e->fileSize = GetU32(r + FE_FILE_SIZE);
    e->fileChecksum = GetU32(r + FE_FILE_CHECKSUM);
    e->flags = GetU32(r + FE_FLAGS);
    e->flags2 = GetU32(r + FE_FLAGS2);
    e->targetFolder = GetU32(r + FE_TARGET_FOLDER);
    e->languageIndex = GetU16(r + FE_LANGUAGE_INDEX);
    e->entryIndex = GetU32(r + FE_ENTRY_INDEX);
    uint32_t pos = FE_FIXED_SIZE;
    e->version = 0;
    e->fileTimes = 0;
    if (e->flags & (EF_CHECK_VERSION | EF_CHECK_LANGUAGE)) { e->version = r + pos; pos += FE_VERSION_BLOCK_SIZE; }
    if (e->flags & EF_FILE_TIMES) { e->fileTimes = r + pos; pos += FE_FILE_TIMES_SIZE; }
    // Runs over as many strings as the check in ParseFileList, so the search for a NUL stays
    // inside the record. Once pos reaches the record's end, the remaining strings are empty.
    for (int s = 0; s <= FE_STRING_COUNT; s++) {
        if (pos < e->recordSize) {
            e->strings[s] = (const char*)r + pos;
            while (r[pos]) pos++;
            pos++;
        } else {
            e->strings[s] = kEmpty;
        }
    }
    return off + e->recordSize;
}

bool ParseScreenSizes(ByteView b, int32_t* count) {
    uint32_t n;
    if (!ViewU32(b, 0, &n)) return false;
    int32_t c = (int32_t)n;
    // The count is followed by entries of eight bytes: a block of 20 bytes has room for (20 - 4) /
    // 8 = 2. The read above proved four bytes present, so the subtraction cannot wrap. Zero or a
    // negative count needs no room and reaches the caller as it is.
    if (c > 0 && (uint32_t)c > (b.size - 4) / 8) return false;
    *count = c;
    return true;
}

// Drops a leading language tag, in any case of letters: "#Lang=de#German" gives "German". A name
// without the tag, or without the second "#", comes back whole. The result points into name.
const char* SetNameDisplay(const char* name) {
    static const char kTag[] = "#lang=";
    for (int i = 0; i < 6; i++) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = (char)(c + 32);
        // A name shorter than the tag leaves here at its NUL, so nothing behind it is read.
        if (c != kTag[i]) return name;
    }
    for (const char* p = name + 1; *p; p++)
        if (*p == '#') return p + 1;
    return name;
}

bool ParseScreenLayout(const SetupInfoView& info, int type, ScreenLayoutView* l) {
    if (type < 0 || type >= SCREEN_TYPE_COUNT) return false;
    uint32_t at = info.screenLayouts[type];
    if (at == 0 || !InBlock(info.block.size, at, SL_FIXED_SIZE)) return false;
    const uint8_t* r = info.block.data + at;
    // The control offsets count from the record, not from the block, so they are checked against
    // this remainder.
    uint32_t room = info.block.size - at;  // bytes from the record to the block end
    l->record = r;
    l->flags = GetU32(r + SL_FLAGS);
    l->background = GetU32(r + SL_BACKGROUND);
    l->textColour = GetU32(r + SL_TEXT_COLOUR);
    l->fieldBackground = GetU32(r + SL_FIELD_BACKGROUND);
    l->sideWidth = (int32_t)GetU32(r + SL_SIDE_WIDTH);
    l->sideBackground = GetU32(r + SL_SIDE_BACKGROUND);
    l->sideImage = GetU32(r + SL_SIDE_IMAGE);
    l->headerHeight = (int32_t)GetU32(r + SL_HEADER_HEIGHT);
    l->headerBackground = GetU32(r + SL_HEADER_BACKGROUND);
    l->headerTextColour = GetU32(r + SL_HEADER_TEXT_COLOUR);
    l->headerImage = GetU32(r + SL_HEADER_IMAGE);
    l->screenControlCount = GetU16(r + SL_SCREEN_CONTROL_COUNT);
    l->headerControlCount = GetU16(r + SL_HEADER_CONTROL_COUNT);
    uint32_t screenAt = GetU32(r + SL_SCREEN_CONTROLS), headerAt = GetU32(r + SL_HEADER_CONTROLS);
    // With a count of zero the offset is ignored and the pointer below becomes null.
    if (l->screenControlCount && !InBlock(room, screenAt, (uint32_t)l->screenControlCount * CONTROL_RECORD_SIZE))
        return false;
    if (l->headerControlCount && !InBlock(room, headerAt, (uint32_t)l->headerControlCount * CONTROL_RECORD_SIZE))
        return false;
    l->screenControls = l->screenControlCount ? r + screenAt : 0;
    l->headerControls = l->headerControlCount ? r + headerAt : 0;
    return true;
}

const uint8_t* ButtonBarControls(const SetupInfoView& info) {
    // Limiting the count by division first keeps the product in the next test from overflowing.
    if (info.barControlCount == 0 || info.barControlCount > info.block.size / CONTROL_RECORD_SIZE) return 0;
    if (!InBlock(info.block.size, info.barControls, info.barControlCount * CONTROL_RECORD_SIZE)) return 0;
    return info.block.data + info.barControls;
}

// Tests nothing: r must point at a whole control record, as in the arrays from ParseScreenLayout
// and ButtonBarControls.
ControlView ParseControl(const uint8_t* r) {
    ControlView c;
    c.kind = GetU16(r + CR_KIND);
    c.id = GetU16(r + CR_ID);
    c.style = GetU32(r + CR_STYLE);
    c.exStyle = GetU32(r + CR_EX_STYLE);
    c.flags = GetU32(r + CR_FLAGS);
    c.left = (int32_t)GetU32(r + CR_LEFT);
    c.top = (int32_t)GetU32(r + CR_TOP);
    c.right = (int32_t)GetU32(r + CR_RIGHT);
    c.bottom = (int32_t)GetU32(r + CR_BOTTOM);
    return c;
}

// Accepts an uncompressed bitmap whose header, colour table and pixel rows all fit in size. Bytes
// left over behind the rows are allowed, which ImageFromTable depends on.
bool CheckDib(const uint8_t* dib, uint32_t size, uint32_t* bitsOffset) {
    if (size < DIB_HEADER_SIZE || GetU32(dib) < DIB_HEADER_SIZE || GetU32(dib) > size) return false;
    int32_t width = (int32_t)GetU32(dib + 4), height = (int32_t)GetU32(dib + 8);
    uint16_t bits = GetU16(dib + 14);
    uint32_t compression = GetU32(dib + 16), used = GetU32(dib + 32);
    // A negative height means rows stored from the top down. INT32_MIN is refused because its
    // negation below would overflow.
    if (width <= 0 || height == 0 || height == INT32_MIN || compression != 0) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    uint32_t rows = (uint32_t)(height < 0 ? -height : height);
    // No stated number means the full table up to 8 bits, 16 colours for 4 bits, and none above
    // that.
    uint32_t colours = used ? used : (bits <= 8 ? 1u << bits : 0);
    if (colours > 256) return false;
    // Rows are padded to four bytes: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8 units,
    // 32 bytes. In 64 bits even the largest width and height do not wrap the sum.
    uint64_t stride = (((uint64_t)(uint32_t)width * bits + 31) / 32) * 4;
    uint64_t need = (uint64_t)GetU32(dib) + 4ull * colours + stride * rows;
    if (need > size) return false;
    *bitsOffset = GetU32(dib) + 4 * colours;
    return true;
}

// n counts from 1, and 0 means no image. The size handed back reaches to the end of the table, so
// it may exceed the image itself.
const uint8_t* ImageFromTable(ByteView table, uint32_t n, uint32_t* size) {
    uint32_t count, at;
    // Bounding n by the table's size keeps 4 * n from wrapping in the next read.
    if (n == 0 || n > table.size / 4 || !ViewU32(table, IMAGE_TABLE_COUNT, &count) || n > count) return 0;
    if (!ViewU32(table, 4 * n, &at) || at >= table.size) return 0;
    uint32_t bitsOffset;
    if (!CheckDib(table.data + at, table.size - at, &bitsOffset)) return 0;
    *size = table.size - at;
    return table.data + at;
}
