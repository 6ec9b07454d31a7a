/*
 * Builds certificate objects only from bytes that OpenSSL parses as exactly one DER X.509
 * certificate, and keeps them in an array that deletes them.
 */
#include "app/cCertificate.h"

#include <openssl/x509.h>

cCertificate* cCertificate::createWithData(const void* data, int len) {
    if (!data || len <= 0) return nullptr;
    const unsigned char* next = static_cast<const unsigned char*>(data);
    // d2i_X509 moves next past the bytes it consumed. The parsed form serves only as a check and
    // is freed at once.
    X509* parsed = d2i_X509(nullptr, &next, len);
    if (!parsed) return nullptr;
    X509_free(parsed);
    // Trailing bytes after the certificate make the data something else than a certificate.
    if (next != static_cast<const unsigned char*>(data) + len) return nullptr;
    cCertificate* certificate = new cCertificate();
    if (!certificate->der.append(data, len)) {
        delete certificate;
        return nullptr;
    }
    return certificate;
}

void cCertificateArray::removeAllObjects() {
    for (cCertificate* certificate : items) delete certificate;
    items.clear();
}

void cCertificateArray::addObject(cCertificate* certificate) {
    if (certificate) items.push_back(certificate);
}
