/*
 * Decodes an AlgorithmIdentifier in place as an OID child followed by at most one parameters child
 * of any tag. It re-encodes both into content before wrapping them.
 */
#include "util/cDerAlgorithmId.h"

bool cDerAlgorithmId::decode(const char* data, int len, int tag, int cls) {
    // Parameters left from an earlier decode would otherwise count as present.
    parameters.tlvData = nullptr;
    parameters.tlvLen = 0;
    parameters.valueData = nullptr;
    parameters.valueLen = 0;
    if (!data || len < 0) return false;
    if (!cDerAny::decode(data, len, tag, static_cast<uint32_t>(cls))) return false;
    if (!decodeNextChild(&algorithm, kTagOid, 0)) return false;
    // Parameters are read only when bytes remain, so an absent element leaves hasParameters false.
    if (readPos < valueLen) {
        if (!decodeNextChild(&parameters, 0, 0)) return false;
    }
    return readPos == valueLen;
}

bool cDerAlgorithmId::encode(cDerBlob* out, int tag, int cls) {
    if (!out) return false;
    content.clear();
    if (!algorithm.encodeTo(&content, kTagOid, 0)) return false;
    if (hasParameters() && !parameters.encodeTo(&content, parameters.tagNumber, parameters.tagClass)) return false;
    return encodeTo(out, tag, static_cast<uint32_t>(cls));
}
