// cDerQRInfo::decode: one signature record of a page payload and its sub-elements.
//
// Input: one byte selecting the record's tag (7F42 to 7F45) and whether any class is accepted, then the
// record's encoding.
#include <cstddef>
#include <cstdint>

#include "util/cBytes.h"
#include "verify/cDerQRInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 0x7FFFFFFF) return 0;
    const int tagNumber = 0x1F42 + (data[0] & 3);
    const int tagClass = (data[0] & 4) ? 0x60 : 0;
    // The record decodes in place from the page payload, a cBytes.
    cBytes encoding(data + 1, static_cast<int>(size - 1));
    cDerQRInfo record;
    if (record.decode(encoding.bytesBuf, encoding.bytesLen, tagNumber, tagClass)) {
        record.signingTime.valueAsUInt();
    }
    // A record decoded twice keeps its flags: the second decode must cope with what the first left.
    record.decode(encoding.bytesBuf, encoding.bytesLen / 2, tagNumber, tagClass);
    return 0;
}
