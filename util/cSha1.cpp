/*
 * Computes SHA-1 incrementally. init loads the initial state, update packs incoming bytes into
 * words and compresses each full 64-byte block with transform, and final pads the rest, adds the
 * 64-bit bit count and appends the 20-byte digest to the inherited byte buffer. The calls must
 * come as init, any number of update, then final. hash runs that sequence after clearing the
 * buffer.
 */
#include "util/cSha1.h"

#include <cstring>

namespace {
const uint32_t kInitial[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
const uint32_t kRound[4] = {0x5a827999, 0x6ed9eba1, 0x8f1bbcdc, 0xca62c1d6};

uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
}  // namespace

// clear empties the inherited buffer first, so the digest lands at its start; the result is always
// true.
bool cSha1::hash(const void* data, int len) {
    clear();
    init();
    update(data, len);
    final();
    return true;
}

void cSha1::init() {
    memcpy(hashState, kInitial, sizeof(hashState));
    bitCountLo = 0;
    bitCountHi = 0;
    memset(words, 0, sizeof(words));
    blockPos = 0;
}

void cSha1::update(const void* data, int len) {
    if (!data || len <= 0) return;
    // Adds len * 8 bits across two words: the low word takes len << 3, a wrap below addBits
    // carries one into the high word, and len >> 29 supplies the bits shifted out; len = 2^29 adds
    // 0 low and 1 high.
    uint32_t addBits = uint32_t(len) << 3;
    bitCountLo += addBits;
    if (bitCountLo < addBits) bitCountHi++;
    bitCountHi += uint32_t(len) >> 29;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    for (int k = 0; k < len; k++) {
        // Bytes are packed big-endian: byte 5 of the block goes to bits 16..23 of words[1].
        int shift = 24 - 8 * (blockPos % 4);
        uint32_t value = uint32_t(in[k]) << shift;
        if (blockPos % 4 == 0)
            words[blockPos / 4] = value;  // a new word starts with zeros below its first byte
        else
            words[blockPos / 4] |= value;
        if (++blockPos == 64) {
            transform(words, 1);
            blockPos = 0;
        }
    }
}

void cSha1::final() {
    int padWord = blockPos / 4;
    uint32_t pad = 0x80u << (24 - 8 * (blockPos % 4));
    if (blockPos % 4 == 0)
        words[padWord] = pad;
    else
        words[padWord] |= pad;
    // At 56 or more pending bytes the 0x80 byte reaches words 14-15, so this block is finished
    // with zeros and a further block carries only the length.
    if (blockPos >= 56) {
        for (int i = padWord + 1; i < 16; i++) words[i] = 0;
        transform(words, 1);
        for (int i = 0; i < 14; i++) words[i] = 0;
    } else {
        for (int i = padWord + 1; i < 14; i++) words[i] = 0;
    }
    words[14] = bitCountHi;
    words[15] = bitCountLo;
    transform(words, 1);
    uint8_t digest[20];
    for (int i = 0; i < 5; i++) {
        digest[4 * i] = uint8_t(hashState[i] >> 24);
        digest[4 * i + 1] = uint8_t(hashState[i] >> 16);
        digest[4 * i + 2] = uint8_t(hashState[i] >> 8);
        digest[4 * i + 3] = uint8_t(hashState[i]);
    }
    append(digest, 20);
    blockPos = 0;
}

void cSha1::transform(const uint32_t* blockWords, int count) {
    for (int b = 0; b < count; b++, blockWords += 16) {
        uint32_t w[80];
        for (int t = 0; t < 16; t++) w[t] = blockWords[t];
        // Expands the 16 block words into the 80-word schedule, each a one-bit rotation of four
        // earlier words XORed together.
        for (int t = 16; t < 80; t++) w[t] = rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
        uint32_t a = hashState[0], bb = hashState[1], c = hashState[2], d = hashState[3], e = hashState[4];
        for (int t = 0; t < 80; t++) {
            uint32_t f;
            // Rounds 0-19 use choose, 20-39 and 60-79 parity, 40-59 majority; kRound[t / 20] picks
            // the matching constant.
            if (t < 20)
                f = (bb & c) | (~bb & d);
            else if (t < 40 || t >= 60)
                f = bb ^ c ^ d;
            else
                f = (bb & c) | (bb & d) | (c & d);
            uint32_t temp = rotl(a, 5) + f + e + kRound[t / 20] + w[t];
            e = d;
            d = c;
            c = rotl(bb, 30);
            bb = a;
            a = temp;
        }
        hashState[0] += a;
        hashState[1] += bb;
        hashState[2] += c;
        hashState[3] += d;
        hashState[4] += e;
    }
}
