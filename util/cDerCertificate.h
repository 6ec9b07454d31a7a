// cDerCertificate: an X.509 certificate decoded in place from its DER encoding; nothing is copied, so the
// buffer must outlive the object. Encoding a decoded certificate gives back its DER encoding.
#pragma once

#include "util/cDerAlgorithmId.h"
#include "util/cDerAny.h"
#include "util/cDerBlob.h"
#include "util/cDerTbsCertificate.h"

class cDerCertificate : public cDerAny {
public:
    cDerTbsCertificate tbsCertificate;
    cDerAlgorithmId signatureAlgorithm;
    cDerAny signatureValue;  // BIT STRING; its unused-bits octet is in leadByte

    cDerCertificate();
    ~cDerCertificate();

    // A certificate is a universal constructed SEQUENCE: tag 16, class 0x20.
    bool decode(const char* data, int len, int tag, int cls);
    bool encode(cDerBlob* out, int tag, int cls);
};
