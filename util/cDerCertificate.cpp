#include "util/cDerCertificate.h"

namespace {
const int kSequence = 16;
const uint32_t kConstructed = 0x20;
const int kBitString = 3;
}  // namespace

cDerCertificate::cDerCertificate() {}

cDerCertificate::~cDerCertificate() {}

bool cDerCertificate::decode(const char* data, int len, int tag, int cls) {
    if (!data || len < 0) return false;
    if (!cDerAny::decode(data, len, tag, static_cast<uint32_t>(cls))) return false;
    const char* start = nullptr;
    int childLen = 0;
    if (!nextChild(&start, &childLen) || !tbsCertificate.decode(start, childLen, kSequence, kConstructed))
        return false;
    if (!nextChild(&start, &childLen) || !signatureAlgorithm.decode(start, childLen, kSequence, kConstructed))
        return false;
    if (!nextChild(&start, &childLen) || !signatureValue.decode(start, childLen, kBitString, 0)) return false;
    return readPos == valueLen;
}

bool cDerCertificate::encode(cDerBlob* out, int tag, int cls) {
    if (!out) return false;
    content.clear();
    if (!tbsCertificate.encode(&content, kSequence, kConstructed)) return false;
    if (!signatureAlgorithm.encode(&content, kSequence, kConstructed)) return false;
    if (!signatureValue.encodeTo(&content, kBitString, 0)) return false;
    return encodeTo(out, tag, static_cast<uint32_t>(cls));
}
