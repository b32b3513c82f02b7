/*
 * Provides heap blocks and bounded string and byte handling, built directly on Win32 calls. One
 * flag chooses between the process heap and page-guarded blocks, and both allocating and freeing
 * consult it. The string writers take the whole buffer's capacity, not the room left, and cut or
 * refuse what does not fit.
 */
#include "app/memory.h"
#include <windows.h>

// Must not change while blocks are outstanding: FreeMemory picks the release call by the present
// value, not by how the block was made.
static bool gGuarded;

void SetGuardedAllocations(bool on) { gGuarded = on; }

static void* GuardedAlloc(uint32_t size) {
    const uint32_t page = 4096;
    uint32_t body = (size + page - 1) & ~(page - 1);
    uint8_t* base = (uint8_t*)VirtualAlloc(0, body + page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!base) return 0;
    DWORD old;
    VirtualProtect(base + body, page, PAGE_NOACCESS, &old);
    // Ends the block exactly at the no-access page: size 5000 gives body 8192 and an address 3192
    // bytes into the region. The result is only as aligned as size is.
    return base + body - size;
}

void* AllocZeroed(uint32_t size) {
    if (gGuarded) return GuardedAlloc(size);
    HANDLE heap = GetProcessHeap();
    void* p = HeapAlloc(heap, HEAP_ZERO_MEMORY, size ? size : 1);
    if (!p) {
        HeapCompact(heap, 0);
        p = HeapAlloc(heap, HEAP_ZERO_MEMORY, size ? size : 1);
    }
    return p;
}

void FreeMemory(void* p) {
    if (!p) return;
    if (gGuarded) {
        // A block starts less than a page into its region, so rounding down finds the base that
        // MEM_RELEASE requires.
        VirtualFree((void*)((uintptr_t)p & ~(uintptr_t)4095), 0, MEM_RELEASE);
        return;
    }
    HeapFree(GetProcessHeap(), 0, p);
}

// Takes the address of the pointer variable; as void* accepts any pointer, the compiler does not
// notice the pointer itself being passed.
void FreeAndClear(void* pp) {
    void** slot = (void**)pp;
    FreeMemory(*slot);
    *slot = 0;
}

uint32_t StrLen(const char* s) {
    uint32_t n = 0;
    while (s[n]) n++;
    return n;
}

void CopyString(char* dst, const char* src, uint32_t capacity) {
    if (capacity == 0) return;
    uint32_t i = 0;
    for (; i + 1 < capacity && src[i]; i++) dst[i] = src[i];
    dst[i] = 0;
}

void AppendString(char* dst, const char* src, uint32_t capacity) {
    uint32_t n = StrLen(dst);
    if (n < capacity) CopyString(dst + n, src, capacity - n);
}

bool AppendQuoted(char* out, uint32_t size, const char* path) {
    // The 3 covers two quotes and the terminator; testing first avoids appending half a path.
    if (StrLen(out) + StrLen(path) + 3 > size) return false;
    AppendString(out, "\"", size);
    AppendString(out, path, size);
    AppendString(out, "\"", size);
    return true;
}

static void FormatWith(char* out, uint32_t size, const char* pattern, const char* insert, char conversion) {
    uint32_t n = 0;
    for (const char* p = pattern; *p && n + 1 < size; p++) {
        // Both characters are consumed together, so "%%s" yields "%s"; insert is copied without
        // being scanned.
        if (p[0] == '%' && (p[1] == conversion || p[1] == '%')) {
            const char* part = *++p == conversion ? insert : "%";
            for (; *part && n + 1 < size; part++) out[n++] = *part;
        } else {
            out[n++] = *p;
        }
    }
    if (size) out[n] = 0;
}

void FormatText(char* out, uint32_t size, const char* pattern, const char* insert) {
    FormatWith(out, size, pattern, insert, 's');
}

void FormatNumber(char* out, uint32_t size, const char* pattern, uint32_t value) {
    // Holds the ten digits of 4294967295 and the terminator.
    char digits[12];
    wsprintfA(digits, "%lu", (unsigned long)value);
    FormatWith(out, size, pattern, digits, 'd');
}

static char Lower(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c + 32) : c; }

bool StrEqualNoCase(const char* a, const char* b) {
    for (;; a++, b++) {
        if (Lower(*a) != Lower(*b)) return false;
        if (!*a) return true;
    }
}

bool StartsWithNoCase(const char* s, const char* prefix) {
    // If s is shorter, its terminator mismatches and ends the loop.
    for (; *prefix; s++, prefix++)
        if (Lower(*s) != Lower(*prefix)) return false;
    return true;
}

int HexDigit(char c) {
    if (c >= 'a' && c <= 'f') c = (char)(c - 32);
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

char* FindLastChar(const char* s, char c) {
    const char* found = 0;
    for (; *s; s++)
        if (*s == c) found = s;
    return (char*)found;
}

void CopyBytes(void* dst, const void* src, uint32_t n) {
    uint8_t* d = (uint8_t*)dst;
    const uint8_t* s = (const uint8_t*)src;
    while (n--) *d++ = *s++;
}

void MoveBytes(void* dst, const void* src, uint32_t n) {
    uint8_t* d = (uint8_t*)dst;
    const uint8_t* s = (const uint8_t*)src;
    // The direction ensures overlapping source bytes are read before they are overwritten.
    if (d < s) {
        while (n--) *d++ = *s++;
    } else {
        while (n--) d[n] = s[n];
    }
}

void ZeroBytes(void* dst, uint32_t n) {
    uint8_t* d = (uint8_t*)dst;
    while (n--) *d++ = 0;
}
