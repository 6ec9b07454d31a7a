// The header test that decides whether a stream is worth inflating, checked against zlib's own inflate.
#include "util/inflateStream.h"
#include "util/inflateWhole.h"

#include "tests/deflateSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every stream that zlib's deflate writes, whatever its level, window and wrapper, passes the test; a
// stream with a preset dictionary (which inflation never completes) and a cut-off header do not.
TEST(startsAsInflatable, StreamsThatDeflateWrites) {
    const std::string data = "KIVO2:1:2:3:4:5:payload \x00\x01\x02\xff and more text";
    for (int level : {0, 1, 6, 9}) {
        for (int windowBits : {9, 10, 12, 15, 25, 31}) {
            std::string stream = deflateWith(data, level, windowBits);
            EXPECT_TRUE(startsAsInflatable(stream.data(), static_cast<uint32_t>(stream.size())))
                << "level " << level << ", window bits " << windowBits;
        }
    }
    std::string withDictionary = deflateWith(data, 9, 15, "payload");
    EXPECT_FALSE(startsAsInflatable(withDictionary.data(), static_cast<uint32_t>(withDictionary.size())));
    EXPECT_FALSE(startsAsInflatable("\x78", 1));
    EXPECT_FALSE(startsAsInflatable(nullptr, 2));
    EXPECT_FALSE(startsAsInflatable("", 0));
}

// zlib as the oracle for every possible two-byte start: where the test says no, inflation fails, whatever
// follows. The followers make a whole zlib stream behind any zlib header (a deflate body without
// back-references and its Adler-32) and a whole gzip member behind gzip's magic number.
TEST(startsAsInflatable, NoMeansThatInflationFails) {
    const std::string plain = "QR image pixels";
    const std::string zlibStream = deflateWith(plain, 9, 15);
    const std::string gzipStream = deflateWith(plain, 9, 31);
    const std::string followers[] = {zlibStream.substr(2), gzipStream.substr(2)};
    int accepted = 0;
    for (int first = 0; first < 256; first++) {
        for (int second = 0; second < 256; second++) {
            std::string head = {static_cast<char>(first), static_cast<char>(second)};
            if (startsAsInflatable(head.data(), 2)) {
                accepted++;
                continue;
            }
            for (const std::string& rest : followers) {
                std::string stream = head + rest;
                char out[256];
                ASSERT_LE(inflateWhole(stream.data(), static_cast<uint32_t>(stream.size()), out, sizeof out), 0)
                    << std::hex << first << " " << second;
            }
        }
    }
    // 8 windows x 4 levels of zlib headers, each with one check value (two where 0 and 31 both fit), and
    // gzip's magic number.
    EXPECT_GE(accepted, 33);
    EXPECT_LE(accepted, 70);
}

}  // namespace
