// The certificate cache's cipher: the decryption of a cache file's bytes, and the round trip of a text
// through encryption and decryption.
//
// Input: a cache file's bytes (also taken, up to its first zero byte, as a certificate text to encrypt).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "certservice/certCache.h"
#include "util/cBytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFFF) return 0;
    cBytes file(data, static_cast<int>(size));
    std::unique_ptr<cBytes> plain(decryptCacheBytes(file.bytesBuf, file.bytesLen));

    // Encrypting a text and decrypting the result gives back the text and its terminating zero.
    std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    std::unique_ptr<cBytes> cipher(encryptCacheText(text.c_str()));
    if (!cipher) return 0;
    std::unique_ptr<cBytes> back(decryptCacheBytes(cipher->bytesBuf, cipher->bytesLen));
    if (!back || back->bytesLen != static_cast<int>(text.size()) + 1 ||
        memcmp(back->bytesBuf, text.c_str(), text.size() + 1) != 0) {
        __builtin_trap();
    }
    return 0;
}
