// Checked views of the package's records. Each Parse function validates
// every offset and count of its record against the block it lives in, so
// the code that uses a view never reads outside the block.
#pragma once
#include "format/bytes.h"
#include "format/layout.h"

struct SetupInfoView {
    ByteView block;
    uint32_t flags;
    uint32_t backgroundColour;
    uint32_t gradientEndColour;
    int32_t wizardWidth;
    int32_t wizardHeight;
    uint32_t flags2;
    const uint8_t* font;               // LOGFONTA, LOGFONT_SIZE bytes
    uint32_t barColour;
    int32_t barHeight;
    uint32_t barControlCount;
    uint32_t barControls;              // offset, inside the block when non-zero
    uint32_t checkRoot;
    const char* checkKey;              // null when absent
    const char* requiredFile;          // null when absent
    const char* downloadLocation;      // null when absent
    const uint8_t* identity;           // PACKAGE_IDENTITY_SIZE bytes
    uint32_t screenLayouts[SCREEN_TYPE_COUNT];  // offsets, inside the block when non-zero
};

struct LanguageView {
    ByteView block;
    uint16_t flags;
    uint16_t codePage;                 // of the texts; 0 when not stated
    uint32_t flags2;
    const char* productName;           // never null ("" when absent)
    const char* setName;               // never null
    const char* defaultDir;            // null when absent
    uint32_t regRoot;
    const char* regKey;                // null when absent
    const char* regValue;              // null when absent
    const char* iniFile;               // null when absent
    const char* iniSection;            // null when absent
    const char* iniKey;                // null when absent
    const uint8_t* screenSequence;     // SCREEN_SEQUENCE_SIZE bytes
    const uint8_t* groups[MESSAGE_GROUP_COUNT];  // null when absent; validated
};

struct FileEntryView {
    uint8_t* record;
    uint16_t recordSize;
    uint16_t kind;
    uint16_t iconIndex;
    uint32_t dataOffset;
    uint32_t storedSize;
    uint32_t fileSize;
    uint32_t fileChecksum;
    uint32_t flags;
    uint32_t flags2;
    uint32_t targetFolder;
    uint16_t languageIndex;
    uint32_t entryIndex;
    const uint8_t* version;            // FE_VERSION_BLOCK_SIZE bytes, or null
    const uint8_t* fileTimes;          // FE_FILE_TIMES_SIZE bytes, or null
    const char* strings[FE_STRING_COUNT + 1];  // never null ("" past the record)
};

struct BlockHeader {
    uint16_t id;
    uint16_t flags;
    uint32_t size;
};

inline BlockHeader ParseBlockHeader(const uint8_t* p) {
    BlockHeader h;
    h.id = GetU16(p + BH_ID);
    h.flags = GetU16(p + BH_FLAGS);
    h.size = GetU32(p + BH_SIZE);
    return h;
}

bool ParseSetupInfo(ByteView block, SetupInfoView* out);
bool ParseLanguageBlock(ByteView block, LanguageView* out);

// Text i of a validated message group; "" when the index is outside it.
const char* GroupMessage(const uint8_t* group, uint32_t index);

// Checks the whole list; *count receives the number of entries.
bool ParseFileList(ByteView block, uint32_t* count);
// Parses the entry at `offset` of a list already checked by ParseFileList
// and returns the offset of the next one.
uint32_t ParseFileEntry(ByteView block, uint32_t offset, FileEntryView* out);

// BLOCK_SCREEN_SIZES: *count entries of (i32 width, i32 height) follow.
bool ParseScreenSizes(ByteView block, int32_t* count);

// A screen's layout with its control records, all checked to lie inside
// the setup information block.
struct ScreenLayoutView {
    const uint8_t* record;
    uint32_t flags;
    uint32_t background, textColour, fieldBackground;
    int32_t sideWidth;
    uint32_t sideBackground, sideImage;
    int32_t headerHeight;
    uint32_t headerBackground, headerTextColour, headerImage;
    uint16_t screenControlCount, headerControlCount;
    const uint8_t* screenControls;     // CONTROL_RECORD_SIZE each
    const uint8_t* headerControls;
};

struct ControlView {
    uint16_t kind, id;
    uint32_t style, exStyle, flags;
    int32_t left, top, right, bottom;
};

// False when the setup information has no layout for the type or the
// layout leaves the block.
bool ParseScreenLayout(const SetupInfoView& info, int screenType, ScreenLayoutView* out);
// The button bar's control records, checked; null when there are none.
const uint8_t* ButtonBarControls(const SetupInfoView& info);
ControlView ParseControl(const uint8_t* record);

// A packed DIB (BITMAPINFOHEADER, colour table, bits) that fits in `size`
// bytes; *bitsOffset receives where its pixel bits start.
bool CheckDib(const uint8_t* dib, uint32_t size, uint32_t* bitsOffset);
// Image number n (1..count) of an ImageTable, checked; null when absent.
const uint8_t* ImageFromTable(ByteView table, uint32_t n, uint32_t* size);

// Locates the first "#Lang=" list end in a set name: the name shown to the
// user starts behind the returned position, or the name is returned when
// it carries no list.
const char* SetNameDisplay(const char* setName);
