/*
 * Computes HMAC with SHA-256: the key becomes one zero-padded 64-byte block, the inner hash covers
 * that block XOR 0x36 followed by the message, and the outer hash covers the block XOR 0x5c
 * followed by the inner digest.
 */
#include "certservice/hmacSha256.h"

#include <openssl/sha.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kBlockSize = 64;

}  // namespace

void hmacSha256(const void* msg, int msgLen, const char* key, int keyLen, unsigned char out[32]) {
    if (!msg || msgLen < 0) msgLen = 0;
    if (!key || keyLen < 0) keyLen = 0;

    unsigned char block[kBlockSize] = {};
    // A key of 65 or more bytes is hashed to 32 bytes; a shorter one is copied, and the zeroed
    // block supplies the padding.
    if (keyLen > kBlockSize) {
        SHA256(reinterpret_cast<const unsigned char*>(key), static_cast<size_t>(keyLen), block);
    } else if (keyLen > 0) {
        memcpy(block, key, static_cast<size_t>(keyLen));
    }

    // Inner digest over (key ^ ipad) followed by the message; the buffer grows with the message, so there is
    // no length limit.
    std::vector<unsigned char> inner(kBlockSize + static_cast<size_t>(msgLen));
    for (int i = 0; i < kBlockSize; i++) inner[i] = block[i] ^ 0x36;
    if (msgLen > 0) memcpy(inner.data() + kBlockSize, msg, static_cast<size_t>(msgLen));
    unsigned char innerDigest[SHA256_DIGEST_LENGTH];
    SHA256(inner.data(), inner.size(), innerDigest);

    unsigned char outer[kBlockSize + SHA256_DIGEST_LENGTH];
    for (int i = 0; i < kBlockSize; i++) outer[i] = block[i] ^ 0x5c;
    memcpy(outer + kBlockSize, innerDigest, SHA256_DIGEST_LENGTH);
    SHA256(outer, sizeof outer, out);
}
