// cDerTbsCertificate: the TBSCertificate of an X.509 certificate, decoded in place. The version element
// [0] is required and both validity times must be UTCTime.
#pragma once

#include "util/cDerAlgorithmId.h"
#include "util/cDerAny.h"
#include "util/cDerBlob.h"
#include "util/cDerName.h"
#include "util/cDerValidity.h"

class cDerTbsCertificate : public cDerAny {
public:
    cDerAny version;        // the [0] element; its value holds the INTEGER
    cDerAny serialNumber;   // INTEGER value octets as they stand, sign octet included
    cDerAlgorithmId signature;
    cDerName issuer;
    cDerValidity validity;
    cDerName subject;
    cDerAny subjectPublicKeyInfo;  // kept whole
    cDerAny issuerUniqueID;        // [1]
    bool hasIssuerUniqueID = false;
    cDerAny subjectUniqueID;       // [2]
    bool hasSubjectUniqueID = false;
    cDerName extensions;           // the SEQUENCE of Extension inside [3]
    bool hasExtensions = false;

    cDerTbsCertificate();
    ~cDerTbsCertificate();

    bool decode(const char* data, int len, int tag, int cls);
    bool encode(cDerBlob* out, int tag, int cls);

private:
    bool decodeOptionalElements();
    bool nextOptionalIs(unsigned char identifier) const;
};
