#include "util/cDerTbsCertificate.h"

namespace {
const int kSequence = 16;
const uint32_t kConstructed = 0x20;
const uint32_t kContextConstructed = 0xA0;
}  // namespace

cDerTbsCertificate::cDerTbsCertificate() {}

cDerTbsCertificate::~cDerTbsCertificate() {}

bool cDerTbsCertificate::decode(const char* data, int len, int tag, int cls) {
    hasIssuerUniqueID = false;
    hasSubjectUniqueID = false;
    hasExtensions = false;
    if (!data || len < 0) return false;
    if (!cDerAny::decode(data, len, tag, static_cast<uint32_t>(cls))) return false;
    const char* start = nullptr;
    int childLen = 0;
    if (!nextChild(&start, &childLen) || !version.decode(start, childLen, 0, kContextConstructed)) return false;
    if (!nextChild(&start, &childLen) || !serialNumber.decode(start, childLen, 2, 0)) return false;
    if (!nextChild(&start, &childLen) || !signature.decode(start, childLen, kSequence, kConstructed)) return false;
    if (!nextChild(&start, &childLen) || !issuer.decode(start, childLen, kSequence, kConstructed)) return false;
    if (!nextChild(&start, &childLen) || !validity.decode(start, childLen, kSequence, kConstructed)) return false;
    if (!nextChild(&start, &childLen) || !subject.decode(start, childLen, kSequence, kConstructed)) return false;
    if (!nextChild(&start, &childLen) || !subjectPublicKeyInfo.decode(start, childLen, kSequence, kConstructed))
        return false;
    if (!decodeOptionalElements()) return false;
    return readPos == valueLen;
}

bool cDerTbsCertificate::nextOptionalIs(unsigned char identifier) const {
    return readPos < valueLen && static_cast<unsigned char>(valueData[readPos]) == identifier;
}

// The optional [1], [2] and [3] elements, each only in this order.
bool cDerTbsCertificate::decodeOptionalElements() {
    const char* start = nullptr;
    int childLen = 0;
    if (nextOptionalIs(0xA1)) {
        if (!nextChild(&start, &childLen) || !issuerUniqueID.decode(start, childLen, 1, kContextConstructed))
            return false;
        hasIssuerUniqueID = true;
    }
    if (nextOptionalIs(0xA2)) {
        if (!nextChild(&start, &childLen) || !subjectUniqueID.decode(start, childLen, 2, kContextConstructed))
            return false;
        hasSubjectUniqueID = true;
    }
    if (nextOptionalIs(0xA3)) {
        cDerAny wrapper;
        if (!nextChild(&start, &childLen) || !wrapper.decode(start, childLen, 3, kContextConstructed)) return false;
        // A [3] that does not hold a well-formed SEQUENCE only leaves the extensions unread.
        hasExtensions = extensions.decode(wrapper.valueData, wrapper.valueLen, kSequence, kConstructed);
    }
    return true;
}

bool cDerTbsCertificate::encode(cDerBlob* out, int tag, int cls) {
    if (!out) return false;
    content.clear();
    if (!version.encodeTo(&content, 0, kContextConstructed)) return false;
    if (!serialNumber.encodeTo(&content, 2, 0)) return false;
    if (!signature.encode(&content, kSequence, kConstructed)) return false;
    if (!issuer.encodeTo(&content, kSequence, kConstructed)) return false;
    if (!validity.encode(&content, kSequence, kConstructed)) return false;
    if (!subject.encodeTo(&content, kSequence, kConstructed)) return false;
    if (!subjectPublicKeyInfo.encodeTo(&content, kSequence, kConstructed)) return false;
    if (hasIssuerUniqueID && !issuerUniqueID.encodeTo(&content, 1, kContextConstructed)) return false;
    if (hasSubjectUniqueID && !subjectUniqueID.encodeTo(&content, 2, kContextConstructed)) return false;
    if (hasExtensions) {
        cDerAny wrapper;
        if (!extensions.encodeTo(&wrapper.content, kSequence, kConstructed)) return false;
        if (!wrapper.encodeTo(&content, 3, kContextConstructed)) return false;
    }
    return encodeTo(out, tag, static_cast<uint32_t>(cls));
}
