// zlib and bzip2 streams as the runtime reads them, and a pool that
// compresses many inputs on all cores with a fixed output order.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "builder/package.h"

namespace setupkit {

// zlib (level 9) or bzip2 (blockSize100k 9) stream of `size` bytes.
Bytes CompressStream(Compression method, const uint8_t* data, size_t size);

// Decompresses a whole stream. False on bad data, on a stream that does not
// end, or on more output than `limit`.
bool DecompressStream(Compression method, const uint8_t* data, size_t size, size_t limit, Bytes* out);

// Runs job(i) for i in [0, count) on `threads` threads (0: one per core).
// The exception of the lowest failing index is rethrown after all ran.
void ParallelFor(size_t count, unsigned threads, const std::function<void(size_t)>& job);

}  // namespace setupkit
