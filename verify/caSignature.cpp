#include "verify/caSignature.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstring>
#include <string>
#include <vector>

#include "certservice/certCache.h"
#include "certservice/certServiceResult.h"
#include "certservice/certTransport.h"
#include "util/base64.h"
#include "util/cBytes.h"
#include "util/cSha256.h"
#include "verify/cQRPage.h"
#include "verify/documentState.h"

namespace {

constexpr int kCertTextCap = 4096;       // certificate text as the cache or the service delivers it
constexpr int kMaxCertTextLen = 4040;    // what still fits into 4096 bytes with both marker lines
constexpr int kDigestInfoLen = 51;       // 19-byte SHA-256 DigestInfo header + 32-byte digest
constexpr int kDigestOffset = 19;
const char kPemBegin[] = "-----BEGIN CERTIFICATE-----\n";
const char kPemEnd[] = "\n-----END CERTIFICATE-----\n";

bool isPresent(const cDerAny& element) {
    return element.tlvData != nullptr && element.tlvLen > 0;
}

cBytes valueCopy(const cDerAny& element) {
    if (element.valueData == nullptr || element.valueLen < 1) {
        return cBytes();
    }
    return cBytes(element.valueData, element.valueLen);
}

// Certificate text of the page's signer: cache first, then the service (a failed query is asked once
// more; after the person asked to stop, the transport starts no query). The service stores every
// certificate it hands out in the cache before it returns.
bool obtainCertificateText(cQRPage* page, char* text) {
    cBytes issuer = valueCopy(page->caSign.issuerName);
    cBytes serial = valueCopy(page->caSign.serialNumber);
    std::memset(text, 0, kCertTextCap);
    if (loadCachedCert(&issuer, &serial, text)) {
        return true;
    }
    if (queryCertificate(&issuer, &serial, text) == CERTSVC_OK) {
        return true;
    }
    return queryCertificate(&issuer, &serial, text) == CERTSVC_OK;
}

X509* readCertificate(const char* text) {
    int textLen = static_cast<int>(strnlen(text, kCertTextCap));
    if (textLen > kMaxCertTextLen) {
        return nullptr;
    }
    std::string pem = kPemBegin;
    pem.append(text, textLen);
    pem += kPemEnd;
    BIO* bio = BIO_new(BIO_s_mem());
    if (bio == nullptr) {
        return nullptr;
    }
    X509* cert = nullptr;
    if (BIO_puts(bio, pem.c_str()) > 0) {
        cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    }
    BIO_free(bio);
    return cert;
}

void keepCertificateDer(X509* cert, cQRPage* page) {
    int derLen = i2d_X509(cert, nullptr);
    if (derLen <= 0) {
        return;
    }
    cBytes der(derLen);
    unsigned char* out = reinterpret_cast<unsigned char*>(der.bytesBuf);
    if (i2d_X509(cert, &out) == derLen) {
        page->caSign.userBytes = der;
    }
}

// The RSA public-key operation with PKCS #1 v1.5 padding (the block's type-1 padding removed).
std::vector<unsigned char> recoverSignature(EVP_PKEY* key, const cDerAny& signature) {
    std::vector<unsigned char> out;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    if (ctx == nullptr) {
        return out;
    }
    size_t outLen = 0;
    const unsigned char* sig = reinterpret_cast<const unsigned char*>(signature.valueData);
    size_t sigLen = static_cast<size_t>(signature.valueLen);
    if (EVP_PKEY_verify_recover_init(ctx) > 0 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0 &&
        EVP_PKEY_verify_recover(ctx, nullptr, &outLen, sig, sigLen) > 0) {
        out.resize(outLen);
        if (EVP_PKEY_verify_recover(ctx, out.data(), &outLen, sig, sigLen) > 0) {
            out.resize(outLen);
        } else {
            out.clear();
        }
    }
    EVP_PKEY_CTX_free(ctx);
    return out;
}

// Compares the digest of the page's CA-signed data with what its signature yields under the key.
bool signatureMatches(cQRPage* page, EVP_PKEY* key) {
    const cDerAny& signature = page->caSign.signatureValue;
    if (signature.valueData == nullptr || signature.valueLen < 1) {
        return false;
    }
    std::vector<unsigned char> recovered = recoverSignature(key, signature);
    if (recovered.size() != static_cast<size_t>(kDigestInfoLen)) {
        return false;
    }
    cBytes signedData;
    if (!buildCaSignedData(page, &signedData)) {
        return false;
    }
    unsigned char digest[32];
    digestWidenedBase64(signedData, digest);
    return std::memcmp(digest, recovered.data() + kDigestOffset, sizeof digest) == 0;
}

bool verifyOnePage(cQRPage* page, const char* certText) {
    X509* cert = readCertificate(certText);
    if (cert == nullptr) {
        return false;
    }
    keepCertificateDer(cert, page);
    EVP_PKEY* key = X509_get_pubkey(cert);
    bool verified = key != nullptr && EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA && signatureMatches(page, key);
    EVP_PKEY_free(key);
    X509_free(cert);
    return verified;
}

void markVerified(cQRPage* page) {
    page->caSign.userFlag = true;
    cDerQRInfo* covered[] = {&page->userSign, &page->apSign, &page->apCounterSign};
    for (cDerQRInfo* record : covered) {
        if (isPresent(*record)) {
            record->caCovered = true;
        }
    }
}

}  // namespace

void widenToUtf16Le(const char* src, char* dst, int dstLen) {
    if (src == nullptr || dst == nullptr) {
        return;
    }
    for (int k = 0; 2 * k < dstLen; ++k) {
        dst[2 * k] = src[k];
        if (2 * k + 1 < dstLen) {
            dst[2 * k + 1] = 0;
        }
    }
}

bool buildCaSignedData(const cQRPage* page, cBytes* out) {
    out->clear();
    if (page->digestInfo.bytesLen < 1 || page->signKind == 0 || !isPresent(page->caSign.signingTime)) {
        return false;
    }
    static const char digestTag[] = {0x5F, 0x41, 0x33};
    static const char kindTag[] = {0x5F, 0x40, 0x01};
    char kind = static_cast<char>(page->signKind);
    out->append(digestTag, 3);
    out->append(page->digestInfo.bytesBuf, page->digestInfo.bytesLen);
    out->append(kindTag, 3);
    out->append(&kind, 1);
    const cDerQRInfo* records[] = {&page->userSign, &page->apSign, &page->apCounterSign};
    for (const cDerQRInfo* record : records) {
        if (isPresent(*record)) {
            out->append(record->tlvData, record->tlvLen);
        }
    }
    out->append(page->caSign.signingTime.tlvData, page->caSign.signingTime.tlvLen);
    return true;
}

void digestWidenedBase64(const cBytes& data, unsigned char digest[32]) {
    std::string text = base64Encode(reinterpret_cast<const unsigned char*>(data.bytesBuf), data.bytesLen);
    int wideLen = 2 * static_cast<int>(text.size());
    std::vector<char> wide(static_cast<size_t>(wideLen) + 1, 0);
    widenToUtf16Le(text.c_str(), wide.data(), wideLen);
    cSha256 sha;
    sha.hash(wide.data(), wideLen);
    std::memcpy(digest, sha.bytesBuf, 32);
}

bool verifyPageSignatures(int pageCount) {
    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
    if (pageCount < 1) {
        return true;
    }
    bool result = true;
    std::vector<char> certText(kCertTextCap + 1, 0);
    for (int i = 0; i < pageCount; ++i) {
        cQRPage* page = getPage(i);
        if (page == nullptr || page->qrState == -1) {
            continue;
        }
        if (!obtainCertificateText(page, certText.data())) {
            return false;
        }
        // The authority signs the digest block, not the page content: a page whose payload failed to
        // parse or to match that digest block never verifies, whatever its signature holds. Its signer
        // certificate is still obtained and kept, like that of any other page that fails.
        bool verified = verifyOnePage(page, certText.data()) && page->payloadParsed;
        if (verified) {
            markVerified(page);
        } else {
            result = false;
        }
    }
    return result;
}
