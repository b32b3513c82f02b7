/*
 * Loads a setup package into gSetup. LoadPackage locates the package in the setup file, and
 * WalkBlocks passes its blocks in file order to HandleBlock until the file-data block ends the
 * walk. Order carries meaning: per-set blocks belong to the language set opened last, and setup
 * information must come before the language sets. The bodies that are kept belong to gSetup until
 * UnloadPackage frees them, also after a failed load.
 */
#include "package/loader.h"
#include "app/context.h"
#include "app/extension.h"
#include "app/memory.h"
#include "format/checksum.h"
#include "format/entries.h"
#include "package/file_io.h"
#include "package/install_dir.h"
#include "package/messages.h"
#include "package/reader.h"

// Picks the index of the background that suits the screen best from 8-byte width and height pairs,
// or -1 from an empty table. An exact match wins at once; otherwise a size that is not smaller
// than the screen both ways beats one that is. On a 1024x768 screen, 640x480 gives way to 800x600,
// and that to 1280x1024; a later 1600x1200 is not taken, being larger than needed.
int ChooseBackgroundVariant(const unsigned char* sizes, int count, int width, int height) {
    int best = -1, bw = 0, bh = 0;
    for (int i = 0; i < count; i++) {
        int w = (int32_t)GetU32(sizes + 8 * i), h = (int32_t)GetU32(sizes + 8 * i + 4);
        if (w == width && h == height) return i;
        bool take;
        if (best < 0) take = true;
        else if (w < width && h < height) take = w > bw && h > bh;
        else take = (w < bw && h < bh) || (bw < width && bh < height);
        if (take) { best = i; bw = w; bh = h; }
    }
    return best;
}

namespace {

// Replaces a single slot with a newly read body.
void Store(uint8_t** slot, uint32_t* sizeSlot, uint8_t* body, uint32_t size) {
    // The slot takes ownership of the new body, so when a block is repeated the last one counts
    // and the earlier body is released.
    FreeMemory(*slot);
    *slot = body;
    if (sizeSlot) *sizeSlot = size;
}

// The extension image is kept only when its tag proves it was built for
// this package.
void TakeExtensionImage(uint8_t* body, uint32_t length) {
    // Takes over body in either case: it is kept with the tag moved out of the way, so the image
    // starts at the address to be freed later, or it is released here.
    if (length >= EXTENSION_TAG_SIZE) {
        uint32_t imageLength = length - EXTENSION_TAG_SIZE;
        if (GetU32(body) == ExtensionTag(imageLength, gSetup.setupInfo.identity)) {
            MoveBytes(body, body + EXTENSION_TAG_SIZE, imageLength);
            gSetup.extensionImage = body;
            gSetup.extensionImageSize = imageLength;
            return;
        }
    }
    FreeMemory(body);
}

// State handed from block to block during one walk; the handlers change set, variant and complete
// as they go.
struct Walk {
    HANDLE file;
    uint32_t fileLength;
    int set;          // index of the language set opened last, -1 before the first
    int variant;      // background variant still to skip, -1 when none is wanted
    // Set by a preview block or once the file is seen to hold its file data; LoadPackage refuses a
    // package without it.
    bool complete;
    // Marks the run after a restart, which skips wizard blocks and expects the file to end where
    // its data would start.
    bool postRestart;
};

enum { WALK_GO_ON = 0, WALK_DONE = 1, WALK_FAILED = 2 };

// Reads the body of a per-set block into the table entry of the current set.
int PerSetBlock(Walk& w, const BlockHeader& h, uint8_t** table, uint32_t* sizes) {
    if (w.set < 0) return WALK_FAILED;  // a set's block before any set was opened
    uint8_t* body;
    uint32_t size;
    if (ReadBlockBody(w.file, h, &body, &size) != READ_OK) return WALK_FAILED;
    Store(&table[w.set], &sizes[w.set], body, size);
    return WALK_GO_ON;
}

// An INI, registry or file-edit block, descrambled once here; a count or a
// text that runs past the block refuses the package before anything of it
// is applied.
int EntryBlock(Walk& w, const BlockHeader& h, uint8_t** table, uint32_t* sizes) {
    // The body is stored before it is checked, so a refused block still has an owner that frees
    // it.
    int result = PerSetBlock(w, h, table, sizes);
    if (result != WALK_GO_ON) return result;
    DescrambleEntryBlock(h.id, table[w.set], sizes[w.set]);
    return ParseEntryBlock(h.id, ByteView{table[w.set], sizes[w.set]}) ? WALK_GO_ON : WALK_FAILED;
}

int LanguageBlock(Walk& w, const BlockHeader& h) {
    // Checked before the index advances, so a set beyond the table is refused without touching any
    // slot.
    if (w.set + 1 >= MAX_LANGUAGE_SETS || !gSetup.setupInfoBody) return WALK_FAILED;
    // From here on, per-set blocks go to this set, until the next language block.
    int s = ++w.set;
    uint32_t size;
    if (ReadBlockBody(w.file, h, &gSetup.languageBody[s], &size) != READ_OK) return WALK_FAILED;
    if (!ParseLanguageBlock(ByteView{gSetup.languageBody[s], size}, &gSetup.languages[s])) return WALK_FAILED;
    gSetup.setInstallDir[s] = (char*)AllocZeroed(PATH_SIZE);
    if (!gSetup.setInstallDir[s]) return WALK_FAILED;
    // The result arrives in the shared installDir, which the next language set overwrites, so it
    // is copied to this set's own buffer at once.
    bool previous = ResolveInstallFolder(&gSetup.languages[s]);
    CopyString(gSetup.setInstallDir[s], gSetup.installDir, PATH_SIZE);
    // Filled only when no earlier installation was found. Running out of memory here is tolerated
    // and leaves the slot null.
    if (!previous && (gSetup.proposedDir[s] = (char*)AllocZeroed(PATH_SIZE)) != 0)
        CopyString(gSetup.proposedDir[s], gSetup.installDir, PATH_SIZE);
    return WALK_GO_ON;
}

// Ends the walk without reading the data itself: only its start and length are recorded, as volume
// 0 at stream offset 0, where SeekData takes over.
int FileDataBlock(Walk& w) {
    uint32_t position = GetFilePosition(w.file);
    uint8_t raw[FILE_DATA_PREFIX];
    if (ReadExact(w.file, raw, sizeof(raw)) != 0) return WALK_FAILED;
    gSetup.fileDataOffset = position + FILE_DATA_PREFIX;
    gSetup.fileDataLength = GetU32(raw);
    gSetup.volumeBytesLeft = gSetup.fileDataLength;
    gSetup.volumeBase = 0;
    if (w.postRestart) {
        // The copy made for the run after a restart ends right here.
        w.complete = w.complete || w.fileLength == gSetup.fileDataOffset;
    } else {
        // Compares by subtraction because offset plus length could wrap at 32 bits. In a file of
        // 1000 bytes with data from 600, a length of 400 passes and 401 does not.
        w.complete = w.complete || (gSetup.fileDataOffset <= w.fileLength &&
                                    gSetup.fileDataLength <= w.fileLength - gSetup.fileDataOffset);
    }
    return WALK_DONE;
}

// Handles one block, with the file positioned at its body. A case may leave the body unread or
// partly read, since WalkBlocks finds the next header by itself.
int HandleBlock(Walk& w, const BlockHeader& h) {
    uint8_t* body;
    uint32_t size;
    bool wizardOnly = w.postRestart;  // blocks only the wizard needs
    switch (h.id) {
    case BLOCK_SETUP_INFO:
        // The body is read straight into its slot, so a second block would overwrite the only
        // pointer to the first.
        if (gSetup.setupInfoBody) return WALK_FAILED;
        if (ReadBlockBody(w.file, h, &gSetup.setupInfoBody, &size) != READ_OK) return WALK_FAILED;
        if (!ParseSetupInfo(ByteView{gSetup.setupInfoBody, size}, &gSetup.setupInfo)) return WALK_FAILED;
        if (gSetup.setupInfo.flags & SIF_SILENT) {
            if (gSetup.forceWizard) {
                // The flag is cleared in the parsed copy and in the raw body, so that both tell
                // the same.
                gSetup.setupInfo.flags &= ~SIF_SILENT;
                PutU32(gSetup.setupInfoBody + SI_FLAGS, gSetup.setupInfo.flags);
            } else {
                gSetup.silentMode = 1;
            }
        }
        return WALK_GO_ON;
    case BLOCK_IMAGES:
        if (wizardOnly) return WALK_GO_ON;
        if (ReadBlockBody(w.file, h, &body, &size) != READ_OK) return WALK_FAILED;
        Store(&gSetup.images, &gSetup.imagesSize, body, size);
        return WALK_GO_ON;
    case BLOCK_BACKGROUND_IMAGE:
        if (wizardOnly) return WALK_GO_ON;
        // Counts down to the chosen image: with variant 2, two blocks are passed over, the third
        // is loaded, and -1 then skips the rest. Without an earlier screen-size block the value is
        // -1 from the start and no background is loaded.
        if (w.variant != 0) {
            if (w.variant > 0) w.variant--;
            return WALK_GO_ON;
        }
        w.variant = -1;
        if (ReadBlockBody(w.file, h, &body, &size) != READ_OK) return WALK_FAILED;
        Store(&gSetup.backgroundImage, &gSetup.backgroundImageSize, body, size);
        return WALK_GO_ON;
    case BLOCK_BACKGROUND_TITLE:
        if (ReadBlockBody(w.file, h, &body, &size) != READ_OK) return WALK_FAILED;
        Store(&gSetup.backgroundTitle, &gSetup.backgroundTitleSize, body, size);
        return WALK_GO_ON;
    case BLOCK_TITLE_STYLE:
        if (ReadBlockBody(w.file, h, &body, &size) != READ_OK) return WALK_FAILED;
        Store(&gSetup.titleStyle, &gSetup.titleStyleSize, body, size);
        return WALK_GO_ON;
    case BLOCK_EXTENSION_DLL:
        // The first image with a matching tag wins. A rejected one leaves the slot empty, so a
        // later block still gets its turn.
        if (wizardOnly || gSetup.extensionImage) return WALK_GO_ON;
        if (!gSetup.setupInfoBody) return WALK_FAILED;  // its tag needs the package identity
        if (ReadBlockBody(w.file, h, &body, &size) != READ_OK) return WALK_FAILED;
        TakeExtensionImage(body, size);
        return WALK_GO_ON;
    case BLOCK_FILE_LIST: {
        int result = PerSetBlock(w, h, gSetup.fileList, gSetup.fileListSize);
        if (result != WALK_GO_ON) return result;
        ByteView list = {gSetup.fileList[w.set], gSetup.fileListSize[w.set]};
        return ParseFileList(list, &gSetup.fileCount[w.set]) ? WALK_GO_ON : WALK_FAILED;
    }
    case BLOCK_PREVIEW: {
        uint8_t raw[PREVIEW_SIZE];
        if (h.size < PREVIEW_SIZE || ReadExact(w.file, raw, sizeof(raw)) != 0) return WALK_FAILED;
        gSetup.previewMode = 1;
        gSetup.previewScreen = GetU16(raw);
        gSetup.previewLanguage = GetU16(raw + 2);
        // A preview is accepted without its file data, but the walk must still reach the file-data
        // block to succeed.
        w.complete = true;
        return WALK_GO_ON;
    }
    case BLOCK_LANGUAGE:
        return LanguageBlock(w, h);
    case BLOCK_UNINSTALLER:
        if (ReadBlockBody(w.file, h, &body, &size) != READ_OK) return WALK_FAILED;
        Store(&gSetup.uninstallerData, &gSetup.uninstallerDataSize, body, size);
        return WALK_GO_ON;
    case BLOCK_INI_ENTRIES:
        return EntryBlock(w, h, gSetup.iniEntries, gSetup.iniEntriesSize);
    case BLOCK_REGISTRY_ENTRIES:
        return EntryBlock(w, h, gSetup.registryEntries, gSetup.registryEntriesSize);
    case BLOCK_FILE_EDITS:
        return EntryBlock(w, h, gSetup.fileEdits, gSetup.fileEditsSize);
    case BLOCK_UNINSTALL_KEYS:
        return PerSetBlock(w, h, gSetup.uninstallKeys, gSetup.uninstallKeysSize);
    case BLOCK_SCREEN_SIZES: {
        if (wizardOnly) return WALK_GO_ON;
        if (ReadBlockBody(w.file, h, &body, &size) != READ_OK) return WALK_FAILED;
        int32_t count;
        bool ok = ParseScreenSizes(ByteView{body, size}, &count);
        if (ok) {
            // The pairs start four bytes into the body. The choice must be made before the
            // background blocks arrive, and before the body is freed.
            w.variant = ChooseBackgroundVariant(body + 4, count, GetSystemMetrics(SM_CXSCREEN),
                                                GetSystemMetrics(SM_CYSCREEN));
        }
        FreeMemory(body);
        return ok ? WALK_GO_ON : WALK_FAILED;
    }
    case BLOCK_EXTENSION_DATA:
        if (ReadBlockBody(w.file, h, &body, &size) != READ_OK) return WALK_FAILED;
        Store(&gSetup.extensionData, &gSetup.extensionDataSize, body, size);
        return WALK_GO_ON;
    case BLOCK_DOWNLOAD_HASHES:
        if (ReadBlockBody(w.file, h, &body, &size) != READ_OK) return WALK_FAILED;
        Store(&gSetup.downloadHashes, &gSetup.downloadHashesSize, body, size);
        // Tested after storing, so that a body of the wrong length is still freed with the others.
        return size % DH_RECORD_SIZE == 0 ? WALK_GO_ON : WALK_FAILED;
    case BLOCK_FILE_DATA:
        return FileDataBlock(w);
    default:
        // Unknown block types are passed over, not refused.
        return WALK_GO_ON;
    }
}

// Walks the blocks from the first header to BLOCK_FILE_DATA.
bool WalkBlocks(Walk& w) {
    SeekFromStart(w.file, gSetup.firstBlockOffset);
    for (;;) {
        BlockHeader h;
        if (!ReadCheckedBlockHeader(w.file, w.fileLength, &h)) return false;
        // An empty block has no body to skip, so the next header follows directly; an empty
        // file-data block must still get through, as it ends the walk.
        if (h.size == 0 && h.id != BLOCK_FILE_DATA) continue;
        // Noted before the handler moves the file pointer: a body at 100 with size 50 puts the
        // next header at 150, however much of it was read.
        uint32_t position = GetFilePosition(w.file);
        int result = HandleBlock(w, h);
        if (result == WALK_FAILED) return false;
        if (result == WALK_DONE) return true;
        SeekFromStart(w.file, position + h.size);
    }
}

}  // namespace

bool LoadPackage() {
    CopyString(gSetup.packageFilePath, gSetup.sourcePath, PATH_SIZE);
    HANDLE file = OpenExistingFile(gSetup.packageFilePath, OPEN_READ);
    if (file == INVALID_HANDLE_VALUE) return false;
    if (!LocatePackage(file)) {
        CloseFileHandle(file);
        return false;
    }
    // Set before the walk, because a preview block overwrites it.
    gSetup.previewScreen = 0xFFFF;
    Walk w = {file, GetFileLength(file), -1, -1, false, gSetup.postRestartLanguage != 0};
    bool ok = WalkBlocks(w);
    CloseFileHandle(file);
    // A package needs its setup information and at least one language set;
    // a preview must name one of the sets.
    if (!ok || !gSetup.setupInfoBody || w.set < 0 || gSetup.previewLanguage > w.set) return false;
    gSetup.languageCount = w.set + 1;
    // Zero leaves the choice to PickDefaultLanguage. The switch comes before the completeness
    // test, so a language is already selected when the message below is looked up.
    SwitchLanguage(gSetup.previewLanguage ? gSetup.previewLanguage : PickDefaultLanguage());
    if (w.complete) return true;
    if (!gSetup.silentMode) {
        const char* text = LookupMessage(MSG_GROUP_GENERAL, 31);
        if (*text) ShowMessage(text, MB_ICONINFORMATION);
    }
    return false;
}

void UnloadPackage() {
    // The extension goes first, while its data and image buffers still exist.
    UnloadExtension();
    FreeAndClear(&gSetup.extensionData);
    gSetup.extensionDataSize = 0;
    FreeAndClear(&gSetup.extensionImage);
    FreeAndClear(&gSetup.downloadHashes);
    FreeAndClear(&gSetup.images);
    FreeAndClear(&gSetup.backgroundImage);
    FreeAndClear(&gSetup.uninstallerData);
    FreeAndClear(&gSetup.titleStyle);
    FreeAndClear(&gSetup.backgroundTitle);
    FreeAndClear(&gSetup.searchBuffer);
    FreeAndClear(&gSetup.setupInfoBody);
    // All slots must be freed before the wipe below, which zeroes gSetup from setupInfoBody up to
    // language by address. A buffer pointer in that span that was not freed would be lost, and
    // moving members in or out of it changes what is reset.
    for (int s = 0; s < MAX_LANGUAGE_SETS; s++) {
        FreeAndClear(&gSetup.iniEntries[s]);
        FreeAndClear(&gSetup.registryEntries[s]);
        FreeAndClear(&gSetup.fileEdits[s]);
        FreeAndClear(&gSetup.fileList[s]);
        FreeAndClear(&gSetup.languageBody[s]);
        FreeAndClear(&gSetup.setInstallDir[s]);
        FreeAndClear(&gSetup.proposedDir[s]);
        FreeAndClear(&gSetup.uninstallKeys[s]);
    }
    // No length outlives its block: a later load starts from empty slots.
    ZeroMemory(&gSetup.setupInfoBody, (char*)&gSetup.language - (char*)&gSetup.setupInfoBody);
    gSetup.previewScreen = 0xFFFF;
    gSetup.language = 0;
    // This is a view, not an owner, so it is emptied instead of freed.
    gSetup.currentFileList = ByteView{0, 0};
    gSetup.currentFileCount = 0;
}
