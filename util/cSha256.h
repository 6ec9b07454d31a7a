// cSha256: SHA-256 digest left in the inherited byte buffer (32 bytes after hash).
// The length field of the final padding carries only the low 32 bits of the bit count, so messages of
// 2^29 bytes or more get a digest that differs from the standard one.
#pragma once

#include <cstdint>

#include "util/cBytes.h"

class cSha256 : public cBytes {
public:
    uint32_t totalLen = 0;    // bytes already compressed as whole 64-byte blocks
    uint32_t blockLen = 0;    // bytes waiting in block (0..63 between calls)
    uint8_t block[128] = {};  // pending partial block, room for two padding blocks
    uint32_t hashState[8] = {};

    bool hash(const void* data, int len);
    void init();
    void update(const void* data, uint32_t len);
    void final();
    void transform(const uint8_t* blocks, uint32_t count);
};
