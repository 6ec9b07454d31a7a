/*
 * Decodes a certificate as exactly three children in order: the TBSCertificate, the signature
 * algorithm and the BIT STRING signature. Encoding rebuilds content from those children and then
 * wraps it.
 */
#include "util/cDerCertificate.h"

cDerCertificate::cDerCertificate() {}

cDerCertificate::~cDerCertificate() {}

bool cDerCertificate::decode(const char* data, int len, int tag, int cls) {
    if (!data || len < 0) return false;
    if (!cDerAny::decode(data, len, tag, static_cast<uint32_t>(cls))) return false;
    if (!decodeNextChild(&tbsCertificate, kTagSequence, kClassConstructed)) return false;
    if (!decodeNextChild(&signatureAlgorithm, kTagSequence, kClassConstructed)) return false;
    // Class 0 accepts any class. The unused-bits octet is moved to leadByte only when the
    // identifier octet is exactly 03.
    if (!decodeNextChild(&signatureValue, kTagBitString, 0)) return false;
    return readPos == valueLen;
}

bool cDerCertificate::encode(cDerBlob* out, int tag, int cls) {
    if (!out) return false;
    content.clear();
    if (!tbsCertificate.encode(&content, kTagSequence, kClassConstructed)) return false;
    if (!signatureAlgorithm.encode(&content, kTagSequence, kClassConstructed)) return false;
    if (!signatureValue.encodeTo(&content, kTagBitString, 0)) return false;
    return encodeTo(out, tag, static_cast<uint32_t>(cls));
}
