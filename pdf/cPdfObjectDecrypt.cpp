// Decryption of the objects of a document that uses the AESV2 crypt filter: per-object keys, AES-128-CBC
// with the initialisation vector in front of the ciphertext, and the entries that carry private data.
#include <mbedtls/aes.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pdf/cPdfObject.h"
#include "pdf/pdfText.h"
#include "util/findBytes.h"

namespace {
const char* const kPrivateEntries[] = {"Attach-Image", "Attach-URL", "QR-Code"};

// How many bytes of the final plaintext block to keep. The padding is read from its last two bytes; a
// block whose padding is invalid (the last byte differs from the one before it and is not 1) is dropped.
int keptOfFinalBlock(const unsigned char block[16]) {
    int last = block[15];
    if (last == block[14]) {
        if (last == 0) return 16;
        return last >= 16 ? 0 : 16 - last;
    }
    return last == 1 ? 15 : 0;
}

cBytes* withParentheses(const cBytes& inner) {
    cBytes* out = new cBytes("(", 1);
    out->append(inner.bytesBuf, inner.bytesLen);
    out->append(")", 1);
    return out;
}

// The palette of an indexed colour space, stored as text through "255(", the encrypted string, and ")]":
// the text through "255(", the plaintext and ")]" in canonical escape form. Other colour spaces stay.
void decryptPalette(const cBytes& key, bool aesV2, cBytes* stored) {
    if (!stored->bytesBuf) return;
    const char* at = findBytes(stored->bytesBuf, static_cast<int>(strlen(stored->bytesBuf)), "255(", 4);
    if (!at) return;
    int prefixLen = static_cast<int>(at - stored->bytesBuf) + 4;
    cBytes cipher(stored->bytesBuf + prefixLen, stored->bytesLen - 2 - prefixLen);
    std::unique_ptr<cBytes> plain(cPdfObject::aesDecrypt(key, cipher, aesV2));
    cBytes joined(stored->bytesBuf, prefixLen);
    joined.append(plain->bytesBuf, plain->bytesLen);
    joined.append(")]", 2);
    std::unique_ptr<cBytes> canonical(cPdfObject::canonicalizeString(joined));
    *stored = *canonical;
}
}  // namespace

cBytes* cPdfObject::makeObjectKey(const cBytes& fileKey, int objectNumber, int generation) {
    int n = fileKey.bytesBuf ? fileKey.bytesLen : 0;
    cBytes input(n + 9);
    if (n > 0) memcpy(input.bytesBuf, fileKey.bytesBuf, static_cast<size_t>(n));
    unsigned int object = static_cast<unsigned int>(objectNumber);
    unsigned int gen = static_cast<unsigned int>(generation);
    for (int i = 0; i < 3; i++) input.bytesBuf[n + i] = static_cast<char>((object >> (8 * i)) & 0xFF);
    for (int i = 0; i < 2; i++) input.bytesBuf[n + 3 + i] = static_cast<char>((gen >> (8 * i)) & 0xFF);
    memcpy(input.bytesBuf + n + 5, "sAlT", 4);
    unsigned char digest[16];
    pdfText::md5(input.bytesBuf, n + 9, digest);
    return new cBytes(digest, n + 5 < 16 ? n + 5 : 16);
}

// A key that AES cannot take (the per-object key of a file key shorter than 11 bytes), and ciphertext
// that is not a whole number of blocks, give an empty result. The plaintext is gathered in one buffer of
// the ciphertext's size and copied out once: growing the result chunk by chunk would copy it again for
// every 256 bytes, which takes minutes for a stream of a few megabytes.
cBytes* cPdfObject::aesDecrypt(const cBytes& key, const cBytes& data, bool aesV2) {
    if (!aesV2 || !data.bytesBuf || data.bytesLen <= 16 || (data.bytesLen - 16) % 16 != 0 || !key.bytesBuf) {
        return new cBytes();
    }
    mbedtls_aes_context ctx;
    mbedtls_aes_init(&ctx);
    if (mbedtls_aes_setkey_dec(&ctx, reinterpret_cast<const unsigned char*>(key.bytesBuf),
                               static_cast<unsigned int>(key.bytesLen) * 8) != 0) {
        mbedtls_aes_free(&ctx);
        return new cBytes();
    }
    unsigned char iv[16];
    memcpy(iv, data.bytesBuf, 16);
    const unsigned char* in = reinterpret_cast<const unsigned char*>(data.bytesBuf) + 16;
    int remaining = data.bytesLen - 16;
    std::vector<unsigned char> plain(static_cast<size_t>(remaining));
    unsigned char* out = plain.data();
    while (remaining > 256) {
        mbedtls_aes_crypt_cbc(&ctx, MBEDTLS_AES_DECRYPT, 256, iv, in, out);
        in += 256;
        out += 256;
        remaining -= 256;
    }
    unsigned char block[16];
    while (remaining > 0) {
        mbedtls_aes_crypt_cbc(&ctx, MBEDTLS_AES_DECRYPT, 16, iv, in, block);
        in += 16;
        remaining -= 16;
        int kept = remaining > 0 ? 16 : keptOfFinalBlock(block);
        memcpy(out, block, static_cast<size_t>(kept));
        out += kept;
    }
    mbedtls_aes_free(&ctx);
    return new cBytes(plain.data(), static_cast<int>(out - plain.data()));
}

void cPdfObject::decrypt(const cBytes& fileKey, bool aesV2) {
    std::unique_ptr<cBytes> key(makeObjectKey(fileKey, objectNumber, generation));
    for (const char* name : kPrivateEntries) {
        auto it = dict.find(name);
        if (it == dict.end()) continue;
        const cBytes& stored = it->second;
        int contentLen = stored.bytesLen - 2;  // the text between the parentheses
        std::unique_ptr<cBytes> cipher(contentLen > 0 ? pdfText::unescape(stored.bytesBuf + 1, contentLen)
                                                      : new cBytes());
        std::unique_ptr<cBytes> plain(aesDecrypt(*key, *cipher, aesV2));
        cipher.reset();
        it->second = std::move(*std::unique_ptr<cBytes>(withParentheses(*plain)));
    }
    std::unique_ptr<cBytes> plainStream(aesDecrypt(*key, *stream, aesV2));
    *stream = std::move(*plainStream);
    std::string length = " " + std::to_string(stream->bytesLen);
    dict["Length"] = cBytes(length.data(), static_cast<int>(length.size()));
    auto it = dict.find("ColorSpace");
    if (it != dict.end()) decryptPalette(*key, aesV2, &it->second);
}

cBytes* cPdfObject::decryptString(const char* bytes, int length, const cBytes& fileKey, bool aesV2,
                                  int objectNumber, int generation) {
    // Read in place; only a missing text stands for zero bytes of the given length, as a copy of it would.
    std::unique_ptr<cBytes> cipher(bytes ? pdfText::unescape(bytes, length) : unescapeString(cBytes(bytes, length)));
    std::unique_ptr<cBytes> key(makeObjectKey(fileKey, objectNumber, generation));
    cBytes* plain = aesDecrypt(*key, *cipher, aesV2);
    if (plain->bytesLen < 1) {
        delete plain;
        return nullptr;
    }
    return plain;
}
