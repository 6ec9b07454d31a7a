/*
 * Decodes a Validity as exactly two UTCTime children of any class, and re-encodes them from their
 * decoded values.
 */
#include "util/cDerValidity.h"

bool cDerValidity::decode(const char* data, int len, int tag, int cls) {
    if (!data || len < 0) return false;
    if (!cDerAny::decode(data, len, tag, static_cast<uint32_t>(cls))) return false;
    if (!decodeNextChild(&notBefore, kTagUtcTime, 0)) return false;
    if (!decodeNextChild(&notAfter, kTagUtcTime, 0)) return false;
    // A third child fails here, while a GeneralizedTime child already fails the tag check.
    return readPos == valueLen;
}

bool cDerValidity::encode(cDerBlob* out, int tag, int cls) {
    if (!out) return false;
    content.clear();
    if (!notBefore.encodeTo(&content, kTagUtcTime, 0)) return false;
    if (!notAfter.encodeTo(&content, kTagUtcTime, 0)) return false;
    return encodeTo(out, tag, static_cast<uint32_t>(cls));
}
