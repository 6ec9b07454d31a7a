/*
 * Checks hmacSha256 against the RFC 4231 test vectors and against OpenSSL's HMAC for edge-case key
 * and message lengths. Both tests compare results as lowercase hex strings.
 */
#include "certservice/hmacSha256.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <string>
#include <vector>

namespace {

// Writes each byte as two lowercase hex digits, high nibble first; for example 0xb0 becomes "b0".
std::string hex(const unsigned char* data, size_t len) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < len; i++) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    return text;
}

// hmacSha256 takes the message first and the key second, and writes a 32-byte digest into out.
std::string hmacHex(const std::string& key, const std::string& message) {
    unsigned char out[32];
    hmacSha256(message.data(), static_cast<int>(message.size()), key.data(), static_cast<int>(key.size()), out);
    return hex(out, 32);
}

// RFC 4231, test cases 1 to 7 (case 5 compares the first 128 bits, as the RFC gives it).
TEST(hmacSha256, Rfc4231Vectors) {
    std::string key4;
    // Key bytes 0x01 through 0x19, 25 bytes in all, as test case 4 needs.
    for (int i = 1; i <= 25; i++) key4 += static_cast<char>(i);
    struct Case { std::string key, data, expected; } cases[] = {
        {std::string(20, '\x0b'), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {key4, std::string(50, '\xcd'),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {std::string(20, '\x0c'), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b"},
        {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {std::string(131, '\xaa'),
         "This is a test using a larger than block-size key and a larger than block-size data. The key needs to "
         "be hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const Case& c : cases) {
        std::string result = hmacHex(c.key, c.data);
        // Only the first expected.size() hex characters are compared, so case 5's 32 characters
        // (128 bits) check a prefix of the full 64-character digest.
        EXPECT_EQ(result.substr(0, c.expected.size()), c.expected) << c.data;
    }
}

// Key lengths around the block size and messages past the old 4,032-byte limit, against OpenSSL's HMAC.
TEST(hmacSha256, AgreesWithOpenSslAtTheEdges) {
    std::vector<char> message(5000);
    // The multiplier 31 and offset 7 give every position a different byte pattern, so a chunk that
    // is dropped or repeated changes the digest.
    for (size_t i = 0; i < message.size(); i++) message[i] = static_cast<char>(i * 31 + 7);
    // The lengths 63, 64 and 65 surround SHA-256's 64-byte block size, and 200 forces the long key
    // to be hashed first.
    for (int keyLen : {0, 1, 32, 63, 64, 65, 200}) {
        std::string key(static_cast<size_t>(keyLen), 'k');
        for (int msgLen : {0, 1, 4032, 4033, 5000}) {
            unsigned char ours[32], theirs[32];
            unsigned int theirsLen = 0;
            hmacSha256(message.data(), msgLen, key.data(), keyLen, ours);
            HMAC(EVP_sha256(), key.data(), keyLen, reinterpret_cast<const unsigned char*>(message.data()),
                 static_cast<size_t>(msgLen), theirs, &theirsLen);
            // OpenSSL's digest is converted using the length it reports, so a shorter result from
            // OpenSSL would also fail the comparison.
            EXPECT_EQ(hex(ours, 32), hex(theirs, theirsLen)) << keyLen << " " << msgLen;
        }
    }
}

}  // namespace
