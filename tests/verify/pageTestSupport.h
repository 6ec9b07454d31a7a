// Helpers for the page tests: BER-TLV payload building, compression, SHA-256 through OpenSSL (not the
// project's own digest), the content of the project's byte and text containers, and running the test
// kit's producer. Temporary folders and file reading come from the certificate service tests' helpers.
#pragma once

#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <cstdlib>
#include <string>

#include "tests/certservice/localCertService.h"
#include "tests/certservice/testCertificates.h"
#include "tests/deflateSupport.h"
#include "util/cBytes.h"
#include "util/cString.h"

namespace pagetest {

inline std::string bytes(std::initializer_list<int> list) {
    std::string out;
    for (int b : list) out += static_cast<char>(b);
    return out;
}

inline std::string lengthOctets(size_t n) {
    if (n < 0x80) return bytes({static_cast<int>(n)});
    std::string body;
    for (size_t v = n; v; v >>= 8) body.insert(body.begin(), static_cast<char>(v & 0xFF));
    return static_cast<char>(0x80 | body.size()) + body;
}

// One element under a tag given as its bytes as written (0x5F01 -> 5F 01, 0x30 -> 30).
inline std::string tlv(unsigned tag, const std::string& value) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if ((tag >> shift) != 0 || shift == 0) out += static_cast<char>((tag >> shift) & 0xFF);
    }
    return out + lengthOctets(value.size()) + value;
}

inline std::string sha256(const std::string& data) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
    return std::string(reinterpret_cast<char*>(digest), sizeof digest);
}

inline std::string digestPrefix() {
    return bytes({0x30, 0x31, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01,
                  0x05, 0x00, 0x04, 0x20});
}

// The digest block for a payload whose bytes before 5F40 are `head`.
inline std::string digestBlock(const std::string& head) { return digestPrefix() + sha256(head); }

// zlib data at compression `level`; level 0 gives stored blocks, never smaller than the data.
inline std::string zlibCompress(const std::string& data, int level = 9) { return deflateWith(data, level, 15); }

inline std::string gzipCompress(const std::string& data) { return deflateWith(data, 9, 31); }

inline std::string toHex(const std::string& data) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : data) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

inline std::string fromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// The content of a container; empty for one that holds nothing.
inline std::string text(const cBytes& b) { return b.bytesBuf ? std::string(b.bytesBuf, b.bytesLen) : std::string(); }
inline std::string text(const cString& s) { return s.strBuf ? std::string(s.strBuf, s.strLen) : std::string(); }

// Runs the producer's command line: writes `out` and its manifest; true on success.
inline bool runProducer(const std::string& out, const std::string& manifest, const std::string& options) {
    std::string command = std::string(KIVO_PYTHON) + " " + KIVO_TESTKIT_DIR + "/kivo_producer.py '" + out +
                          "' --manifest '" + manifest + "' " + options;
    return std::system(command.c_str()) == 0;
}

}  // namespace pagetest
