// The C runtime functions that the stub needs without linking a C runtime:
// gcc emits calls to mem* for struct copies and loops, bzip2 calls malloc and
// free from its default allocator, C++ code calls operator new and delete and
// registers destructors of static objects with atexit.
// A function missing here shows up as an undefined reference at link time;
// add it here (small) rather than linking msvcrt.
#include <windows.h>
#include <stddef.h>

extern "C" {

void* memcpy(void* dst, const void* src, size_t n) {
    void* d = dst;
    __asm__ volatile("rep movsb" : "+D"(d), "+S"(src), "+c"(n) : : "memory");
    return dst;
}

void* memmove(void* dst, const void* src, size_t n) {
    unsigned char* d = (unsigned char*)dst;
    const unsigned char* s = (const unsigned char*)src;
    if (d <= s || d >= s + n) return memcpy(dst, src, n);
    // Overlap with the destination above the source: copy from the end.
    d += n - 1;
    s += n - 1;
    __asm__ volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
    return dst;
}

void* memset(void* dst, int c, size_t n) {
    void* d = dst;
    __asm__ volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(c) : "memory");
    return dst;
}

int memcmp(const void* a, const void* b, size_t n) {
    const unsigned char* p = (const unsigned char*)a;
    const unsigned char* q = (const unsigned char*)b;
    for (; n; n--, p++, q++)
        if (*p != *q) return *p - *q;
    return 0;
}

size_t strlen(const char* s) {
    const char* p = s;
    while (*p) p++;
    return (size_t)(p - s);
}

void* malloc(size_t n) { return HeapAlloc(GetProcessHeap(), 0, n); }

void* calloc(size_t count, size_t size) {
    if (size && count > (size_t)-1 / size) return nullptr;
    return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, count * size);
}

void free(void* p) {
    if (p) HeapFree(GetProcessHeap(), 0, p);
}

// The process ends with ExitProcess and runs no exit handlers.
int atexit(void (*)()) { return 0; }

void __cxa_pure_virtual() { ExitProcess(3); }

}  // extern "C"

void* operator new(size_t n) { return malloc(n); }
void* operator new[](size_t n) { return malloc(n); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }
