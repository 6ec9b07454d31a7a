#include "util/cDerValidity.h"

namespace {
const int kUtcTime = 23;
}

bool cDerValidity::decode(const char* data, int len, int tag, int cls) {
    if (!data || len < 0) return false;
    if (!cDerAny::decode(data, len, tag, static_cast<uint32_t>(cls))) return false;
    const char* start = nullptr;
    int childLen = 0;
    if (!nextChild(&start, &childLen) || !notBefore.decode(start, childLen, kUtcTime, 0)) return false;
    if (!nextChild(&start, &childLen) || !notAfter.decode(start, childLen, kUtcTime, 0)) return false;
    return readPos == valueLen;
}

bool cDerValidity::encode(cDerBlob* out, int tag, int cls) {
    if (!out) return false;
    content.clear();
    if (!notBefore.encodeTo(&content, kUtcTime, 0)) return false;
    if (!notAfter.encodeTo(&content, kUtcTime, 0)) return false;
    return encodeTo(out, tag, static_cast<uint32_t>(cls));
}
