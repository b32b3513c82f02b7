// The step-wise installation: one file entry per step, written beside its
// target under a temporary name, verified, then put in place.
#include "install/install.h"
#include "app/context.h"
#include "app/memory.h"
#include "install/downloads.h"
#include "install/extract.h"
#include "install/folders.h"
#include "install/patch.h"
#include "install/prepare.h"
#include "install/restart_moves.h"
#include "install/rules.h"
#include "install/shared_files.h"
#include "install/volumes.h"
#include "package/file_io.h"
#include "package/messages.h"
#include "system/finish.h"
#include "system/registration.h"
#include "system/target_path.h"
#include "system/uninstall_log.h"
#include "wizard/progress.h"

namespace {

const int CANCEL_REQUESTED = 2;
const DWORD PUMP_INTERVAL_MS = 15;  // as the package reader's

struct Step {
    uint8_t* entry;
    FileEntryView e;
    uint16_t kind;
    bool inUse;
    DWORD attributes;             // of the target as the step found it
    unsigned start, end;          // the entry's band of the progress bar
    HANDLE temp;                  // the temporary file while it is written
    UninstallLog earlier;         // the logs a kept uninstaller passes on
};

char* KeptPath(const uint8_t* entry) { return (char*)(uintptr_t)GetU32(entry + FE_KEPT_TEMP_PATH); }

// Kept files belong to the list PrepareInstallation took over; the fields
// of any other list still hold what the package had there.
bool OwnsKeptFiles() { return gSetup.preparedList && gSetup.preparedList == gSetup.currentFileList.data; }

// Calls f(entry, kept path) for every entry with a kept file until f
// returns true; says whether one did.
template <class F> bool FindKeptFile(F f) {
    if (!OwnsKeptFiles()) return false;
    uint32_t offset = FL_FIRST_ENTRY;
    for (uint32_t i = 0; i < gSetup.currentFileCount; i++) {
        FileEntryView e;
        offset = ParseFileEntry(gSetup.currentFileList, offset, &e);
        char* kept = KeptPath(e.record);
        if (kept && f(e.record, kept)) return true;
    }
    return false;
}

// TempName gave temp its letter because every letter before it was taken:
// by what an installation that was stopped in the middle of a file (power
// loss, a killed process) could not delete, or by files still needed. Once
// the target is in place those leftovers go. A file this installation keeps
// for the end (another target of the same name with another extension), one
// that Windows moves at the next restart, the target itself and one that a
// program holds open (the delete fails) stay.
void DeleteStaleTempFiles(const char* temp) {
    char name[PATH_SIZE];
    CopyString(name, temp, PATH_SIZE);
    uint32_t n = StrLen(name);
    if (n == 0) return;
    char* last = name + n - 1;
    for (*last = 'A'; *last < temp[n - 1]; (*last)++) {
        if (StrEqualNoCase(name, gSetup.workPath) || IsScheduledAtRestart(name)) continue;
        if (!FindKeptFile([&](uint8_t*, const char* kept) { return StrEqualNoCase(kept, name); })) DeleteFileA(name);
    }
}

FileEntryView Parse(const uint8_t* entry) {
    FileEntryView e;
    ParseFileEntry(ByteView{entry, GetU16(entry + FE_RECORD_SIZE)}, 0, &e);
    return e;
}

bool Fail(int state, const char* detail) {
    gSetup.errorState = state;
    CopyString(gSetup.errorDetail, detail, PATH_SIZE);
    return false;
}

void CloseTemp(Step& s) {
    CloseFileHandle(s.temp);
    s.temp = INVALID_HANDLE_VALUE;
}

// Decompresses an entry's stored data into the temporary file, from its
// downloaded data file or from the package. False when the step must end:
// errorState is set unless a cancel was requested.
bool Extract(HANDLE temp, HANDLE data, const FileEntryView& e, uint32_t* size, uint32_t* checksum) {
    // A cancel may have closed the package already.
    if (gSetup.wizardCommand == CANCEL_REQUESTED) return false;
    HANDLE source = data;
    if (source == INVALID_HANDLE_VALUE) {
        int seek = SeekData(e.dataOffset);
        if (seek != 0) return gSetup.errorState = seek, false;
        source = gSetup.volumeHandle;
    }
    int result = ExtractEntryData(temp, &source, e.storedSize, e.fileSize, size, checksum);
    if (gSetup.wizardCommand == CANCEL_REQUESTED) return false;
    // Data that ran on into a volume which could not be opened: a read
    // error naming that volume.
    const char* name = e.strings[0];
    if (source == INVALID_HANDLE_VALUE) result = EXTRACT_READ_ERROR, name = gSetup.packageFilePath;
    if (result != EXTRACT_OK) gSetup.errorState = MapExtractResult(result, name, e.strings[0]);
    return result == EXTRACT_OK;
}

// Extracts e into the step's temporary file, closes it and checks the result
// against the entry. data is the entry's downloaded file, or none.
bool ExtractVerified(Step& s, HANDLE data, const FileEntryView& e, bool fileTimes) {
    uint32_t size, checksum;
    bool ok = Extract(s.temp, data, e, &size, &checksum);
    if (data != INVALID_HANDLE_VALUE) CloseFileHandle(data);
    if (ok && fileTimes && e.fileTimes) {
        const FILETIME* times = (const FILETIME*)e.fileTimes;
        SetFileTime(s.temp, &times[0], &times[1], &times[2]);
    }
    // The file stays open: a new target gets it by renaming this handle.
    return ok && ((size == e.fileSize && checksum == e.fileChecksum) || ConfirmChecksumMismatch());
}

// Downloaded data of an entry for the first half of [*start, end).
bool Download(const uint8_t* entry, unsigned* start, unsigned end, HANDLE* data) {
    unsigned mid = *start + (end - *start) / 2;
    *data = FetchDownload(entry, *start, mid);
    *start = mid;
    return *data != INVALID_HANDLE_VALUE;
}

// The base file goes into the temporary file first, then the patch turns it
// into the new file.
bool FillFromPatch(Step& s) {
    uint8_t* baseEntry = PatchBase(s.entry);
    if (!baseEntry) return Fail(31, s.e.strings[0]);
    FileEntryView base = Parse(baseEntry);
    if (base.flags & EF_EXTERNAL) {
        CloseTemp(s);
        if (!CopyExternalFile(gSetup.tempPath, base.strings[0])) return false;
    } else {
        HANDLE data = INVALID_HANDLE_VALUE;
        if ((base.flags & EF_DOWNLOAD) && !Download(baseEntry, &s.start, s.end, &data)) return false;
        if (!ExtractVerified(s, data, base, false)) return false;
        CloseTemp(s);
    }
    return ApplyPatch(s.entry, gSetup.tempPath, s.start, s.end) != 0;
}

// The uninstaller program from the package, followed by the entry's data,
// and the logs of the uninstaller it replaces: behind the program, or in
// the log file beside it when the log goes there now. Either is in place
// before the earlier uninstaller goes.
bool FillUninstaller(Step& s) {
    int written = WriteExact(s.temp, gSetup.uninstallerData, gSetup.uninstallerDataSize);
    if (written != 0) return Fail(written == 3 ? 20 : 19, written == 3 ? "" : gSetup.tempPath);
    bool ok = Extract(s.temp, INVALID_HANDLE_VALUE, s.e, 0, 0);
    CloseTemp(s);
    if (!ok || !s.earlier.size) return ok;
    char beside[PATH_SIZE];
    const char* to = gSetup.tempPath;
    int state = 0;
    if (gSetup.language->flags & LBF_LOG_BESIDE_UNINSTALLER) {
        to = beside;
        state = BesideLogPath(gSetup.workPath, beside) ? WriteLogBeside(beside, &s.earlier, true) : 19;
    } else {
        state = AppendLogToUninstaller(to, &s.earlier);
    }
    return state == 0 || Fail(state, to);
}

// Writes the temporary file of the entry, open in s.temp. False when the
// step must end.
bool FillTemporaryFile(Step& s) {
    if (s.e.flags & EF_EXTERNAL) {
        CloseTemp(s);
        return CopyExternalFile(gSetup.tempPath, s.e.strings[0]);
    }
    HANDLE data = INVALID_HANDLE_VALUE;
    if ((s.e.flags & EF_DOWNLOAD) && !Download(s.entry, &s.start, s.end, &data)) return false;
    if (s.kind & KIND_PATCH) return FillFromPatch(s);
    // Without a program image in the package the entry holds the whole uninstaller.
    if ((s.kind & KIND_UNINSTALLER) && gSetup.uninstallerData) return FillUninstaller(s);
    return ExtractVerified(s, data, s.e, true);
}

bool CountsAsPlaced(int status) {
    return status == STATUS_REPLACED || status == STATUS_NEW || status == STATUS_DEFERRED;
}

// SharedDLLs count and font registration of a placed (or skipped) entry.
void CountSharedFile(const FileEntryView& e, int status) {
    if (e.targetFolder != TARGET_INSTALL_DIR && (e.flags & EF_SHARED_DLL) &&
        (CountsAsPlaced(status) || status == STATUS_SKIPPED))
        IncrementSharedDllCount(gSetup.workPath);
    if (e.targetFolder == TARGET_FONTS && (status == STATUS_REPLACED || status == STATUS_NEW))
        InstallFont(gSetup.workPath);
}

void MarkReadOnly(const FileEntryView& e, const char* temp, int status) {
    if (!(e.flags2 & EF2_READ_ONLY)) return;
    const char* path = status == STATUS_DEFERRED ? temp : gSetup.workPath;
    SetFileAttributesA(path, GetFileAttributesA(path) | FILE_ATTRIBUTE_READONLY);
}

// Puts the finished temporary file in place, keeps it for the end of the
// installation, or defers it to the restart.
bool Place(Step& s) {
    const FileEntryView& e = s.e;
    // A target seen absent takes the name through the open temporary file:
    // renaming by path opens the file once more (several round trips to
    // Wine's server for every file). Anything unusual goes the long way.
    bool kept = e.targetFolder == TARGET_SYSTEM || (e.flags & EF_REGISTER);
    bool renamed = !kept && !s.inUse && s.attributes == INVALID_FILE_ATTRIBUTES && RenameOpenFile(s.temp, gSetup.workPath);
    CloseTemp(s);
    if (renamed) {
        SetInstallStatus(s.entry, STATUS_NEW);
        MarkReadOnly(e, gSetup.tempPath, STATUS_NEW);
        return true;
    }
    if (e.targetFolder == TARGET_FONTS && s.attributes != INVALID_FILE_ATTRIBUTES) {
        RemoveFont(gSetup.workPath);
        s.attributes = GetFileAttributesA(gSetup.workPath);
        s.inUse = IsFileInUse(gSetup.workPath, s.attributes);
    }
    if (kept) {
        char* keptPath = (char*)AllocZeroed(PATH_SIZE);
        if (!keptPath) return Fail(12, gSetup.workPath);
        CopyString(keptPath, gSetup.tempPath, PATH_SIZE);
        PutU32(s.entry + FE_KEPT_TEMP_PATH, (uint32_t)(uintptr_t)keptPath);
        SetInstallStatus(s.entry, STATUS_KEPT);
        return true;
    }
    if (!s.inUse) PlaceFile(s.entry, gSetup.tempPath, s.attributes);
    else if ((e.flags2 & EF2_IN_USE_POLICY) != IN_USE_RENAME_ASIDE || !PlaceBesideLockedFile(s.entry, gSetup.tempPath))
        DeferReplacement(s.entry, gSetup.tempPath);
    int status = InstallStatus(s.entry);
    if (status == STATUS_CANNOT_PLACE) return Fail(22, gSetup.workPath);
    MarkReadOnly(e, gSetup.tempPath, status);
    return true;
}

void PostProcess(Step& s) {
    int status = InstallStatus(s.entry);
    if (CountsAsPlaced(status)) DeleteStaleTempFiles(gSetup.tempPath);
    gSetup.tempPath[0] = 0;  // no longer temporary
    const FileEntryView& e = s.e;
    if (s.kind & KIND_UNINSTALLER) SetInstallStatus(s.entry, status = STATUS_NONE);
    CountSharedFile(e, status);
    if ((e.flags & EF_REGISTER) && (CountsAsPlaced(status) || (status == STATUS_SKIPPED && gSetup.forceRegistration)))
        RegisterComponent(s.entry);
    if (e.flags & EF_SCREEN_SAVER) gSetup.screenSaverFile = s.entry;
    if (e.flags & EF_PLAIN_CANCEL) gSetup.plainCancel = true;
}

// Everything of one entry after its target is known; false ends the installation.
bool HandleEntry(Step& s) {
    const FileEntryView& e = s.e;
    if ((e.flags & EF_SOURCE_MEDIA) || !(e.flags & gSetup.osFlags & EF_OS_MASK)) return true;
    if (e.flags & EF_FOLDER) {
        CreateFolderPath(gSetup.workPath);
        return true;
    }
    bool skip = ((e.flags & EF_ONLY_IF_ABSENT) && s.attributes != INVALID_FILE_ATTRIBUTES) ||
                (s.inUse && FileMatches(gSetup.workPath, e.fileSize, e.fileChecksum));
    gSetup.errorState = 0;
    if (skip) {
        SetInstallStatus(s.entry, STATUS_SKIPPED);
    } else {
        if (*LookupMessage(5, 2)) SetProgressFile(gSetup.workPath);
        CreateFolderPath(gSetup.workPath);
        s.temp = TempName(gSetup.tempPath, gSetup.workPath, ".$$A");
        if (s.temp == INVALID_HANDLE_VALUE) {
            Fail(17, gSetup.tempPath[0] ? gSetup.tempPath : gSetup.workPath);
            gSetup.tempPath[0] = 0;  // nothing of ours to delete
            return false;
        }
        if (!FillTemporaryFile(s) || !Place(s)) return false;
    }
    PostProcess(s);
    return true;
}

}  // namespace

int InstallStep() {
    // Cancelled, or ended by AbortInstallation from a message handler.
    if (!gSetup.installRunning || gSetup.wizardCommand == CANCEL_REQUESTED) return 0;
    if (gSetup.downloadPhase) {
        int result = DownloadStep();
        if (result != 2) return result;
        if (gSetup.currentFileCount == 0) return 0;
        SetProgressPercent(0);
    }
    gSetup.tempPath[0] = 0;
    uint32_t count = gSetup.currentFileCount;
    Step s = {};
    for (;;) {
        s.start = count ? (unsigned)((gSetup.entryNumber + 1) * 100 / count) : 0;
        gSetup.entryNumber++;
        if ((uint32_t)gSetup.entryNumber >= count) return 0;  // complete
        s.entry = gSetup.entryCursor;
        s.e = Parse(s.entry);
        gSetup.entryCursor = s.entry + s.e.recordSize;
        s.kind = gSetup.entryKinds[gSetup.entryNumber];
        SetInstallStatus(s.entry, STATUS_NONE);
        s.inUse = false;
        ResolveTargetPath(s.entry, &s.inUse, &s.attributes);
        if (!gSetup.workPath[0]) continue;
        if (!(s.kind & KIND_UNINSTALLER)) break;
        CopyString(gSetup.uninstallerPath, gSetup.workPath, PATH_SIZE);
        CopyString(gSetup.uninstallerDir, gSetup.workPath, PATH_SIZE);
        char* slash = FindLastChar(gSetup.uninstallerDir, '\\');
        if (slash) slash[1] = 0;
        // An uninstaller that carries earlier logs gets one more. The
        // package's program replaces it and takes its logs along, so that a
        // newer uninstaller reaches the machine; one whose logs cannot be
        // told from its program stays as it is.
        if (!(gSetup.language->flags & LBF_KEEP_UNINSTALLER) || !CarriesUninstallLog(gSetup.workPath)) break;
        if (gSetup.uninstallerData && ReadLogBehindProgram(gSetup.workPath, &s.earlier)) break;
        FreeLog(&s.earlier);
    }
    s.end = (unsigned)((gSetup.entryNumber + 1) * 100 / count);
    s.temp = INVALID_HANDLE_VALUE;
    bool go = HandleEntry(s);
    FreeLog(&s.earlier);
    if (s.temp != INVALID_HANDLE_VALUE) CloseFileHandle(s.temp);
    if (!go) {
        if (gSetup.tempPath[0]) DeleteFileA(gSetup.tempPath);
        return 0;
    }
    SetProgressPercent(s.end);
    return 1;
}

void RunInstallWithoutScreen() {
    if (!PrepareInstallation()) return;
    while (InstallStep()) {
        // Between files as within them (the package reader): a look at the
        // queue costs a round trip to the window system, so it is taken
        // when the last one is a few milliseconds old.
        DWORD now = GetTickCount();
        if (now - gSetup.lastPumpTick < PUMP_INTERVAL_MS) continue;
        gSetup.lastPumpTick = now;
        MSG msg;
        while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    FinishInstallation();
}

namespace {

void CommitKeptFile(uint8_t* entry, const char* kept) {
    ResolveTargetPath(entry, 0);
    if (gSetup.errorState != 0 || !gSetup.workPath[0]) {
        DeleteFileA(kept);
        return;
    }
    FileEntryView e = Parse(entry);
    bool selfRegistering = (e.flags & EF_REGISTER) && !(e.flags2 & (EF2_REGISTRY_SCRIPT | EF2_TYPE_LIBRARY));
    DWORD attributes = GetFileAttributesA(gSetup.workPath);
    if (IsFileInUse(gSetup.workPath, attributes)) {
        if ((e.flags2 & EF2_IN_USE_POLICY) != IN_USE_RENAME_ASIDE || !PlaceBesideLockedFile(entry, kept)) {
            if (!DeferReplacement(entry, kept)) {
                Fail(22, gSetup.workPath);
                DeleteFileA(kept);
                return;
            }
        }
    } else {
        if (selfRegistering && attributes != INVALID_FILE_ATTRIBUTES) SelfRegister(gSetup.workPath, false);
        PlaceFile(entry, kept, attributes);
    }
    int status = InstallStatus(entry);
    if (status == STATUS_CANNOT_PLACE) {
        Fail(22, gSetup.workPath);
        if (selfRegistering) SelfRegister(gSetup.workPath, true);  // the old file is still there
        DeleteFileA(kept);
        return;
    }
    MarkReadOnly(e, kept, status);
    CountSharedFile(e, status);
    if ((e.flags & EF_REGISTER) && CountsAsPlaced(status) && !RegisterComponent(entry)) {
        Fail(22, gSetup.workPath);
        DeleteFileA(kept);
        return;
    }
    DeleteStaleTempFiles(kept);
}

// Walks the kept files, placing them or deleting them, and forgets them.
void ReleaseKeptFiles(bool commit) {
    FindKeptFile([commit](uint8_t* entry, char* kept) {
        if (commit) CommitKeptFile(entry, kept);
        else DeleteFileA(kept);
        FreeMemory(kept);
        PutU32(entry + FE_KEPT_TEMP_PATH, 0);
        return false;
    });
}

}  // namespace

void CommitKeptFiles() { ReleaseKeptFiles(true); }
void DiscardKeptFiles() { ReleaseKeptFiles(false); }

void ShortenPathForDisplay(char* s, unsigned max) {
    unsigned length = StrLen(s);
    const char* first = 0;
    for (const char* p = s; *p && !first; p++)
        if (*p == '\\') first = p;
    const char* last = FindLastChar(s, '\\');
    if (length <= max || !first || last - first < 4) return;
    unsigned L = (unsigned)(last - s), B = (unsigned)(first - s), cut = B + 1;
    unsigned tail = length - L;
    while (L - B >= 4 && tail + B < max) {
        cut = B + 1;
        unsigned next = B + 1;
        while (next < L && s[next] != '\\') next++;
        B = next;
    }
    // The text removed is at least as long as the "..." put in its place.
    CopyBytes(s + cut, "...", 3);
    MoveBytes(s + cut + 3, s + L, tail + 1);
}
