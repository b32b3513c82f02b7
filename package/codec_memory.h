// zlib and bzip2 streams on the runtime's own heap helpers (zero-filled and
// retried after compaction), and their start.
#pragma once
#include "app/memory.h"
#include <bzlib.h>
#include <zlib.h>

inline voidpf ZAlloc(voidpf, uInt items, uInt size) { return AllocZeroed(items * size); }
inline void ZFree(voidpf, voidpf p) { FreeMemory(p); }
inline void* BzAlloc(void*, int items, int size) { return AllocZeroed((uint32_t)(items * size)); }
inline void BzFree(void*, void* p) { FreeMemory(p); }

// A stream on the runtime's heap, started: the library's result (Z_OK, BZ_OK).
inline int StartInflate(z_stream* z) {
    ZeroBytes(z, sizeof(*z));
    z->zalloc = ZAlloc;
    z->zfree = ZFree;
    return inflateInit_(z, "1.1.3", (int)sizeof(z_stream));
}
inline int StartBunzip2(bz_stream* b) {
    ZeroBytes(b, sizeof(*b));
    b->bzalloc = BzAlloc;
    b->bzfree = BzFree;
    return BZ2_bzDecompressInit(b, 0, 0);
}
