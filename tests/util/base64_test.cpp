/*
 * Tests base64Encode against the RFC 4648 vectors in each of the time zones that inEachTimeZone
 * gives, and against OpenSSL's EVP_EncodeBlock for lengths of every remainder modulo 3. An empty
 * result is expected for a length of zero or a null input.
 */
#include "util/base64.h"

#include "tests/util/timeZones.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <vector>

namespace {

const unsigned char* bytes(const char* text) { return reinterpret_cast<const unsigned char*>(text); }

// The test vectors of RFC 4648, section 10.
TEST(base64Encode, Rfc4648Vectors) {
    struct Case { const char* data; const char* expected; } cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    inEachTimeZone([&](const char* zone) {
        for (const Case& c : cases)
            EXPECT_EQ(base64Encode(bytes(c.data), static_cast<int>(strlen(c.data))), c.expected) << zone;
    });
    // A length of zero gives an empty result even though the data pointer is valid.
    EXPECT_EQ(base64Encode(bytes("x"), 0), "");
    EXPECT_EQ(base64Encode(nullptr, 3), "");
}

// Every byte value and every length class against OpenSSL's encoder; 57 bytes stay on one 76-character line.
TEST(base64Encode, AgreesWithOpenSslWithoutLineBreaks) {
    std::vector<unsigned char> data(256 + 57);
    // Seven is odd, so i * 7 + 3 modulo 256 takes each byte value exactly once over the first 256
    // positions.
    for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<unsigned char>(i * 7 + 3);
    // The lengths include remainders 1, 2 and 0 modulo 3, one full line (57), just past one line
    // (58, 59), and the whole buffer (313).
    for (int len : {1, 2, 3, 57, 58, 59, 256, 313}) {
        // EVP_EncodeBlock writes a terminating zero after the text, which the + 1 makes room for;
        // n counts only the text. For example, len 58 gives 4 * 20 + 1 = 81 bytes.
        std::vector<unsigned char> expected(4 * ((len + 2) / 3) + 1);
        int n = EVP_EncodeBlock(expected.data(), data.data(), len);
        std::string text = base64Encode(data.data(), len);
        EXPECT_EQ(text, std::string(reinterpret_cast<char*>(expected.data()), n)) << len;
        EXPECT_EQ(text.find('\n'), std::string::npos);
    }
    // 57 bytes are 19 groups of three, and each group encodes to four characters, giving 76.
    EXPECT_EQ(base64Encode(data.data(), 57).size(), 76u);
}

}  // namespace
