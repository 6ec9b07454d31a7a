// cDerQRInfo: one signature record of a page payload (elements 7F42 to 7F45). The base holds the record
// element itself; the members hold its sub-elements 5F51 to 5F55, which must appear in that order, each at
// most once, each optional. Every view points into the decoded buffer (the page record's payload); the
// record owns none of those bytes.
#pragma once

#include "util/cDerAny.h"

class cDerQRInfo : public cDerAny {
public:
    cDerAny signingTime;  // 5F51: milliseconds since 1970-01-01 UTC, unsigned big-endian
    bool hasSigningTime = false;
    cDerAny signatureValue;  // 5F52: signature bytes
    bool hasSignatureValue = false;
    cDerAny certificate;  // 5F53: DER X.509 signer certificate
    bool hasCertificate = false;
    cDerAny issuerName;  // 5F54: issuer distinguished name text
    bool hasIssuerName = false;
    cDerAny serialNumber;  // 5F55: serial number of the signer certificate
    bool hasSerialNumber = false;
    bool caCovered = false;  // set by the CA signature check when the verified signature covers this record

    cDerQRInfo();
    cDerQRInfo(const cDerQRInfo&) = delete;
    cDerQRInfo& operator=(const cDerQRInfo&) = delete;

    // Decodes the record element of len bytes at data (its whole encoding) under the internal tag number
    // tagNumber (0x1F42 .. 0x1F45) and class tagClass (below 0x20 accepts any class), then its
    // sub-elements. True when the sub-elements read fill the value exactly. The has-flags are never
    // cleared, so a repeated record keeps the flags of the earlier one.
    bool decode(const char* data, int len, int tagNumber, int tagClass);
};
