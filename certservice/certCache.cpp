#include "certservice/certCache.h"

#include "certservice/aesCipher.h"
#include "certservice/certQuery.h"
#include "certservice/userCacheFolder.h"
#include "util/cBytes.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstring>

const unsigned char CERT_CACHE_KEY_MATERIAL[32] = {
    0x3c, 0x91, 0xe0, 0x7a, 0x55, 0xd2, 0xb8, 0x4f, 0x0a, 0x6e, 0x1d, 0x93, 0xc7, 0xb2, 0x5f, 0x80,
    0xe4, 0xa1, 0x9d, 0x3b, 0x76, 0xc0, 0x5e, 0x2f, 0x8a, 0x4d, 0x17, 0xb9, 0xe0, 0x6c, 0x3a, 0x52};
const unsigned char CERT_CACHE_SALT[8] = {0x5b, 0x17, 0xc2, 0xe9, 0xa4, 0x0f, 0x3d, 0x86};

namespace {

// A certificate text of at most CERT_TEXT_SIZE - 1 characters and its NUL never give a longer file.
constexpr long kMaxCacheFileSize = (CERT_TEXT_SIZE / 16 + 1) * 16;

// Upper-case hex of n bytes; empty for none.
std::string hexText(const void* bytes, int n) {
    cBytes hex;
    return hex.setHex(bytes, n) ? hex.bytesBuf : "";
}

bool readCacheFile(const std::string& path, cBytes* content) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return false;
    char piece[1024];
    bool tooLong = false;
    size_t got;
    while ((got = fread(piece, 1, sizeof piece, file)) > 0) {
        if (content->bytesLen + static_cast<long>(got) > kMaxCacheFileSize) {
            tooLong = true;
            break;
        }
        content->append(piece, static_cast<int>(got));
    }
    fclose(file);
    return !tooLong && content->bytesLen > 0;
}

// The serial number of the certificate written by the PEM body text, as upper-case hex of the bytes that
// OpenSSL holds (the magnitude, no sign byte); empty when the text reads as no certificate.
std::string certificateSerialHex(const char* body) {
    std::string pem = std::string("-----BEGIN CERTIFICATE-----\n") + body + "\n-----END CERTIFICATE-----\n";
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio) return "";
    BIO_puts(bio, pem.c_str());
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!cert) return "";
    const ASN1_INTEGER* serial = X509_get0_serialNumber(cert);
    std::string text = hexText(ASN1_STRING_get0_data(serial), ASN1_STRING_length(serial));
    X509_free(cert);
    return text;
}

// Runs len bytes of data through AES-256-CBC under the cache's key, one way or the other: a new cBytes with
// the result, or null when the cipher fails.
cBytes* runCacheCipher(const unsigned char* data, int len, bool encrypt) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx) return nullptr;
    cBytes* result = nullptr;
    int set = encrypt ? aesInitEncrypt(CERT_CACHE_KEY_MATERIAL, sizeof CERT_CACHE_KEY_MATERIAL, CERT_CACHE_SALT, ctx)
                      : aesInitDecrypt(CERT_CACHE_KEY_MATERIAL, sizeof CERT_CACHE_KEY_MATERIAL, CERT_CACHE_SALT, ctx);
    if (set == 0) {
        unsigned char* out = encrypt ? aesEncrypt(ctx, data, &len) : aesDecrypt(ctx, data, &len);
        if (out) result = new cBytes(out, len);
        delete[] out;
    }
    EVP_CIPHER_CTX_free(ctx);
    return result;
}

}  // namespace

std::string certCacheDir() {
    std::string base = userCacheFolder();
    return base.empty() ? "" : base + "kivo/cert/";
}

std::string certCachePath(const cBytes* serial) {
    if (!serial || serial->bytesLen < 1) return "";
    std::string folder = certCacheDir();
    if (folder.empty()) return "";
    return folder + hexText(serial->bytesBuf, serial->bytesLen) + ".cer";
}

cBytes* encryptCacheText(const char* text) {
    if (!text) return nullptr;
    return runCacheCipher(reinterpret_cast<const unsigned char*>(text), static_cast<int>(strlen(text)) + 1, true);
}

cBytes* decryptCacheBytes(const char* data, int len) {
    return runCacheCipher(reinterpret_cast<const unsigned char*>(data), len, false);
}

bool loadCachedCert(cBytes* issuerDn, cBytes* serial, char* out) {
    if (!issuerDn || !serial || !out) return false;
    std::string path = certCachePath(serial);
    if (path.empty()) return false;
    cBytes content;
    if (!readCacheFile(path, &content)) return false;

    cBytes* plain = decryptCacheBytes(content.bytesBuf, content.bytesLen);
    if (!plain) return false;
    // Storage is followed by zero bytes, so even an empty buffer reads as text through this pointer.
    const char* text = plain->bytesBuf ? plain->bytesBuf : "";
    size_t textLen = strlen(text);
    bool hit = false;
    if (textLen > 0 && textLen < CERT_TEXT_SIZE) {
        hit = certificateSerialHex(text) == hexText(serial->bytesBuf, serial->bytesLen);
        if (hit) memcpy(out, text, textLen + 1);
    }
    delete plain;
    return hit;
}

void storeCachedCert(const char* certText, cBytes* serial) {
    std::string path = certCachePath(serial);
    if (!certText || path.empty()) return;
    makePrivateFolders(certCacheDir());

    cBytes* cipher = encryptCacheText(certText);
    if (!cipher) return;
    cipher->saveFile(path.c_str());
    delete cipher;
}
