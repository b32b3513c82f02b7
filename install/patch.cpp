#include "install/patch.h"
#include "app/context.h"
#include "app/memory.h"
#include "system/target_path.h"

// Patches cannot be applied yet: a patch entry stops the installation as
// data this program cannot decode, naming the entry.
int ApplyPatch(const uint8_t* entry, const char*, unsigned, unsigned) {
    gSetup.errorState = 31;
    gSetup.decompressError = 0;
    CopyString(gSetup.errorDetail, EntryString(entry, 0), PATH_SIZE);
    return 0;
}

uint8_t* PatchBase(const uint8_t* entry) {
    uint32_t set = GetU16(entry + FE_LANGUAGE_INDEX), index = GetU32(entry + FE_ENTRY_INDEX);
    if (set >= (uint32_t)gSetup.languageCount || !gSetup.fileList[set] || index >= gSetup.fileCount[set]) return 0;
    ByteView list = {gSetup.fileList[set], gSetup.fileListSize[set]};
    FileEntryView base;
    uint32_t offset = FL_FIRST_ENTRY;
    for (uint32_t i = 0; i <= index; i++) offset = ParseFileEntry(list, offset, &base);
    return base.record;
}
