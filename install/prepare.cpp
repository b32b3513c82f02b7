#include "install/prepare.h"
#include "app/context.h"
#include "app/extension.h"
#include "app/memory.h"
#include "install/downloads.h"
#include "install/extract.h"
#include "install/folders.h"
#include "install/patch.h"
#include "install/rules.h"
#include "install/volumes.h"
#include "package/file_io.h"
#include "package/messages.h"
#include "system/path_variables.h"
#include "system/previous_version.h"
#include "system/target_path.h"

uint32_t GetFreeSpaceKB(const char* path, uint32_t* cluster) {
    if (cluster) *cluster = 1;
    if (!path || !path[0]) return FREE_SPACE_UNKNOWN;
    char p[PATH_SIZE];
    CopyString(p, path, PATH_SIZE);
    if (p[1] == ':' && p[2] == '\\') p[3] = 0;
    bool unc = p[0] == '\\' && p[1] == '\\';
    uint32_t result = FREE_SPACE_UNKNOWN;
    typedef BOOL(WINAPI * FreeSpaceEx)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
    // Looked up by name: the first Windows 95 has no such function.
    FreeSpaceEx getFreeSpaceEx =
        (FreeSpaceEx)(void*)GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetDiskFreeSpaceExA");
    if (getFreeSpaceEx) {
        if (unc) AddTrailingBackslash(p);
        else RemoveTrailingBackslash(p);
        ULARGE_INTEGER available, total, free;
        if (getFreeSpaceEx(p, &available, &total, &free))
            result = available.HighPart >= 1024 ? FREE_SPACE_HUGE : (uint32_t)(available.QuadPart >> 10);
        if (result != FREE_SPACE_UNKNOWN && !cluster) return result;
    }
    if (!unc && p[1] == ':') {
        p[2] = '\\';
        p[3] = 0;
    }
    DWORD sectorsPerCluster, bytesPerSector, freeClusters, clusters;
    if (!GetDiskFreeSpaceA(p, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters)) return result;
    uint32_t clusterBytes = sectorsPerCluster * bytesPerSector;
    if (result == FREE_SPACE_UNKNOWN) result = (uint32_t)((uint64_t)(clusterBytes / 256) * freeClusters / 4);
    if (cluster) *cluster = (clusterBytes + 1023) / 1024;
    return result;
}

namespace {

// True when the missing folder dir (a full path without its trailing "\")
// is the one the package proposes, on a first installation, and the set
// does not ask for it anyway: a Windows setup makes that folder without a
// question.
bool IsProposedFolder(const char* dir) {
    int s = gSetup.currentLanguage;
    if (s < 0 || !gSetup.proposedDir[s] || (gSetup.language->flags2 & LBF2_ASK_CREATE_FOLDER)) return false;
    char proposed[PATH_SIZE];
    CopyString(proposed, gSetup.proposedDir[s], PATH_SIZE);
    RemoveTrailingBackslash(proposed);
    char full[PATH_SIZE];
    DWORD n = GetFullPathNameA(proposed, PATH_SIZE, full, 0);
    return n > 0 && n < PATH_SIZE && StrEqualNoCase(full, dir);
}

}  // namespace

int ValidateDirectory() {
    char* dir = gSetup.installDir;
    RemoveTrailingBackslash(dir);
    if (!dir[0]) return 5;
    DWORD n = GetFullPathNameA(dir, PATH_SIZE, gSetup.workPath, 0);
    if (n > 0 && n < PATH_SIZE) CopyString(dir, gSetup.workPath, PATH_SIZE);
    int veto = CallExtension(EXT_CHECK_FOLDER, 0, 0);
    if (veto != 0) return veto;
    if (!SetCurrentDirectoryA(dir)) {
        if (!gSetup.silentMode && !IsProposedFolder(dir) && !ConfirmMessage(6, 0)) return -1;
        AddTrailingBackslash(dir);
        if (gSetup.previewMode) return 0;
        CreateFolderPath(dir);
        RemoveTrailingBackslash(dir);
        if (!SetCurrentDirectoryA(dir)) return 5;
    }
    AddTrailingBackslash(dir);
    return 0;
}

bool CheckRequiredFile() {
    const char* required = gSetup.setupInfo.requiredFile;
    if (gSetup.requiredFileTested || !required) return true;
    char path[PATH_SIZE];
    ExpandPathVariables(path, required, PATH_SIZE);
    return FileExists(path);  // wildcards allowed
}

uint32_t ClusterKB(uint32_t bytes, uint32_t clusterKB) {
    if (clusterKB == 0) clusterKB = 1;
    uint32_t kb = (bytes >> 10) + ((bytes & 1023) != 0);
    return (kb + clusterKB - 1) / clusterKB * clusterKB;
}

uint32_t CheckDiskSpace() {
    uint32_t clusterKB;
    uint32_t free = GetFreeSpaceKB(gSetup.installDir, &clusterKB);
    if (clusterKB == 0) clusterKB = 1;
    uint64_t extra = 0;  // KB
    uint32_t largest = 0, flags = 0;
    gSetup.readOnlyFilesFound = false;
    bool fullSizes = gSetup.language && (gSetup.language->flags & LBF_SPACE_FULL_SIZE);
    ForgetTargetFolder();
    ByteView list = gSetup.currentFileList;
    uint32_t offset = FL_FIRST_ENTRY;
    for (uint32_t i = 0; i < gSetup.currentFileCount; i++) {
        FileEntryView e;
        offset = ParseFileEntry(list, offset, &e);
        if ((e.flags & EF_FOLDER) || !(e.flags & gSetup.osFlags & EF_OS_MASK)) continue;
        uint32_t s = ClusterKB(e.fileSize, clusterKB);
        if (s > largest) largest = s;
        bool font = e.targetFolder == TARGET_FONTS;
        bool tested = (e.flags2 & EF2_IN_USE_POLICY) == IN_USE_FORBIDDEN;
        if (fullSizes && !font && !tested) {
            extra += s;
            continue;
        }
        bool inUse = false;
        DWORD attributes;
        ResolveTargetPath(e.record, tested ? &inUse : 0, &attributes);
        if (!gSetup.workPath[0]) continue;
        // Most targets do not exist yet: a look by name settles that without
        // opening a search handle for every entry.
        WIN32_FIND_DATAA data;
        HANDLE find = attributes == INVALID_FILE_ATTRIBUTES ? INVALID_HANDLE_VALUE : FindFirstFileA(gSetup.workPath, &data);
        if (find == INVALID_HANDLE_VALUE) {
            extra += s;
        } else {
            FindClose(find);
            uint32_t existing = ClusterKB(data.nFileSizeLow, clusterKB);
            if (s > existing) extra += s - existing;
            if (font) PutU32(e.record + FE_FLAGS, e.flags | EF_NO_UNINSTALL);  // not ours to remove
            else if (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) gSetup.readOnlyFilesFound = true;
        }
        if (tested && inUse && !(flags & SPACE_FILE_IN_USE)) {
            flags |= SPACE_FILE_IN_USE;
            CopyString(gSetup.errorDetail, gSetup.workPath, PATH_SIZE);
        }
    }
    // The largest file counts once more: it needs room beside its old copy.
    if (free != FREE_SPACE_UNKNOWN && largest + extra >= free) flags |= SPACE_SHORT;
    return flags;
}

namespace {

int Refuse(int state) {
    gSetup.errorState = state;
    return 0;
}

// The per-entry pass: settles what entries for other systems may still do,
// asks about existing newer files and queues downloads.
void ReviewEntries() {
    ForgetTargetFolder();
    ByteView list = gSetup.currentFileList;
    uint32_t offset = FL_FIRST_ENTRY;
    for (uint32_t i = 0; i < gSetup.currentFileCount; i++) {
        FileEntryView e;
        offset = ParseFileEntry(list, offset, &e);
        uint8_t kind = gSetup.entryKinds[i];
        if ((e.flags & (EF_SOURCE_MEDIA | EF_FOLDER)) || (kind & KIND_UNINSTALLER)) continue;
        if (!(e.flags & gSetup.osFlags & EF_OS_MASK)) {
            // Never registered, run or in the way on this system.
            PutU32(e.record + FE_FLAGS, e.flags & 0x00FFE7FF);
            PutU32(e.record + FE_FLAGS2, e.flags2 & ~EF2_IN_USE_POLICY);
            continue;
        }
        bool inUse = false;
        DWORD attributes;
        ResolveTargetPath(e.record, &inUse, &attributes);
        bool exists = attributes != INVALID_FILE_ATTRIBUTES;
        if (!gSetup.workPath[0] || ((e.flags & EF_ONLY_IF_ABSENT) && exists)) continue;
        if (inUse && e.fileChecksum != 0 && FileMatches(gSetup.workPath, e.fileSize, e.fileChecksum)) continue;
        if ((e.flags & (EF_CHECK_VERSION | EF_CHECK_LANGUAGE)) && !CheckExistingVersion(e.record)) {
            PutU32(e.record + FE_FLAGS, e.flags | EF_ONLY_IF_ABSENT);
            continue;
        }
        if (e.flags & EF_DOWNLOAD) {
            if (QueueDownload(e.record)) gSetup.downloadPhase = true;
            uint8_t* base = (kind & KIND_PATCH) ? PatchBase(e.record) : 0;
            if (base && (GetU32(base + FE_FLAGS) & EF_DOWNLOAD) && QueueDownload(base)) gSetup.downloadPhase = true;
        }
    }
}

// Takes over the current list once: the kinds are saved before the steps
// write outcomes over them, and the kept-file fields, meaningless in the
// package, are cleared. False without memory.
bool TakeOverList() {
    ByteView list = gSetup.currentFileList;
    if (gSetup.preparedList == list.data) return true;
    FreeAndClear(&gSetup.entryKinds);
    gSetup.preparedList = 0;
    gSetup.entryKinds = (uint8_t*)AllocZeroed(gSetup.currentFileCount);
    if (!gSetup.entryKinds) return false;
    uint32_t offset = FL_FIRST_ENTRY;
    for (uint32_t i = 0; i < gSetup.currentFileCount; i++) {
        FileEntryView e;
        offset = ParseFileEntry(list, offset, &e);
        gSetup.entryKinds[i] = (uint8_t)e.kind;
        PutU32(e.record + FE_KEPT_TEMP_PATH, 0);
    }
    gSetup.preparedList = list.data;
    return true;
}

}  // namespace

int PrepareInstallation() {
    gSetup.entryCursor = gSetup.currentFileList.data ? (uint8_t*)gSetup.currentFileList.data + FL_FIRST_ENTRY : 0;
    gSetup.entryNumber = -1;
    gSetup.errorState = 0;
    gSetup.volumeNumber = 0;
    if (!TakeOverList()) return Refuse(12);
    if (!CheckRequiredFile()) return Refuse(35);
    gSetup.requiredFileTested = true;
    if (!gSetup.folderChecksPassed) {
        int folder = ValidateDirectory();
        if (folder != 0) return Refuse(folder);
        uint32_t space = CheckDiskSpace();
        if (space & SPACE_SHORT) return Refuse(11);
        if (space & SPACE_FILE_IN_USE) return Refuse(10);
        gSetup.folderChecksPassed = true;
    }
    uint32_t siFlags = gSetup.setupInfo.flags;
    bool removed = (siFlags & SIF_REMOVE_OTHER_LANGUAGES) && RemoveOtherLanguageInstallations();
    if (!removed && (siFlags & SIF_REMOVE_PREVIOUS)) RemovePreviousInstallation();
    gSetup.downloadPhase = false;
    ResetDownloads();
    ReviewEntries();
    if (gSetup.downloadPhase) CloseDownloadQueue();
    int answer = CallExtension(EXT_BEFORE_INSTALL, 0, 1);
    if (answer == 0) {
        // No failure text (the DLL says why, if it wants to), but the run
        // did not install: nothing may follow as after a success, and the
        // exit code says so.
        gSetup.installVetoed = true;
        gSetup.setupAborted = true;
        return 0;
    }
    // The package file is opened anew for every installation, and its
    // data starts again in the setup file, whichever volume an earlier
    // attempt ended in.
    if (!OpenFirstVolume()) {
        CopyString(gSetup.errorDetail, gSetup.packageFilePath, PATH_SIZE);
        return Refuse(16);
    }
    ForgetTargetFolder();  // the steps look again, after the extension DLL had its say
    gSetup.installRunning = true;
    return answer;
}
