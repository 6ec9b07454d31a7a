// Decryption of the objects of a document that uses the AESV2 crypt filter: per-object keys, AES-128-CBC
// with the initialisation vector in front of the ciphertext, and the entries that carry private data.
#include <mbedtls/aes.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>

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

// CBC-decrypts data (the 16-byte initialisation vector, then whole blocks of ciphertext) into out, which
// may be data itself: each plaintext block lands 16 bytes before the ciphertext block it comes from, and
// every chunk is copied aside before its place is written. The padding of the final block is removed as
// keptOfFinalBlock reads it. Returns the plaintext length, or -1 when the key, the length or the data
// does not fit AES-CBC.
int cbcDecrypt(const cBytes& key, const char* data, int len, char* out) {
    if (!data || len <= 16 || (len - 16) % 16 != 0 || !key.bytesBuf) return -1;
    mbedtls_aes_context ctx;
    mbedtls_aes_init(&ctx);
    if (mbedtls_aes_setkey_dec(&ctx, reinterpret_cast<const unsigned char*>(key.bytesBuf),
                               static_cast<unsigned int>(key.bytesLen) * 8) != 0) {
        mbedtls_aes_free(&ctx);
        return -1;
    }
    unsigned char iv[16];
    memcpy(iv, data, 16);
    const char* in = data + 16;
    unsigned char* to = reinterpret_cast<unsigned char*>(out);
    int remaining = len - 16;
    unsigned char chunk[256];
    while (remaining > 16) {
        int n = remaining - 16 < 256 ? remaining - 16 : 256;  // every block but the last
        memcpy(chunk, in, static_cast<size_t>(n));
        mbedtls_aes_crypt_cbc(&ctx, MBEDTLS_AES_DECRYPT, static_cast<size_t>(n), iv, chunk, to);
        in += n;
        to += n;
        remaining -= n;
    }
    unsigned char block[16];
    memcpy(chunk, in, 16);
    mbedtls_aes_crypt_cbc(&ctx, MBEDTLS_AES_DECRYPT, 16, iv, chunk, block);
    mbedtls_aes_free(&ctx);
    int kept = keptOfFinalBlock(block);
    memcpy(to, block, static_cast<size_t>(kept));
    return static_cast<int>(to - reinterpret_cast<unsigned char*>(out)) + kept;
}

// A stored literal string "(ciphertext with escapes)" becomes "(plaintext)", all in its own storage: the
// escapes are resolved in place, then each plaintext block is written one byte past the start of the
// ciphertext it comes from, leaving room for the opening parenthesis. Text that does not decrypt gives "()".
void decryptLiteral(const cBytes& key, bool aesV2, cBytes* stored) {
    int cipherLen = stored->bytesLen > 2 ? pdfText::unescapeInto(stored->bytesBuf + 1, stored->bytesLen - 2,
                                                                 stored->bytesBuf)
                                         : 0;
    int n = aesV2 && cipherLen > 0 ? cbcDecrypt(key, stored->bytesBuf, cipherLen, stored->bytesBuf + 1) : -1;
    if (n < 0) {
        *stored = cBytes("()", 2);
        return;
    }
    stored->bytesBuf[0] = '(';
    stored->bytesBuf[n + 1] = ')';
    stored->shrink(n + 2);
}

// The palette of an indexed colour space, stored as text through "255(", the encrypted string, and ")]":
// the text through "255(", the plaintext and ")]" in canonical escape form. Other colour spaces stay.
// False, with the value unchanged, for a colour space too long to be a palette.
bool decryptPalette(const cBytes& key, bool aesV2, cBytes* stored) {
    if (!stored->bytesBuf) return true;
    const char* at = findBytes(stored->bytesBuf, static_cast<int>(strlen(stored->bytesBuf)), "255(", 4);
    if (!at) return true;
    if (stored->bytesLen > cPdfObject::kMaxPaletteForm) return false;
    int prefixLen = static_cast<int>(at - stored->bytesBuf) + 4;
    cBytes cipher(stored->bytesBuf + prefixLen, stored->bytesLen - 2 - prefixLen);
    std::unique_ptr<cBytes> plain(cPdfObject::aesDecrypt(key, cipher, aesV2));
    cBytes joined(stored->bytesBuf, prefixLen);
    joined.append(plain->bytesBuf, plain->bytesLen);
    joined.append(")]", 2);
    std::unique_ptr<cBytes> canonical(cPdfObject::canonicalizeString(joined));
    *stored = std::move(*canonical);
    return true;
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
// that is not a whole number of blocks, give an empty result. The plaintext is written into one buffer of
// the ciphertext's size, which is then shortened in place: growing the result chunk by chunk would copy
// it again for every 256 bytes, which takes minutes for a stream of a few megabytes.
cBytes* cPdfObject::aesDecrypt(const cBytes& key, const cBytes& data, bool aesV2) {
    cBytes* plain = new cBytes();
    if (!aesV2 || !data.bytesBuf || data.bytesLen <= 16) return plain;
    plain->allocate(data.bytesLen - 16);
    int n = cbcDecrypt(key, data.bytesBuf, data.bytesLen, plain->bytesBuf);
    plain->shrink(n < 0 ? 0 : n);
    return plain;
}

void cPdfObject::decrypt(const cBytes& fileKey, bool aesV2) {
    decryptLabels(fileKey, aesV2);
    decryptContent(fileKey, aesV2);
}

void cPdfObject::decryptLabels(const cBytes& fileKey, bool aesV2) {
    std::unique_ptr<cBytes> key(makeObjectKey(fileKey, objectNumber, generation));
    for (const char* name : kPrivateEntries) {
        auto it = dict.find(name);
        if (it == dict.end()) continue;
        decryptLiteral(*key, aesV2, &it->second);
    }
}

void cPdfObject::decryptContent(const cBytes& fileKey, bool aesV2) {
    std::unique_ptr<cBytes> key(makeObjectKey(fileKey, objectNumber, generation));
    streamDecryptCount++;
    // The stream is decrypted in its own storage: a large stream is not held twice.
    int n = aesV2 ? cbcDecrypt(*key, stream->bytesBuf, stream->bytesLen, stream->bytesBuf) : -1;
    stream->shrink(n < 0 ? 0 : n);
    std::string length = " " + std::to_string(stream->bytesLen);
    dict["Length"] = cBytes(length.data(), static_cast<int>(length.size()));
    auto it = dict.find("ColorSpace");
    if (it != dict.end() && !decryptPalette(*key, aesV2, &it->second)) damaged = true;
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
