// SHA-256, one implementation for the runtime (it refuses a downloaded data
// file whose digest is not the one the builder recorded) and the builder
// (package identity, identical files, those digests). No C library: the
// runtime links none.
#pragma once
#include <stddef.h>
#include <stdint.h>

enum { SHA256_SIZE = 32 };

struct Sha256State {
    uint32_t h[8];
    uint8_t buffer[64];
    uint32_t used;          // bytes waiting in buffer
    uint64_t total;         // bytes added so far
};

void Sha256Init(Sha256State* s);
void Sha256Add(Sha256State* s, const void* data, size_t size);
// The digest; the state is used up.
void Sha256Finish(Sha256State* s, uint8_t digest[SHA256_SIZE]);
