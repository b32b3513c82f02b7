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
// end, or on more output than `limit` (it stops there).
bool DecompressStream(Compression method, const uint8_t* data, size_t size, size_t limit, Bytes* out);

// The same, handing the output to `sink` piece by piece, so that a large
// stream need not be held whole.
using Sink = std::function<void(const uint8_t*, size_t)>;
bool DecompressStream(Compression method, const uint8_t* data, size_t size, size_t limit, const Sink& sink);

// The most a zlib stream of `size` bytes can unpack to: deflate codes at
// best 258 bytes in 2 bits.
inline uint64_t MaxInflatedSize(size_t size) { return (uint64_t)size * 1032 + 1024; }

// Runs job(i) for i in [0, count) on `threads` threads (0: one per core).
// The exception of the lowest failing index is rethrown after all ran.
void ParallelFor(size_t count, unsigned threads, const std::function<void(size_t)>& job);

}  // namespace setupkit
