#include "install/downloads.h"
#include "app/context.h"
#include "app/memory.h"
#include "system/target_path.h"

// Nothing is downloaded yet: no entry is queued, and an entry whose data
// lives on a server cannot be opened, which stops the installation with a
// clear error naming it.
bool QueueDownload(uint8_t*) { return false; }

int DownloadStep() {
    gSetup.downloadPhase = false;
    return 2;
}

HANDLE FetchDownload(const uint8_t* entry, unsigned, unsigned) {
    gSetup.errorState = 16;
    CopyString(gSetup.errorDetail, EntryString(entry, 0), PATH_SIZE);
    return INVALID_HANDLE_VALUE;
}

// Nothing opens an Internet handle yet.
void CloseInternet() {}
