// Heap helpers of the runtime. Every allocation is zero-filled and retried
// once after compacting the heap.
#pragma once
#include <stdint.h>

void* AllocZeroed(uint32_t size);
void FreeMemory(void* p);
// Frees *p and sets it to null.
void FreeAndClear(void* pp);

// Test builds place every allocation right before a no-access page, so that
// a read past its end faults at once.
void SetGuardedAllocations(bool on);

// Small string helpers (the runtime links no C library).
uint32_t StrLen(const char* s);
void CopyString(char* dst, const char* src, uint32_t capacity);  // always terminated
void AppendString(char* dst, const char* src, uint32_t capacity);
// Appends path in double quotes, as command lines need it; false (and
// nothing appended) when it does not fit.
bool AppendQuoted(char* out, uint32_t size, const char* path);
bool StrEqualNoCase(const char* a, const char* b);
// A package text with every "%s" replaced by insert and "%%" by "%". The
// text is never used as a format, so other "%" sequences stay as they are.
void FormatText(char* out, uint32_t size, const char* pattern, const char* insert);
// The same with "%d" replaced by the decimal digits of value.
void FormatNumber(char* out, uint32_t size, const char* pattern, uint32_t value);
bool StartsWithNoCase(const char* s, const char* prefix);
char* FindLastChar(const char* s, char c);
// A hexadecimal digit's value; anything else counts as -1.
int HexDigit(char c);
void CopyBytes(void* dst, const void* src, uint32_t n);
void MoveBytes(void* dst, const void* src, uint32_t n);
void ZeroBytes(void* dst, uint32_t n);
