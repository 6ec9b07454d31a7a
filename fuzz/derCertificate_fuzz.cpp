// cDerCertificate: the in-place decode of an X.509 certificate, its DER encoding, the dotted texts of its
// algorithm identifiers and the items of its names.
//
// Input: the certificate's encoding.
#include <openssl/x509.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "util/cBytes.h"
#include "util/cDerBlob.h"
#include "util/cDerCertificate.h"

namespace {
void visitName(const cDerName& name) {
    cDerBlob item;
    for (int i = 0; i < name.items.listCount; ++i) name.getItem(i, &item);
}

// The length of the DER certificate at the start of the data, when OpenSSL reads one there whose fresh
// re-encoding is the same bytes (the encoding is canonical DER); 0 otherwise. OpenSSL keeps the received
// bytes of the to-be-signed part and would write them back as they came, so that part is encoded anew.
long canonicalCertificateLength(const uint8_t* data, size_t size) {
    const unsigned char* p = data;
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(size));
    if (cert == nullptr) return 0;
    long length = p - data;
    unsigned char* again = nullptr;
    bool same = i2d_re_X509_tbs(cert, nullptr) > 0;
    int againLen = same ? i2d_X509(cert, &again) : 0;
    same = same && againLen == length && memcmp(again, data, static_cast<size_t>(length)) == 0;
    OPENSSL_free(again);
    X509_free(cert);
    return same ? length : 0;
}

void visitOid(cDerOid* oid) {
    const char* text = oid->toText();
    cDerOid again;
    again.fromText(text);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFFF) return 0;
    cBytes der(data, static_cast<int>(size));
    cDerCertificate certificate;
    if (!certificate.decode(der.bytesBuf, der.bytesLen, cDerAny::kTagSequence, cDerAny::kClassConstructed)) {
        return 0;
    }
    visitOid(&certificate.signatureAlgorithm.algorithm);
    visitOid(&certificate.tbsCertificate.signature.algorithm);
    visitName(certificate.tbsCertificate.issuer);
    visitName(certificate.tbsCertificate.subject);
    if (certificate.tbsCertificate.hasExtensions) visitName(certificate.tbsCertificate.extensions);

    cDerBlob encoded;
    if (!certificate.encode(&encoded, cDerAny::kTagSequence, cDerAny::kClassConstructed)) return 0;
    // A decoded certificate encodes to its own DER bytes (OpenSSL, an independent reader, says which inputs
    // are canonical DER certificates), and the encoding is a certificate again.
    long canonical = canonicalCertificateLength(data, size);
    if (canonical > 0 && (encoded.blobLen != canonical || memcmp(encoded.blobBuf, data, canonical) != 0)) {
        __builtin_trap();
    }
    cDerCertificate again;
    again.decode(encoded.blobBuf, encoded.blobLen, cDerAny::kTagSequence, cDerAny::kClassConstructed);
    return 0;
}
