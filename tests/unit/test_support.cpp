/*
 * Gives the unit tests a fresh context, temporary files and the bytes of packed blocks. A test
 * calls ResetContext before it touches gSetup. Block data is built in steps: Pattern makes the
 * content, ZlibStream or Bzip2Stream packs it, CompressedBody puts the length and method in front,
 * and AppendBlock adds the header.
 */
#include "tests/unit/test_support.h"
#include "app/context.h"
#include "app/memory.h"
#include "app/startup.h"
#include "format/bytes.h"
#include "format/layout.h"
#include "install/downloads.h"
#include "package/loader.h"
#include <bzlib.h>
#include <zlib.h>
#include <cstring>

void ResetContext() {
    CleanupDownloads();  // a test may leave its download folder behind
    CloseInternet();
    UnloadPackage();
    FreeWorkBuffers();
    // The releases above have to come first, because this wipes the pointers and handles held in
    // the context. The fields set next are those whose starting value is not zero.
    memset(&gSetup, 0, sizeof(gSetup));
    gSetup.currentLanguage = -1;
    gSetup.volumeHandle = INVALID_HANDLE_VALUE;
    gSetup.volumeBytesLeft = 0xFFFFFFFF;
    gSetup.runFinalPrograms = true;
    gSetup.pumpCountdown = 4096;
    gSetup.sourcePath = (char*)AllocZeroed(PATH_SIZE);
    AllocateWorkBuffers();
    OSVERSIONINFOA v = {};
    v.dwOSVersionInfoSize = sizeof(v);
    GetVersionExA(&v);
    gSetup.isWindowsNT = v.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

std::string TempFolder() {
    char buf[MAX_PATH];
    GetTempPathA(MAX_PATH, buf);
    return buf;
}

TempFile::TempFile(const std::vector<uint8_t>& bytes, const char* name) {
    static int counter;
    char buf[MAX_PATH];
    if (name) {
        path = TempFolder() + name;
    } else {
        // Process id and counter together keep names apart between test programs running at once
        // and between objects in one of them.
        wsprintfA(buf, "setupkit-test-%lu-%d.bin", GetCurrentProcessId(), ++counter);
        path = TempFolder() + buf;
    }
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0);
    DWORD put = 0;
    if (!bytes.empty()) WriteFile(h, bytes.data(), (DWORD)bytes.size(), &put, 0);
    CloseHandle(h);
}

TempFile::~TempFile() { DeleteFileA(path.c_str()); }

std::vector<uint8_t> ZlibStream(const std::vector<uint8_t>& data) {
    // Worst-case size; compress2 then stores the real length in n, and the buffer shrinks to it.
    uLongf n = compressBound(data.size());
    std::vector<uint8_t> out(n);
    compress2(out.data(), &n, data.data(), data.size(), 9);
    out.resize(n);
    return out;
}

std::vector<uint8_t> Bzip2Stream(const std::vector<uint8_t>& data) {
    // bzip2 asks for room of one percent plus 600 bytes over the input, since data that does not
    // pack grows.
    unsigned n = (unsigned)(data.size() + data.size() / 100 + 600);
    std::vector<uint8_t> out(n);
    BZ2_bzBuffToBuffCompress((char*)out.data(), &n, (char*)data.data(), (unsigned)data.size(), 9, 0, 0);
    out.resize(n);
    return out;
}

std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
    std::vector<uint8_t> out(size);
    uint32_t x = seed;
    for (size_t i = 0; i < size; i++) {
        // Wraps at 32 bits by design, so the same size and seed give the same bytes. Noise takes
        // the top byte, as the low bits of such a generator repeat quickly. With seed 1, bytes 0
        // and 1 are 'b' and 'i', and noise begins at byte 512.
        x = x * 1103515245u + 12345u;
        // Half text-like, half noise, so both compressors have work to do.
        out[i] = (i / 512) % 2 ? (uint8_t)(x >> 24) : (uint8_t)('a' + (i * 7 + seed) % 26);
    }
    return out;
}

void AppendBlock(std::vector<uint8_t>& out, uint16_t id, uint16_t flags, const std::vector<uint8_t>& body) {
    uint8_t h[BLOCK_HEADER_SIZE];
    PutU16(h, id);
    PutU16(h + 2, flags);
    // Counts the body alone, without the header.
    PutU32(h + 4, (uint32_t)body.size());
    out.insert(out.end(), h, h + sizeof(h));
    out.insert(out.end(), body.begin(), body.end());
}

std::vector<uint8_t> CompressedBody(uint8_t method, uint32_t unpacked, const std::vector<uint8_t>& stream) {
    std::vector<uint8_t> body(5);
    PutU32(body.data(), unpacked);
    body[4] = method;
    body.insert(body.end(), stream.begin(), stream.end());
    return body;
}

bool ReadFileVersion(const std::string& path, FileVersion* out) {
    DWORD ignored, size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) return false;
    std::vector<uint8_t> info(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, info.data())) return false;
    VS_FIXEDFILEINFO* fixed;
    void* translation;
    UINT length;
    if (!VerQueryValueA(info.data(), "\\", (void**)&fixed, &length)) return false;
    out->ms = fixed->dwFileVersionMS;
    out->ls = fixed->dwFileVersionLS;
    // The length check keeps the 16-bit read inside the value. Without a translation, language
    // stays as the caller left it.
    if (VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", &translation, &length) && length >= 2)
        out->language = *(const uint16_t*)translation;
    return true;
}

bool CopyVersionedDll(const std::string& path) {
    char system[MAX_PATH];
    GetSystemDirectoryA(system, MAX_PATH);
    return CopyFileA((std::string(system) + "\\comctl32.dll").c_str(), path.c_str(), FALSE) != 0;
}
