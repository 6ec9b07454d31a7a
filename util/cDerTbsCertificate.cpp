/*
 * Decodes a TBSCertificate as seven required children in a fixed order, followed by the optional
 * [1], [2] and [3], and records which optional parts were present. Encode emits the same order.
 * Decoded elements are written back through encodeTo and the structured ones through their own
 * encode, with the extensions rewrapped in [3].
 */
#include "util/cDerTbsCertificate.h"

cDerTbsCertificate::cDerTbsCertificate() {}

cDerTbsCertificate::~cDerTbsCertificate() {}

bool cDerTbsCertificate::decode(const char* data, int len, int tag, int cls) {
    // The flags are reset first so that a failed or repeated decode leaves no stale presence
    // flags.
    hasIssuerUniqueID = false;
    hasSubjectUniqueID = false;
    hasExtensions = false;
    if (!data || len < 0) return false;
    if (!cDerAny::decode(data, len, tag, static_cast<uint32_t>(cls))) return false;
    // Tag 0 is the wildcard, so this child is checked only for the context-specific constructed
    // class.
    if (!decodeNextChild(&version, 0, kClassContextConstructed)) return false;
    if (!decodeNextChild(&serialNumber, 2, 0)) return false;
    if (!decodeNextChild(&signature, kTagSequence, kClassConstructed)) return false;
    if (!decodeNextChild(&issuer, kTagSequence, kClassConstructed)) return false;
    if (!decodeNextChild(&validity, kTagSequence, kClassConstructed)) return false;
    if (!decodeNextChild(&subject, kTagSequence, kClassConstructed)) return false;
    if (!decodeNextChild(&subjectPublicKeyInfo, kTagSequence, kClassConstructed)) return false;
    if (!decodeOptionalElements()) return false;
    // An unknown or out-of-order trailing element leaves readPos short of valueLen and fails the
    // decode.
    return readPos == valueLen;
}

bool cDerTbsCertificate::nextOptionalIs(unsigned char identifier) const {
    // Peeks at the single identifier octet at readPos without consuming it.
    return readPos < valueLen && static_cast<unsigned char>(valueData[readPos]) == identifier;
}

// The optional [1], [2] and [3] elements, each only in this order.
bool cDerTbsCertificate::decodeOptionalElements() {
    if (nextOptionalIs(0xA1)) {
        if (!decodeNextChild(&issuerUniqueID, 1, kClassContextConstructed)) return false;
        hasIssuerUniqueID = true;
    }
    if (nextOptionalIs(0xA2)) {
        if (!decodeNextChild(&subjectUniqueID, 2, kClassContextConstructed)) return false;
        hasSubjectUniqueID = true;
    }
    if (nextOptionalIs(0xA3)) {
        // The wrapper is local, but extensions keeps pointers into the caller's buffer rather than
        // into the wrapper.
        cDerAny wrapper;
        if (!decodeNextChild(&wrapper, 3, kClassContextConstructed)) return false;
        // A [3] that does not hold a well-formed SEQUENCE only leaves the extensions unread.
        hasExtensions = extensions.decode(wrapper.valueData, wrapper.valueLen, kTagSequence, kClassConstructed);
    }
    return true;
}

bool cDerTbsCertificate::encode(cDerBlob* out, int tag, int cls) {
    if (!out) return false;
    content.clear();
    if (!version.encodeTo(&content, 0, kClassContextConstructed)) return false;
    if (!serialNumber.encodeTo(&content, 2, 0)) return false;
    if (!signature.encode(&content, kTagSequence, kClassConstructed)) return false;
    if (!issuer.encodeTo(&content, kTagSequence, kClassConstructed)) return false;
    if (!validity.encode(&content, kTagSequence, kClassConstructed)) return false;
    if (!subject.encodeTo(&content, kTagSequence, kClassConstructed)) return false;
    if (!subjectPublicKeyInfo.encodeTo(&content, kTagSequence, kClassConstructed)) return false;
    if (hasIssuerUniqueID && !issuerUniqueID.encodeTo(&content, 1, kClassContextConstructed)) return false;
    if (hasSubjectUniqueID && !subjectUniqueID.encodeTo(&content, 2, kClassContextConstructed)) return false;
    if (hasExtensions) {
        cDerAny wrapper;
        // The extensions' encoding goes into the wrapper's content. The wrapper's encodeTo then
        // prefers that content and places it under an A3 header.
        if (!extensions.encodeTo(&wrapper.content, kTagSequence, kClassConstructed)) return false;
        if (!wrapper.encodeTo(&content, 3, kClassContextConstructed)) return false;
    }
    return encodeTo(out, tag, static_cast<uint32_t>(cls));
}
