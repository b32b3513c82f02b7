// Allocation callbacks for zlib and bzip2 streams: the runtime's own heap
// helpers, zero-filled and retried after compaction.
#pragma once
#include "app/memory.h"
#include <bzlib.h>
#include <zlib.h>

inline voidpf ZAlloc(voidpf, uInt items, uInt size) { return AllocZeroed(items * size); }
inline void ZFree(voidpf, voidpf p) { FreeMemory(p); }
inline void* BzAlloc(void*, int items, int size) { return AllocZeroed((uint32_t)(items * size)); }
inline void BzFree(void*, void* p) { FreeMemory(p); }
