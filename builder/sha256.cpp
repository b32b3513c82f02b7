/*
 * Forwards to the runtime's C-style hash functions: the constructor prepares the state, Add feeds
 * it piece by piece, and Finish writes the digest.
 */
#include "builder/sha256.h"

namespace setupkit {

Sha256::Sha256() { Sha256Init(&state_); }

void Sha256::Add(const void* data, size_t size) { Sha256Add(&state_, data, size); }

std::array<uint8_t, 32> Sha256::Finish() {
    std::array<uint8_t, 32> out;
    Sha256Finish(&state_, out.data());
    return out;
}

std::array<uint8_t, 32> Sha256Of(const void* data, size_t size) {
    Sha256 s;
    s.Add(data, size);
    return s.Finish();
}

}  // namespace setupkit
