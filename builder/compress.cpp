/*
 * Packs and unpacks whole memory buffers as zlib or bzip2 streams and spreads indexed work over
 * threads. CompressStream and DecompressStream pick the codec by method. The packers return one
 * buffer that grows as needed, while the stream unpackers pass pieces of at most 32 KB to a sink
 * after checking the running total against a limit. Library state lives on each call's stack, so
 * ParallelFor jobs can compress side by side.
 */
#include "builder/compress.h"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

namespace setupkit {

namespace {

// Both libraries count in unsigned int; larger inputs go in slices.
const size_t kSlice = 1u << 30;

// Level 0 gives stored blocks that are still a valid zlib stream. Empty input goes straight to
// Z_FINISH and yields a short but complete stream.
Bytes Deflate(const uint8_t* data, size_t size, int level) {
    z_stream z{};
    if (deflateInit(&z, level) != Z_OK) throw BuildError("zlib: cannot start compression");
    Bytes out(deflateBound(&z, (uLong)std::min(size, kSlice)) + 64);
    size_t used = 0, fed = 0;
    int rc;
    do {
        if (z.avail_in == 0 && fed < size) {
            size_t n = std::min(size - fed, kSlice);
            z.next_in = const_cast<Bytef*>(data + fed);
            z.avail_in = (uInt)n;
            fed += n;
        }
        // Growing before the buffer is full means avail_out is never 0, so each call can make
        // progress.
        if (out.size() - used < 4096) out.resize(out.size() * 2);
        z.next_out = out.data() + used;
        z.avail_out = (uInt)std::min(out.size() - used, kSlice);
        // The output is counted per call in size_t, because zlib's own total is an uLong, which is
        // 32 bits wide on Windows.
        size_t before = z.avail_out;
        // Z_FINISH may only be given once the last slice is handed over; earlier it would end the
        // stream after the first 1 GB.
        rc = deflate(&z, fed == size ? Z_FINISH : Z_NO_FLUSH);
        used += before - z.avail_out;
    } while (rc == Z_OK || rc == Z_BUF_ERROR);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw BuildError("zlib: compression failed");
    out.resize(used);
    return out;
}

Bytes Bzip2(const uint8_t* data, size_t size) {
    bz_stream b{};
    if (BZ2_bzCompressInit(&b, 9, 0, 0) != BZ_OK) throw BuildError("bzip2: cannot start compression");
    Bytes out(size + size / 100 + 1024);
    size_t used = 0, fed = 0;
    int rc;
    do {
        if (b.avail_in == 0 && fed < size) {
            size_t n = std::min(size - fed, kSlice);
            b.next_in = (char*)(data + fed);
            b.avail_in = (unsigned)n;
            fed += n;
        }
        if (out.size() - used < 4096) out.resize(out.size() * 2);
        b.next_out = (char*)out.data() + used;
        b.avail_out = (unsigned)std::min(out.size() - used, kSlice);
        unsigned before = b.avail_out;
        // After the first BZ_FINISH the library accepts no new input. That holds here because fed
        // == size also stops the refill above.
        rc = BZ2_bzCompress(&b, fed == size ? BZ_FINISH : BZ_RUN);
        used += before - b.avail_out;
    } while (rc == BZ_RUN_OK || rc == BZ_FINISH_OK);
    BZ2_bzCompressEnd(&b);
    if (rc != BZ_STREAM_END) throw BuildError("bzip2: compression failed");
    out.resize(used);
    return out;
}

// True only when the stream's own end was reached. On false the sink may already have received
// output, so callers must discard it.
bool Inflate(const uint8_t* data, size_t size, size_t limit, const Sink& sink) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    uint8_t buf[32768];
    size_t fed = 0, total = 0;
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (z.avail_in == 0) {
            size_t n = std::min(size - fed, kSlice);
            if (n == 0) break;  // input ended before the stream
            z.next_in = const_cast<Bytef*>(data + fed);
            z.avail_in = (uInt)n;
            fed += n;
        }
        z.next_out = buf;
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        size_t got = sizeof buf - z.avail_out;
        // total never exceeds limit, so the subtraction cannot wrap. With limit 40000, a first
        // piece of 32768 passes and a second of 32768 is refused, since only 7232 remain; the sink
        // never sees the excess.
        if (got > limit - total) { rc = Z_DATA_ERROR; break; }
        total += got;
        sink(buf, got);
        if (rc == Z_BUF_ERROR && z.avail_in == 0) rc = Z_OK;  // wants more input
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END;
}

bool Bunzip2(const uint8_t* data, size_t size, size_t limit, const Sink& sink) {
    bz_stream b{};
    if (BZ2_bzDecompressInit(&b, 0, 0) != BZ_OK) return false;
    char buf[32768];
    size_t fed = 0, total = 0;
    int rc = BZ_OK;
    while (rc == BZ_OK) {
        bool noInput = false;
        if (b.avail_in == 0) {
            size_t n = std::min(size - fed, kSlice);
            noInput = n == 0;
            b.next_in = (char*)(data + fed);
            b.avail_in = (unsigned)n;
            fed += n;
        }
        b.next_out = buf;
        b.avail_out = sizeof buf;
        rc = BZ2_bzDecompress(&b);
        size_t got = sizeof buf - b.avail_out;
        if (got > limit - total) { rc = BZ_DATA_ERROR; break; }
        total += got;
        sink((const uint8_t*)buf, got);
        // bzip2 returns BZ_OK even when it can do nothing, so a truncated stream would loop
        // forever without this test. Output still held inside the library is drained first, as got
        // is then above 0.
        if (rc == BZ_OK && noInput && got == 0) break;  // input ended before the stream
    }
    BZ2_bzDecompressEnd(&b);
    return rc == BZ_STREAM_END;
}

}  // namespace

Bytes CompressStream(Compression method, const uint8_t* data, size_t size) {
    switch (method) {
    case Compression::Zlib: return Deflate(data, size, 9);
    case Compression::Store: return Deflate(data, size, 0);
    case Compression::Bzip2: return Bzip2(data, size);
    case Compression::None: break;
    }
    return Bytes(data, data + size);
}

bool DecompressStream(Compression method, const uint8_t* data, size_t size, size_t limit, const Sink& sink) {
    switch (method) {
    case Compression::Zlib:
    case Compression::Store: return Inflate(data, size, limit, sink);
    case Compression::Bzip2: return Bunzip2(data, size, limit, sink);
    case Compression::None: break;
    }
    if (size > limit) return false;
    sink(data, size);
    return true;
}

// On false, out keeps whatever was unpacked before the failure.
bool DecompressStream(Compression method, const uint8_t* data, size_t size, size_t limit, Bytes* out) {
    out->clear();
    return DecompressStream(method, data, size, limit,
                            [out](const uint8_t* p, size_t n) { out->insert(out->end(), p, p + n); });
}

void ParallelFor(size_t count, unsigned threads, const std::function<void(size_t)>& job) {
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of one thread.
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    threads = (unsigned)std::min<size_t>(threads, count);
    std::atomic<size_t> next{0};
    std::exception_ptr error;
    size_t errorIndex = count;
    std::mutex errorLock;
    // The shared counter gives each index to exactly one worker. A throwing job does not stop the
    // others: the worker records the exception and takes the next index.
    auto work = [&] {
        for (size_t i; (i = next++) < count;) {
            try {
                job(i);
            } catch (...) {
                // The lowest failing index wins, so the message does not
                // depend on thread timing.
                std::lock_guard<std::mutex> g(errorLock);
                if (i < errorIndex) { error = std::current_exception(); errorIndex = i; }
            }
        }
    };
    std::vector<std::thread> pool;
    // The calling thread works too, so 4 threads means 3 in the pool. With count 0 none is started
    // and work() returns at once.
    for (unsigned t = 1; t < threads; t++) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
    // After the joins no worker can touch error any more, so it is read without the lock.
    if (error) std::rethrow_exception(error);
}

}  // namespace setupkit
