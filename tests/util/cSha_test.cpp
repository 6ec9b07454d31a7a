// SHA-256 and SHA-1 against FIPS 180-4 examples and digests made by an independent implementation
// (Python hashlib / openssl dgst) for messages around the padding boundaries.
#include "util/cSha1.h"
#include "util/cSha256.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/util/utilTestSupport.h"

using utiltest::toHex;

namespace {

// Byte i of the test message is 'a' + i mod 26.
std::string alphabetMessage(int len) {
    std::string out;
    for (int i = 0; i < len; i++) out += char('a' + i % 26);
    return out;
}

struct DigestCase { std::string message; const char* sha256; const char* sha1; };

// The alphabet lengths sit at the padding edges of a 64-byte block: 55 bytes plus the 0x80 byte
// and the 8-byte length fill one block exactly, while 56 needs a second; 63, 64 and 65 straddle
// the block end, and 119 and 120 repeat the 55/56 edge one block later.
std::vector<DigestCase> digestCases() {
    return {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
         "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
         "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1",
         "a49b2446a02c645bf419f995b67091253a04a259"},
        {alphabetMessage(55), "595615dbe4f0f407ae397d08b4c2cb870cb9b0e11937416f950c5160acf9c005",
         "a617d006d1ca12671785098a19a87fe58443bde9"},
        {alphabetMessage(56), "784f623b787495078e93ff28a25b581df0584055a7e71d8cd90c454716b92f51",
         "4ad5bb7ae3c4024768d364b77c52128ea3cffebe"},
        {alphabetMessage(63), "5ca3e1ef5207490eac01a795e5cc94d59582a5118bf9534665c8668d87aa647c",
         "fc8a5ab77259625085ead3ec96515b3b8d933fad"},
        {alphabetMessage(64), "2fcd5a0d60e4c941381fcc4e00a4bf8be422c3ddfafb93c809e8d1e2bfffae8e",
         "93249d4c2f8903ebf41ac358473148ae6ddd7042"},
        {alphabetMessage(65), "1b3cd1877ab2f2f19f7be001722554f336cb799df0329de0bb4c118dc6abc06d",
         "cf2a63cc308225cf07b498d2309a01dd0df52f67"},
        {alphabetMessage(119), "faef67da856d6fd9c8d12f9ed0a4fefd3cf0ce085ab43e2907418d457e3c354b",
         "edd0f1133d0e4ca5f3e98bb7e0295f31d20d2cdb"},
        {alphabetMessage(120), "c9512b08619c19fbb503c7da6b46ef20301e5f7a7a5f43989182398536f5c5c8",
         "23a58eee587aa1f50d19a969ab36a3fe3e88c393"},
        {alphabetMessage(128), "6c05be2c4268843ae47e68e611277ce62c02153f2f4d2e1e2a1a4b44f766cf74",
         "3698f9beb7cdf5b1e1ce786672fb234143d4df89"},
        {alphabetMessage(1000), "915e53a44c18b19bb06ba5b3f5fcaf1dc4651e8404c63425cfc6174e74659d87",
         "0c1e754ad8a0130e18bf2d3b0a57e29ad95e75cd"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0",
         "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
}

TEST(cSha, OneShotDigests) {
    for (const DigestCase& c : digestCases()) {
        int len = (int)c.message.size();
        cSha256 sha256;
        EXPECT_TRUE(sha256.hash(c.message.data(), len));
        // ASSERT stops the case before toHex reads 32 bytes from a shorter digest.
        ASSERT_EQ(sha256.bytesLen, 32);
        EXPECT_EQ(toHex(sha256.bytesBuf, 32), c.sha256) << "length " << len;
        // The four bytes past the digest must be zero, so bytesBuf keeps zero bytes after its
        // content.
        EXPECT_EQ(0, memcmp(sha256.bytesBuf + 32, "\0\0\0\0", 4));
        cSha1 sha1;
        EXPECT_TRUE(sha1.hash(c.message.data(), len));
        ASSERT_EQ(sha1.bytesLen, 20);
        EXPECT_EQ(toHex(sha1.bytesBuf, 20), c.sha1) << "length " << len;
    }
}

TEST(cSha, HashTwiceKeepsOnlyTheSecondDigest) {
    cSha256 sha256;
    sha256.hash("first", 5);
    // The second hash starts from a cleared buffer instead of appending to the first digest,
    // unlike final after init in FinalAppendsToTheBuffer.
    sha256.hash("abc", 3);
    ASSERT_EQ(sha256.bytesLen, 32);
    EXPECT_EQ(toHex(sha256.bytesBuf, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    cSha1 sha1;
    sha1.hash("first", 5);
    sha1.hash("abc", 3);
    ASSERT_EQ(sha1.bytesLen, 20);
    EXPECT_EQ(toHex(sha1.bytesBuf, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(cSha, PiecewiseUpdateMatchesOneShot) {
    // Each split sums to 135 bytes, two whole blocks and 7 more, and includes pieces of zero
    // length, pieces that end exactly on a block edge and pieces that cross one.
    const std::vector<std::vector<int>> splits = {
        {1, 63, 64, 7}, {0, 135}, {64, 64, 7}, {55, 1, 79}, {3, 3, 3, 3, 123}, {135},
        {1, 1, 1, 1, 1, 1, 1, 1, 127},
    };
    std::string message = alphabetMessage(135);
    cSha256 whole256;
    whole256.hash(message.data(), 135);
    cSha1 whole1;
    whole1.hash(message.data(), 135);
    for (const std::vector<int>& split : splits) {
        cSha256 sha256;
        cSha1 sha1;
        // hash is not used here, so init must set up an empty state before the first update.
        sha256.init();
        sha1.init();
        int pos = 0;
        for (int piece : split) {
            // The SHA-256 update takes a uint32_t length and the SHA-1 one an int.
            sha256.update(message.data() + pos, (uint32_t)piece);
            sha1.update(message.data() + pos, piece);
            pos += piece;
        }
        ASSERT_EQ(pos, 135);
        sha256.final();
        sha1.final();
        EXPECT_TRUE(sha256.equals(whole256)) << split.size();
        EXPECT_TRUE(sha1.equals(whole1)) << split.size();
    }
}

TEST(cSha, FinalAppendsToTheBuffer) {
    cSha256 sha256;
    sha256.append("xy", 2);
    // init does not clear bytesBuf: the two bytes appended before it stay, and final adds the
    // 32-byte digest after them, giving 34 bytes that start with the 'x' and 'y' bytes.
    sha256.init();
    sha256.update("abc", 3);
    sha256.final();
    ASSERT_EQ(sha256.bytesLen, 34);
    EXPECT_EQ(toHex(sha256.bytesBuf, 34), "7879ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// The SHA-256 length field carries the bit count modulo 2^32: a message of 2^29 bytes ends with the same
// length field as an empty one. Simulated through the counters instead of hashing 512 MiB.
TEST(cSha, Sha256LengthFieldIs32Bits) {
    cSha256 empty;
    empty.hash("", 0);
    cSha256 wrapped;
    wrapped.init();
    wrapped.totalLen = 1u << 29;  // as if 2^29 bytes had been compressed
    // Both finals start from the initial state with no buffered bytes, and 2^29 bytes are 2^32
    // bits, which is 0 modulo 2^32, so both pad the same single block.
    wrapped.final();
    EXPECT_TRUE(wrapped.equals(empty));

    // update keeps counting in 32 bits: 2^29 - 64 bytes already compressed, one more whole block.
    cSha256 counter;
    counter.init();
    counter.totalLen = (1u << 29) - 64;
    std::string block = alphabetMessage(64);
    // The 64 added bytes bring totalLen from 2^29 - 64 to 2^29, and the full block is compressed
    // at once, leaving blockLen at 0.
    counter.update(block.data(), 64);
    EXPECT_EQ(counter.totalLen, 1u << 29);
    EXPECT_EQ(counter.blockLen, 0u);

    // SHA-1 keeps the high word of the bit count, so its digest differs from the empty message's.
    cSha1 empty1;
    empty1.hash("", 0);
    cSha1 full1;
    full1.init();
    // bitCountHi 1 stands for 2^32 bits, which the empty message's length field lacks; everything
    // else matches the empty message.
    full1.bitCountHi = 1;
    full1.final();
    EXPECT_FALSE(full1.equals(empty1));
    cSha1 carry;
    carry.init();
    // 0xFFFFFE00 plus the 512 bits of one block is 2^32: the low word wraps to 0 and the carry
    // sets bitCountHi to 1. SHA-1 counts bits here where SHA-256 counts bytes.
    carry.bitCountLo = 0xFFFFFE00u;
    carry.update(block.data(), 64);
    EXPECT_EQ(carry.bitCountLo, 0x00000000u);
    EXPECT_EQ(carry.bitCountHi, 1u);
}

}  // namespace
