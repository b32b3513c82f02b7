#include "system/target_path.h"
#include "app/context.h"
#include "app/memory.h"
#include "system/path_variables.h"

// For now every entry goes below the install folder; the folder codes
// arrive with the installation engine.
void ResolveTargetPath(const uint8_t* entry, bool* inUse) {
    CopyString(gSetup.workPath, gSetup.installDir, PATH_SIZE);
    AddTrailingBackslash(gSetup.workPath);
    ByteView record = {entry, GetU16(entry + FE_RECORD_SIZE)};
    FileEntryView e;
    ParseFileEntry(record, 0, &e);
    AppendString(gSetup.workPath, e.strings[0], PATH_SIZE);
    if (inUse) *inUse = false;
}
