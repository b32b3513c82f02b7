#include "install/downloads.h"
#include "app/context.h"
#include "app/memory.h"
#include "app/startup.h"
#include "format/sha256.h"
#include "package/file_io.h"
#include "package/messages.h"
#include "system/path_variables.h"
#include "system/target_path.h"
#include "wizard/progress.h"
#include "wizard/pump.h"
#include "wizard/screens.h"
#include <wininet.h>

namespace {

const int CANCEL_REQUESTED = 2;
const uint32_t CHUNK_SIZE = 16384;
const int MAX_REDIRECTS = 5;
// Always from the server, never into the user's browser cache (a retry
// would get a refused copy back), and redirects are looked at here.
const DWORD URL_FLAGS = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_AUTO_REDIRECT |
                        INTERNET_FLAG_NO_UI;

enum { NET_OPEN, NET_CLOSE, NET_OPEN_URL, NET_READ, NET_QUERY_INFO, NET_CALL_COUNT };
const char* const kCallNames[NET_CALL_COUNT] = {"InternetOpenA", "InternetCloseHandle", "InternetOpenUrlA",
                                                "InternetReadFile", "HttpQueryInfoA"};
static_assert(NET_CALL_COUNT == sizeof(gSetup.internetCalls) / sizeof(gSetup.internetCalls[0]), "one slot per call");

typedef HINTERNET(WINAPI* OpenFn)(LPCSTR, DWORD, LPCSTR, LPCSTR, DWORD);
typedef BOOL(WINAPI* CloseFn)(HINTERNET);
typedef HINTERNET(WINAPI* OpenUrlFn)(HINTERNET, LPCSTR, LPCSTR, DWORD, DWORD, DWORD_PTR);
typedef BOOL(WINAPI* ReadFn)(HINTERNET, LPVOID, DWORD, LPDWORD);
typedef BOOL(WINAPI* QueryInfoFn)(HINTERNET, DWORD, LPVOID, LPDWORD, LPDWORD);

template <class F> F Call(int which) { return (F)(void*)gSetup.internetCalls[which]; }

HANDLE Fail(int state, const char* detail) {
    gSetup.errorState = state;
    CopyString(gSetup.errorDetail, detail, PATH_SIZE);
    return INVALID_HANDLE_VALUE;
}

HINTERNET OpenInternet() {
    SetupContext& g = gSetup;
    if (!g.internetModule) {
        g.internetModule = LoadSystemLibrary("wininet.dll");
        for (int i = 0; i < NET_CALL_COUNT && g.internetModule; i++)
            if (!(g.internetCalls[i] = GetProcAddress(g.internetModule, kCallNames[i]))) CloseInternet();
        if (!g.internetModule) return 0;
    }
    if (!g.internetHandle)
        g.internetHandle = Call<OpenFn>(NET_OPEN)(LookupMessage(MSG_GROUP_GENERAL, 0), INTERNET_OPEN_TYPE_PRECONFIG, 0, 0, 0);
    return g.internetHandle;
}

// Makes url the address a redirect leads to, when it keeps url's scheme:
// https never goes on over plain http, and no answer of a server makes this
// program read a local file. "/path" keeps the scheme and the server.
bool FollowRedirect(char* url, const char* location) {
    if (SameScheme(location, url)) {
        CopyString(url, location, WORK_PATH_SIZE);
        return true;
    }
    if (location[0] != '/' || location[1] == '/') return false;
    char* path = url;
    while (*path && *path != ':') path++;
    if (path[0] != ':' || path[1] != '/' || path[2] != '/') return false;
    for (path += 3; *path && *path != '/'; path++) {}
    *path = 0;
    if (StrLen(url) + StrLen(location) >= WORK_PATH_SIZE) return false;
    AppendString(url, location, WORK_PATH_SIZE);
    return true;
}

// The request for address once the server answers 200, after at most a
// few redirects.
HINTERNET OpenAddress(const char* address) {
    HINTERNET internet = OpenInternet();
    if (!internet) return 0;
    char url[WORK_PATH_SIZE], location[WORK_PATH_SIZE];
    CopyString(url, address, sizeof url);
    for (int hop = 0; hop <= MAX_REDIRECTS; hop++) {
        HINTERNET request = Call<OpenUrlFn>(NET_OPEN_URL)(internet, url, 0, 0, URL_FLAGS, 0);
        if (!request) return 0;
        DWORD status = 0, length = sizeof status;
        QueryInfoFn query = Call<QueryInfoFn>(NET_QUERY_INFO);
        if (!query(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, 0)) status = 0;
        if (status == HTTP_STATUS_OK) return request;
        length = sizeof location;
        bool moved = status >= 300 && status < 400 && query(request, HTTP_QUERY_LOCATION, location, &length, 0);
        Call<CloseFn>(NET_CLOSE)(request);
        if (!moved || !FollowRedirect(url, location)) return 0;
    }
    return 0;
}

// "file://C:/data/13168.bin" and "file:///C:/data/13168.bin" name C:\data\13168.bin.
HANDLE OpenFileAddress(const char* address) {
    char path[WORK_PATH_SIZE];
    CopyString(path, address + 7, sizeof path);
    const char* drive = 0;
    for (char* p = path; *p; p++) {
        if (*p == '/') *p = '\\';
        if (!drive && p > path && p[0] == ':' && (p[1] == '/' || p[1] == '\\')) drive = p - 1;
    }
    return drive ? OpenExistingFile(drive, OPEN_READ) : INVALID_HANDLE_VALUE;
}

// The local copy of an entry's data file, when our folder holds it already.
HANDLE OpenLocalCopy(const char* local, uint32_t size) {
    HANDLE h = OpenExistingFile(local, OPEN_READ);
    if (h != INVALID_HANDLE_VALUE && GetFileLength(h) != size) {
        CloseFileHandle(h);
        h = INVALID_HANDLE_VALUE;
    }
    return h;
}

// The SHA-256 the package records for the data file of dataOffset, or null.
const uint8_t* RecordedDigest(uint32_t dataOffset) {
    const uint8_t* p = gSetup.downloadHashes;
    for (uint32_t at = 0; at + DH_RECORD_SIZE <= gSetup.downloadHashesSize; at += DH_RECORD_SIZE)
        if (GetU32(p + at + DH_DATA_OFFSET) == dataOffset) return p + at + DH_SHA256;
    return 0;
}

// Our own folder for the local copies: one this run has just made, never
// one that was there already, which may hold anybody's files.
bool MakeDownloadFolder() {
    SetupContext& g = gSetup;
    if (g.downloadFolder) return true;
    char* folder = (char*)AllocZeroed(PATH_SIZE);
    if (!folder) {
        g.errorState = 12;
        return false;
    }
    DWORD n = GetTempPathA(PATH_SIZE, folder);
    if (n > 0 && n < PATH_SIZE - 32) {  // room for "zrtmp998\4294967295.bin"
        AddTrailingBackslash(folder);
        char* name = folder + StrLen(folder);
        for (uint32_t i = 1; i <= 998; i++) {
            wsprintfA(name, "zrtmp%u", i);
            if (CreateDirectoryA(folder, 0)) {
                g.downloadFolder = folder;
                return true;
            }
            if (GetLastError() != ERROR_ALREADY_EXISTS) break;
        }
    }
    Fail(17, folder);
    FreeMemory(folder);
    return false;
}

}  // namespace

unsigned ShareOf(uint32_t part, uint32_t whole, unsigned span) {
    if (part >= whole) return span;
    // part * span / whole, counted up to: the stub has no 64-bit division.
    uint64_t scaled = (uint64_t)part * span;
    unsigned share = 0;
    while ((uint64_t)(share + 1) * whole <= scaled) share++;
    return share;
}

bool SameScheme(const char* location, const char* url) {
    for (;; location++, url++) {
        char a = *location, b = *url;
        if (a >= 'A' && a <= 'Z') a += 'a' - 'A';
        if (b >= 'A' && b <= 'Z') b += 'a' - 'A';
        if (a != b || !a) return false;
        if (a == ':') return location[1] == '/' && location[2] == '/';
    }
}

void ResetDownloads() {
    SetupContext& g = gSetup;
    FreeAndClear(&g.downloadList);
    g.downloadRoom = g.downloadCursor = g.downloadTotal = g.downloadDone = 0;
}

bool QueueDownload(uint8_t* entry) {
    SetupContext& g = gSetup;
    if (!g.downloadList) {
        // Every entry queues at most itself and the base of its patch.
        uint32_t room = (g.currentFileCount + 1) * 2;
        g.downloadList = (uint8_t**)AllocZeroed(room * sizeof(uint8_t*));
        if (!g.downloadList) return false;
        g.downloadRoom = room;
    }
    uint32_t offset = GetU32(entry + FE_DATA_OFFSET);
    for (uint32_t i = 0; i < g.downloadCursor; i++)
        if (GetU32(g.downloadList[i] + FE_DATA_OFFSET) == offset) return true;  // one fetch per data file
    if (g.downloadCursor + 1 >= g.downloadRoom) return true;  // the end mark keeps its slot
    g.downloadList[g.downloadCursor++] = entry;
    g.downloadTotal += GetU32(entry + FE_STORED_SIZE);
    return true;
}

void CloseDownloadQueue() {
    // The list was zeroed when it was made: the end mark is in place.
    gSetup.downloadCursor = 0;
    gSetup.downloadDone = 0;
}

int DownloadStep() {
    SetupContext& g = gSetup;
    uint8_t* entry = g.downloadList ? g.downloadList[g.downloadCursor] : 0;
    if (!entry) {
        g.errorState = 0;
        g.downloadPhase = false;
        if (g.headerPanel) SetItemText(g.headerPanel, ID_HEADER_SUBTITLE, LookupMessage(SCREEN_INSTALLING, 1));
        if (g.activeScreen) SetItemText(g.activeScreen, ID_TEXT_FIRST + 1, LookupMessage(SCREEN_INSTALLING, 3));
        return 2;
    }
    g.downloadCursor++;
    if (*LookupMessage(SCREEN_INSTALLING, 2)) SetProgressFile(EntryString(entry, 0));
    unsigned begin = ShareOf(g.downloadDone, g.downloadTotal, 100);
    g.downloadDone += GetU32(entry + FE_STORED_SIZE);
    HANDLE data = FetchDownload(entry, begin, ShareOf(g.downloadDone, g.downloadTotal, 100));
    if (data == INVALID_HANDLE_VALUE) return 0;
    CloseFileHandle(data);
    return 1;
}

HANDLE FetchDownload(const uint8_t* entry, unsigned start, unsigned end) {
    SetupContext& g = gSetup;
    uint32_t offset = GetU32(entry + FE_DATA_OFFSET), size = GetU32(entry + FE_STORED_SIZE);
    if (!MakeDownloadFolder()) return INVALID_HANDLE_VALUE;
    char local[PATH_SIZE];
    wsprintfA(local, "%s\\%u.bin", g.downloadFolder, offset);
    // Only a copy that passed its checks has its name in our folder.
    HANDLE data = OpenLocalCopy(local, size);
    if (data == INVALID_HANDLE_VALUE) {
        const char* base = g.setupInfo.downloadLocation;
        char address[WORK_PATH_SIZE];
        bool named = base && StrLen(base) < sizeof address - 16;
        if (named) wsprintfA(address, "%s%u.bin", base, offset);
        else CopyString(address, EntryString(entry, 0), sizeof address);
        // A data file without its recorded SHA-256 cannot be told from a forged one.
        const uint8_t* digest = RecordedDigest(offset);
        if (!named || !digest || !DownloadUrl(local, address, size, digest, start, end)) {
            if (g.wizardCommand == CANCEL_REQUESTED) return INVALID_HANDLE_VALUE;
            return Fail(16, address);
        }
        data = OpenLocalCopy(local, size);
        if (data == INVALID_HANDLE_VALUE) return Fail(16, local);
    }
    SetProgressPercent(end);
    return data;
}

bool DownloadUrl(const char* local, const char* address, uint32_t size, const uint8_t* digest, unsigned start,
                 unsigned end) {
    SetupContext& g = gSetup;
    bool fromFile = StartsWithNoCase(address, "file://");
    HANDLE file = INVALID_HANDLE_VALUE;
    HINTERNET request = 0;
    if (fromFile) file = OpenFileAddress(address);
    else request = OpenAddress(address);
    if (file == INVALID_HANDLE_VALUE && !request) return false;
    g.internetBusy = request != 0;
    uint8_t* buffer = (uint8_t*)AllocZeroed(CHUNK_SIZE);
    HANDLE out = buffer ? CreateNewFile(local) : INVALID_HANDLE_VALUE;
    bool ok = out != INVALID_HANDLE_VALUE;
    Sha256State hash;
    Sha256Init(&hash);
    uint32_t total = 0;
    unsigned shown = ~0u;
    while (ok) {
        DWORD n = 0;
        ok = fromFile ? ReadFile(file, buffer, CHUNK_SIZE, &n, 0) : Call<ReadFn>(NET_READ)(request, buffer, CHUNK_SIZE, &n);
        if (!ok || n == 0) break;
        // More than the entry's stored data is none of it: stop before the disk fills.
        ok = n <= size - total && WriteExact(out, buffer, n) == 0;
        if (!ok) break;
        Sha256Add(&hash, buffer, n);
        total += n;
        unsigned percent = start + ShareOf(total, size, end - start);
        if (percent != shown) SetProgressPercent(shown = percent);
        PumpMessages(false);
        ok = g.wizardCommand != CANCEL_REQUESTED;
    }
    // An error page, a body cut short or a changed one is never data.
    uint8_t got[SHA256_SIZE];
    Sha256Finish(&hash, got);
    for (int i = 0; ok && i < SHA256_SIZE; i++) ok = got[i] == digest[i];
    ok = ok && total == size;
    if (out != INVALID_HANDLE_VALUE) CloseFileHandle(out);
    if (file != INVALID_HANDLE_VALUE) CloseFileHandle(file);
    if (request) Call<CloseFn>(NET_CLOSE)(request);
    FreeMemory(buffer);
    g.internetBusy = false;
    if (g.internetClosePending) CloseInternet();
    if (!ok) DeleteFileA(local);
    return ok;
}

void CloseInternet() {
    SetupContext& g = gSetup;
    // A cancel handled while a download reads: the download closes them when it ends.
    g.internetClosePending = g.internetBusy;
    if (g.internetBusy) return;
    if (g.internetHandle) Call<CloseFn>(NET_CLOSE)(g.internetHandle);
    g.internetHandle = 0;
    if (g.internetModule) FreeLibrary(g.internetModule);
    g.internetModule = 0;
}

void CleanupDownloads() {
    SetupContext& g = gSetup;
    if (g.downloadFolder) {
        char path[WORK_PATH_SIZE];
        wsprintfA(path, "%s\\*.bin", g.downloadFolder);
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA(path, &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                wsprintfA(path, "%s\\%s", g.downloadFolder, found.cFileName);
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA(path);
            } while (FindNextFileA(find, &found));
            FindClose(find);
        }
        // Anything else in it keeps the folder.
        RemoveDirectoryA(g.downloadFolder);
    }
    FreeAndClear(&g.downloadFolder);
    ResetDownloads();
}
