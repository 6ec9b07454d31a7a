// cSha1: SHA-1 digest left in the inherited byte buffer (20 bytes after hash). Keeps the full 64-bit
// bit count.
#pragma once

#include <cstdint>

#include "util/cBytes.h"

class cSha1 : public cBytes {
public:
    uint32_t hashState[5] = {};
    uint32_t bitCountLo = 0;  // low 32 bits of the message length in bits
    uint32_t bitCountHi = 0;  // high 32 bits
    uint32_t words[16] = {};  // block being filled, bytes packed big-endian into words
    int blockPos = 0;         // bytes held in words (0..63)

    bool hash(const void* data, int len);
    void init();
    void update(const void* data, int len);
    void final();
    void transform(const uint32_t* blockWords, int count);
};
