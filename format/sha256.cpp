/*
 * Computes SHA-256 over data that arrives in pieces of any size. Sha256Add hashes full 64-byte
 * blocks through Block and keeps the remainder in the state's buffer; Sha256Finish sends its
 * padding through the same Sha256Add. Sha256Init must come first, and again before a finished
 * state takes new data.
 */
#include "format/sha256.h"

namespace {

const uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};
const uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                              0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// n must be 1 to 31, since a shift by 32 is undefined.
inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void Block(uint32_t h[8], const uint8_t* p) {
    uint32_t w[64];
    for (int i = 0; i < 16; i++)
        w[i] = (uint32_t)p[4 * i] << 24 | (uint32_t)p[4 * i + 1] << 16 | (uint32_t)p[4 * i + 2] << 8 | p[4 * i + 3];
    for (int i = 16; i < 64; i++) {
        uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // v[0..7] are a..h; shifting them along keeps the loop small.
    uint32_t v[8];
    for (int i = 0; i < 8; i++) v[i] = h[i];
    for (int i = 0; i < 64; i++) {
        uint32_t e = v[4], a = v[0];
        uint32_t t1 = v[7] + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & v[5]) ^ (~e & v[6])) + kRound[i] + w[i];
        uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & v[1]) ^ (a & v[2]) ^ (v[1] & v[2]));
        // From the top down, so that no word is overwritten before it is copied. Afterwards v[4]
        // holds the old v[3], to which t1 is added.
        for (int k = 7; k > 0; k--) v[k] = v[k - 1];
        v[4] += t1;
        v[0] = t1 + t2;
    }
    for (int i = 0; i < 8; i++) h[i] += v[i];
}

}  // namespace

void Sha256Init(Sha256State* s) {
    for (int i = 0; i < 8; i++) s->h[i] = kInitial[i];
    s->used = 0;
    s->total = 0;
}

void Sha256Add(Sha256State* s, const void* data, size_t size) {
    const uint8_t* p = (const uint8_t*)data;
    s->total += size;
    while (size > 0) {
        // Not while bytes wait in the buffer, as those come first. With 10 waiting and 100 added,
        // 54 bytes complete a block and the other 46 stay in the buffer.
        if (s->used == 0 && size >= 64) {  // whole blocks straight from the input
            Block(s->h, p);
            p += 64;
            size -= 64;
            continue;
        }
        s->buffer[s->used++] = *p++;
        size--;
        if (s->used == 64) {
            Block(s->h, s->buffer);
            s->used = 0;
        }
    }
}

void Sha256Finish(Sha256State* s, uint8_t digest[SHA256_SIZE]) {
    // Taken before the padding, because Sha256Add counts padding bytes in total too.
    uint64_t bits = s->total << 3;
    uint8_t pad = 0x80;
    Sha256Add(s, &pad, 1);
    // Stopping at 56 leaves room for the eight length bytes. After a 3-byte message 52 zeros
    // follow; after 60 bytes, three zeros complete the block and 56 more begin another.
    pad = 0;
    while (s->used != 56) Sha256Add(s, &pad, 1);
    uint8_t length[8];
    for (int i = 0; i < 8; i++) length[i] = (uint8_t)(bits >> (56 - 8 * i));
    Sha256Add(s, length, 8);
    for (int i = 0; i < SHA256_SIZE; i++) digest[i] = (uint8_t)(s->h[i / 4] >> (24 - 8 * (i % 4)));
}
