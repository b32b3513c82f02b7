// The file-data stream over the setup file (volume 0) and the volume files
// beside it: NAME.D01, NAME.D02, ..., NAME.D100, ...
#include "install/volumes.h"
#include "app/context.h"
#include "app/memory.h"
#include "install/extract.h"
#include "package/file_io.h"
#include "package/messages.h"
#include "package/reader.h"
#include "system/finish.h"

namespace {

const int CANCEL_REQUESTED = 2;
const int STATE_ABANDONED = 15, STATE_READ_ERROR = 18;

// Opens packageFilePath as a volume whose length word stands at header and
// whose data follows it. The file must hold all the data the word claims:
// a cut-off volume (a copy that broke off, a wrong disk) is no volume.
HANDLE OpenVolumeFile(uint32_t header) {
    // Looking the name up first makes Windows read the folder of a medium
    // that was changed meanwhile.
    if (!FileExists(gSetup.packageFilePath)) return INVALID_HANDLE_VALUE;
    HANDLE h = OpenExistingFile(gSetup.packageFilePath, OPEN_READ);
    if (h == INVALID_HANDLE_VALUE) return h;
    uint8_t raw[4];
    uint32_t length = GetFileLength(h);
    if (length != INVALID_FILE_SIZE && length >= header + 4 && SeekFromStart(h, header) == header &&
        ReadExact(h, raw, 4) == 0) {
        uint32_t size = GetU32(raw);
        // The stream's offsets are 32-bit: no volume takes it past 4 GiB.
        if (size <= length - header - 4 && size <= 0xFFFFFFFFu - gSetup.volumeBase) {
            gSetup.fileDataLength = gSetup.volumeBytesLeft = size;
            return h;
        }
    }
    CloseFileHandle(h);
    return INVALID_HANDLE_VALUE;
}

// Closes the open volume and opens volume `number` at volumeBase; a setup
// run from removable media asks for its disk until it is there or the user
// gives up. The new handle, or the invalid one (errorState 15 when the user
// gave up, which has ended the installation).
HANDLE OpenVolume(int32_t number, bool ask) {
    if (gSetup.volumeHandle != INVALID_HANDLE_VALUE) CloseFileHandle(gSetup.volumeHandle);
    gSetup.volumeHandle = INVALID_HANDLE_VALUE;
    gSetup.volumeNumber = number;
    gSetup.fileDataLength = gSetup.volumeBytesLeft = 0;
    CopyString(gSetup.packageFilePath, gSetup.sourcePath, PATH_SIZE);
    char ext[12];
    wsprintfA(ext, ".D%2.2d", number);
    if (number > 0 && !ReplaceExtension(gSetup.packageFilePath, ext, PATH_SIZE)) return INVALID_HANDLE_VALUE;
    // Volume 0's length word stands in front of its data inside the setup file.
    uint32_t header = number == 0 ? gSetup.fileDataOffset - 4 : 0;
    for (;;) {
        HANDLE h = OpenVolumeFile(header);
        if (h != INVALID_HANDLE_VALUE) return gSetup.volumeHandle = h;
        if (!ask || !gSetup.deleteSelfAtRestart) return h;
        char text[512];
        FormatNumber(text, sizeof(text), LookupMessage(MSG_GROUP_GENERAL, 28), (uint32_t)number + 1);
        if (ShowMessage(text, MB_OKCANCEL | MB_ICONINFORMATION) == IDOK || !ConfirmMessage(13, 0)) continue;
        gSetup.wizardCommand = CANCEL_REQUESTED;
        gSetup.errorState = STATE_ABANDONED;
        AbortInstallation();
        gSetup.setupAborted = true;
        return INVALID_HANDLE_VALUE;
    }
}

// The volume that could not be opened: 15 when the user gave up on it,
// else a read error naming its file.
int VolumeFailure() {
    if (gSetup.errorState == STATE_ABANDONED) return STATE_ABANDONED;
    CopyString(gSetup.errorDetail, gSetup.packageFilePath, PATH_SIZE);
    return gSetup.errorState = STATE_READ_ERROR;
}

}  // namespace

HANDLE OpenNextVolume() {
    gSetup.volumeBase += gSetup.fileDataLength;
    return OpenVolume(gSetup.volumeNumber + 1, true);
}

bool OpenFirstVolume() {
    gSetup.volumeBase = 0;
    if (OpenVolume(0, false) == INVALID_HANDLE_VALUE) return false;
    SeekFromStart(gSetup.volumeHandle, gSetup.fileDataOffset);
    return true;
}

int SeekData(uint32_t x) {
    // Data the builder stored once for several entries can lie in an
    // earlier volume than the one open: the walk starts again at the setup
    // file, whose disk a setup on removable media asks for.
    if (x < gSetup.volumeBase) {
        gSetup.volumeBase = 0;
        if (OpenVolume(0, true) == INVALID_HANDLE_VALUE) return VolumeFailure();
    }
    while (x - gSetup.volumeBase >= gSetup.fileDataLength)
        if (OpenNextVolume() == INVALID_HANDLE_VALUE) return VolumeFailure();
    uint32_t inVolume = x - gSetup.volumeBase;
    uint32_t start = gSetup.volumeNumber == 0 ? gSetup.fileDataOffset : 4;
    if (SeekFromStart(gSetup.volumeHandle, start + inVolume) == INVALID_SET_FILE_POINTER) return VolumeFailure();
    gSetup.volumeBytesLeft = gSetup.fileDataLength - inVolume;
    return 0;
}
