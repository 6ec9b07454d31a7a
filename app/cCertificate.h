// cCertificate and cCertificateArray: the certificate objects that the certificate viewer shows. A
// certificate object exists only for bytes that are one whole DER X.509 certificate.
#pragma once

#include <vector>

#include "util/cBytes.h"

class cCertificate {
public:
    cBytes der;  // the certificate's DER encoding

    // A new certificate object holding a copy of the bytes, or null when they are not exactly one
    // DER-encoded X.509 certificate (or are missing). The caller owns the result.
    static cCertificate* createWithData(const void* data, int len);
};

// An array that owns its certificates.
class cCertificateArray {
public:
    std::vector<cCertificate*> items;

    cCertificateArray() = default;
    cCertificateArray(const cCertificateArray&) = delete;
    cCertificateArray& operator=(const cCertificateArray&) = delete;
    ~cCertificateArray() { removeAllObjects(); }

    void removeAllObjects();
    // Takes ownership of certificate (ignored when null).
    void addObject(cCertificate* certificate);
    int count() const { return static_cast<int>(items.size()); }
};
