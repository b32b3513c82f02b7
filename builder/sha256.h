// SHA-256 for the builder: the package identity, identical files and the
// digests of downloaded data files. The runtime's own (format/sha256.h)
// does the work, so both always agree.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "format/sha256.h"

namespace setupkit {

class Sha256 {
public:
    Sha256();
    void Add(const void* data, size_t size);
    std::array<uint8_t, 32> Finish();

private:
    Sha256State state_;
};

std::array<uint8_t, 32> Sha256Of(const void* data, size_t size);

}  // namespace setupkit
