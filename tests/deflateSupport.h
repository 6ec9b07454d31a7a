// zlib streams for tests, made by zlib's own deflate: windowBits 15 gives a zlib stream, 31 a gzip
// stream; level 0 writes stored blocks; a dictionary primes the stream with a preset dictionary.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

inline std::string deflateWith(const std::string& data, int level, int windowBits,
                               const std::string& dictionary = "") {
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    if (!dictionary.empty())
        deflateSetDictionary(&zs, reinterpret_cast<const Bytef*>(dictionary.data()),
                             static_cast<uInt>(dictionary.size()));
    std::string out(deflateBound(&zs, data.size()) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}
