/*
 * Computes SHA-256 incrementally. init loads the initial state. update buffers input in block,
 * compresses each full 64 bytes with transform and takes whole blocks straight from the caller's
 * data. final pads the remainder and appends the 32-byte digest to the inherited byte buffer.
 * totalLen counts only bytes already compressed and blockLen those still waiting; final adds the
 * two for the length field.
 */
#include "util/cSha256.h"

#include <cstring>

namespace {
const uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                              0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

const uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Called only with n from 2 to 25, so neither shift reaches 32.
uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

uint32_t loadBig(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void storeBig(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
}  // namespace

bool cSha256::hash(const void* data, int len) {
    clear();
    init();
    // A negative length hashes as empty input.
    update(data, len > 0 ? uint32_t(len) : 0);
    final();
    return true;
}

void cSha256::init() {
    memcpy(hashState, kInitial, sizeof(hashState));
    totalLen = 0;
    blockLen = 0;
}

void cSha256::update(const void* data, uint32_t len) {
    if (!data || len == 0) return;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    // n tops the block up to 64. With blockLen 10 and len 200, 54 bytes fill and compress the
    // block. The rest, 146, gives 2 whole blocks compressed from the input and 18 bytes left in
    // block, and totalLen grows by 192.
    uint32_t n = 64 - blockLen;
    if (len < n) n = len;
    memcpy(block + blockLen, in, n);
    if (len < 64 - blockLen) {  // blockLen + len < 64, without overflowing for a length near 2^32
        blockLen += len;
        return;
    }
    transform(block, 1);
    uint32_t rest = len - n;
    uint32_t whole = rest / 64;
    transform(in + n, whole);
    memcpy(block, in + n + whole * 64, rest % 64);
    blockLen = rest % 64;
    totalLen += (whole + 1) * 64;
}

void cSha256::final() {
    // One padding block when the 0x80 byte and 8-byte length fit after the data, else two:
    // blockLen 60 gives padLen 128, 0x80 at byte 60 and the stored count in bytes 124..127.
    uint32_t padLen = blockLen >= 56 ? 128 : 64;
    // Zeroing first leaves bytes padLen - 8 to padLen - 5, the high half of the length field, at
    // zero.
    memset(block + blockLen, 0, padLen - blockLen);
    block[blockLen] = 0x80;
    // Only the low 32 bits of the bit count go into the length field.
    uint32_t bits = (totalLen + blockLen) * 8;
    storeBig(block + padLen - 4, bits);
    transform(block, padLen / 64);
    uint8_t digest[32];
    for (int i = 0; i < 8; i++) storeBig(digest + 4 * i, hashState[i]);
    append(digest, 32);
}

void cSha256::transform(const uint8_t* blocks, uint32_t count) {
    for (uint32_t b = 0; b < count; b++, blocks += 64) {
        uint32_t w[64];
        for (int t = 0; t < 16; t++) w[t] = loadBig(blocks + 4 * t);
        for (int t = 16; t < 64; t++) {
            // s0 and s1 mix earlier schedule words into w[16..63].
            uint32_t s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
            uint32_t s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
            w[t] = w[t - 16] + s0 + w[t - 7] + s1;
        }
        uint32_t a = hashState[0], bb = hashState[1], c = hashState[2], d = hashState[3];
        uint32_t e = hashState[4], f = hashState[5], g = hashState[6], h = hashState[7];
        for (int t = 0; t < 64; t++) {
            // t1 adds the rotation mix of e and the choose of e, f, g; t2 the rotation mix of a
            // and the majority of a, bb, c.
            uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[t] + w[t];
            uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & bb) ^ (a & c) ^ (bb & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = bb;
            bb = a;
            a = t1 + t2;
        }
        hashState[0] += a;
        hashState[1] += bb;
        hashState[2] += c;
        hashState[3] += d;
        hashState[4] += e;
        hashState[5] += f;
        hashState[6] += g;
        hashState[7] += h;
    }
}
