#include "install/volumes.h"
#include "app/context.h"
#include "app/memory.h"
#include "install/extract.h"
#include "package/file_io.h"
#include "package/reader.h"

// Data volumes are not looked for yet: the next volume is named, so that the
// error can tell which file is missing, and counts as missing.
HANDLE OpenNextVolume() {
    gSetup.volumeNumber++;
    char ext[8];
    wsprintfA(ext, ".D%2.2d", gSetup.volumeNumber);
    ReplaceExtension(gSetup.packageFilePath, ext, PATH_SIZE);
    return INVALID_HANDLE_VALUE;
}

// Read error naming the volume file the data should be in.
static int MissingData() {
    CopyString(gSetup.errorDetail, gSetup.packageFilePath, PATH_SIZE);
    return gSetup.errorState = 18;
}

int SeekData(uint32_t x) {
    // Data is laid out in installation order: an offset in an earlier volume
    // can only come from a damaged package.
    if (x < gSetup.volumeBase) return MissingData();
    while (x - gSetup.volumeBase >= gSetup.fileDataLength) {
        gSetup.volumeBytesLeft = 0;
        if (OpenNextVolume() == INVALID_HANDLE_VALUE) {
            if (gSetup.deleteSelfAtRestart && gSetup.errorState == 15) return 15;  // the user gave up
            return MissingData();
        }
    }
    uint32_t inVolume = x - gSetup.volumeBase;
    uint32_t header = gSetup.volumeNumber == 0 ? gSetup.fileDataOffset : 4;
    if (SeekFromStart(gSetup.volumeHandle, header + inVolume) == INVALID_SET_FILE_POINTER) return MissingData();
    gSetup.volumeBytesLeft = gSetup.fileDataLength - inVolume;
    return 0;
}
