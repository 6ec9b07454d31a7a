/*
 * Checks the cRc4 stream cipher: setKey schedules the permutation in sBox and sets idxI and idxJ
 * to 0, and each crypt call XORs its input with the keystream while advancing that state, so two
 * runs match only when both start from the same setKey. The tests compare keystream samples at
 * several offsets for seven key lengths, show that a key length outside 1 to 32 bytes only resets
 * the indices, and show that encryption works in place and undoes itself.
 */
#include "util/cRc4.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/util/utilTestSupport.h"

using utiltest::fromHex;
using utiltest::toHex;

namespace {

// RFC 6229 keystream samples: key, offset into the keystream, 16 keystream bytes.
struct Rc4Vector { const char* key; int offset; const char* stream; };
// Seven keys of 5, 7, 8, 10, 16, 24 and 32 bytes, each sampled at offsets 0, 16, 1008 and 4096.
const Rc4Vector kVectors[] = {
    {"0102030405", 0x0000, "b2396305f03dc027ccc3524a0a1118a8"},
    {"0102030405", 0x0010, "6982944f18fc82d589c403a47a0d0919"},
    {"0102030405", 0x03f0, "45129048e6a0ed0b56b490338f078da5"},
    {"0102030405", 0x1000, "ff25b58995996707e51fbdf08b34d875"},
    {"01020304050607", 0x0000, "293f02d47f37c9b633f2af5285feb46b"},
    {"01020304050607", 0x0010, "e620f1390d19bd84e2e0fd752031afc1"},
    {"01020304050607", 0x03f0, "f3b9a7e3b297bf9ad804512f9063eff1"},
    {"01020304050607", 0x1000, "e74b0b9731227fd37c0ec08a47ddd8b8"},
    {"0102030405060708", 0x0000, "97ab8a1bf0afb96132f2f67258da15a8"},
    {"0102030405060708", 0x0010, "8263efdb45c4a18684ef87e6b19e5b09"},
    {"0102030405060708", 0x03f0, "273c9c4b27f322e4e716ef53a47de7a4"},
    {"0102030405060708", 0x1000, "3fb46e2c8f0f068edce8cdcd7dfc5862"},
    {"0102030405060708090a", 0x0000, "ede3b04643e586cc907dc21851709902"},
    {"0102030405060708090a", 0x0010, "03516ba78f413beb223aa5d4d2df6711"},
    {"0102030405060708090a", 0x03f0, "a64f70af88ae56b6f87581c0e23e6b08"},
    {"0102030405060708090a", 0x1000, "08b6be45124a43e2eb77953f84dc8553"},
    {"0102030405060708090a0b0c0d0e0f10", 0x0000, "9ac7cc9a609d1ef7b2932899cde41b97"},
    {"0102030405060708090a0b0c0d0e0f10", 0x0010, "5248c4959014126a6e8a84f11d1a9e1c"},
    {"0102030405060708090a0b0c0d0e0f10", 0x03f0, "e7a72574f8782ae26aabcf9ebcd66065"},
    {"0102030405060708090a0b0c0d0e0f10", 0x1000, "a36a4c301ae8ac13610ccbc12256cacc"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718", 0x0000, "0595e57fe5f0bb3c706edac8a4b2db11"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718", 0x0010, "dfde31344a1af769c74f070aee9e2326"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718", 0x03f0, "2753cc83988afa3e1688a1d3b42c9a02"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718", 0x1000, "3cb0f3b5020a98b82af9fe154484a168"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 0x0000, "eaa6bd25880bf93d3f5d1e4ca2611d91"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 0x0010, "cfa45c9f7e714b54bdfa80027cb14380"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 0x03f0, "c799b596738f6b018c76c74b1759bd90"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 0x1000, "f3e4c0a2e02d1d01f7f0a74618af2b48"},
};

// Encrypting zeros yields the raw keystream, since each output byte is the keystream byte XOR 0;
// out starts as 0xAA so a byte that crypt fails to write cannot pass as a zero keystream byte. The
// call advances rc4 by len bytes.
std::vector<unsigned char> keystream(cRc4& rc4, int len) {
    std::vector<unsigned char> zeros(len, 0), out(len, 0xAA);
    rc4.crypt(zeros.data(), out.data(), len);
    return out;
}

TEST(cRc4, Rfc6229KeystreamForEveryKeyLength) {
    for (const Rc4Vector& v : kVectors) {
        std::vector<unsigned char> key = fromHex(v.key);
        cRc4 rc4;
        rc4.setKey(key.data(), (int)key.size());
        // The stream is generated from its start to the end of the sample: for offset 0x1000 that
        // is 4112 bytes, of which bytes 4096 to 4111 are compared.
        std::vector<unsigned char> stream = keystream(rc4, v.offset + 16);
        EXPECT_EQ(toHex(stream.data() + v.offset, 16), v.stream) << v.key << " @" << v.offset;
    }
}

TEST(cRc4, KeyOutsideOneTo32BytesOnlyResetsIndices) {
    std::vector<unsigned char> key = fromHex("0102030405");
    unsigned char longKey[33];
    for (int i = 0; i < 33; i++) longKey[i] = (unsigned char)(i + 1);
    for (int badLen : {0, 33, -1}) {
        cRc4 rc4;
        rc4.setKey(key.data(), 5);
        // Ten steps move the permutation and indices away from a fresh schedule, so a setKey that
        // rescheduled with the bad key, or changed nothing, would differ from expected.
        keystream(rc4, 10);
        // The expected state: the permutation as those 10 steps left it, indices back at 0.
        cRc4 expected = rc4;
        expected.idxI = 0;
        expected.idxJ = 0;
        rc4.setKey(longKey, badLen);
        EXPECT_EQ(rc4.idxI, 0);
        EXPECT_EQ(rc4.idxJ, 0);
        EXPECT_EQ(0, memcmp(rc4.sBox, expected.sBox, sizeof(rc4.sBox))) << badLen;
        // Equal output over 32 further bytes shows the whole state matches, not just the fields
        // read above.
        EXPECT_EQ(keystream(rc4, 32), keystream(expected, 32)) << badLen;
    }
    // 32 bytes is still a valid key: the schedule runs and matches the RFC vector.
    cRc4 rc4;
    // longKey holds the bytes 1 to 32, the same as the 32-byte key in kVectors, so its first 16
    // keystream bytes equal that key's offset-0 sample.
    rc4.setKey(longKey, 32);
    EXPECT_EQ(toHex(keystream(rc4, 16).data(), 16), "eaa6bd25880bf93d3f5d1e4ca2611d91");
}

TEST(cRc4, InPlaceMatchesSeparateAndTwiceRestores) {
    const char* text = "The quick brown fox jumps over the lazy dog";
    int len = (int)strlen(text);
    std::vector<unsigned char> key = fromHex("0102030405060708090a0b0c0d0e0f10");
    cRc4 rc4;
    rc4.setKey(key.data(), 16);
    std::vector<unsigned char> separate(len);
    rc4.crypt(text, separate.data(), len);
    std::vector<unsigned char> inPlace(text, text + len);
    // setKey restarts the keystream; without it this run would continue where the first left off
    // and the two results would differ.
    rc4.setKey(key.data(), 16);
    rc4.crypt(inPlace.data(), inPlace.data(), len);
    EXPECT_EQ(separate, inPlace);
    EXPECT_NE(0, memcmp(separate.data(), text, len));
    rc4.setKey(key.data(), 16);
    // A third run from the same key XORs the same keystream again, which gives back the plain
    // text.
    rc4.crypt(inPlace.data(), inPlace.data(), len);
    EXPECT_EQ(0, memcmp(inPlace.data(), text, len));
    // A non-positive length touches nothing.
    unsigned char probe = 0x5A;
    rc4.crypt(&probe, &probe, 0);
    rc4.crypt(&probe, &probe, -3);
    EXPECT_EQ(probe, 0x5A);
}

}  // namespace
