// cDerAny: one BER-TLV element. Decodes an element in place (pointers into the caller's data, which must
// outlive the element), walks a constructed element's children (nextChild) or a flat run of top-level
// elements (beginScan / scanNext), and encodes itself in DER into a cDerBlob.
//
// Multi-octet tags are represented as 0x1F00 combined with their 7-bit groups: 5F 01 is 0x1F01,
// 5F 81 01 is 0xF8081. scanNext reports the class of such a tag shifted left by 8 so that class OR tag
// reproduces the tag as written (5F 01 gives class 0x4000, tag 0x1F01).
#pragma once

#include <cstdint>

#include "util/cBytes.h"
#include "util/cDerBlob.h"

class cDerAny {
public:
    static const uint32_t kScanEnd = 0x999;  // scanNext's class output at the end of the scanned data
    // Universal tag numbers and class octets of the certificate model's elements.
    static constexpr int kTagBitString = 3;
    static constexpr int kTagOid = 6;
    static constexpr int kTagSequence = 16;
    static constexpr int kTagUtcTime = 23;
    static constexpr uint32_t kClassConstructed = 0x20;         // universal, constructed
    static constexpr uint32_t kClassContextConstructed = 0xA0;  // context-specific, constructed

    cBytes userBytes;               // for the element's user; the codec never touches it
    bool userFlag = false;          // for the element's user; the codec never touches it
    const char* tlvData = nullptr;  // decode: first identifier octet; scan: start of the scanned data
    const char* valueData = nullptr;  // value after length octets and lead byte; null when empty
    int tlvLen = 0;                 // decode: bytes available at tlvData; scan: length of the scanned data
    int valueLen = 0;               // lead byte excluded
    int tagNumber = 0;
    uint8_t tagClass = 0;           // first identifier octet AND 0xE0 (class and constructed bit)
    int readPos = 0;                // next child inside the value, or next element of a scan
    uint8_t leadByte = 0;           // BIT STRING unused-bits count or OCTET STRING leading 0x00
    bool hasLeadByte = false;
    cDerBlob content;               // bytes to encode; when it has no storage the decoded value is encoded

    cDerAny();
    ~cDerAny();

    // expectedTag 0 accepts any tag number; expectedClass AND 0xE0 equal to 0 accepts any class.
    bool decode(const char* data, int len, int expectedTag = 0, uint32_t expectedClass = 0);
    // On false, len is -1 for an error and 0 at the end of the children.
    bool nextChild(const char** start, int* len);
    void beginScan(const char* data, int len);
    // At the end: class kScanEnd and true. False for an element that does not fit the scanned data.
    bool scanNext(uint32_t* cls, uint32_t* tag, const char** start, int* len);

    int encodeHeader(char* buf, int contentLen);
    bool encodeTo(cDerBlob* out, int tag, uint32_t cls);
    bool setContent(const char* src, int len, int tag, bool allowLeadByte);
    bool setBoolean(int value);
    bool setInteger(int64_t value);
    bool setIntegerBytes(const char* src, int len);
    uint32_t valueAsUInt() const;

protected:
    // Decodes the next child of this element into child (a cDerAny or one of the certificate model's
    // elements) with the expected tag and class; false when there is no next child or it does not decode.
    template <typename Element>
    bool decodeNextChild(Element* child, int tag, uint32_t cls) {
        const char* start = nullptr;
        int childLen = 0;
        return nextChild(&start, &childLen) && child->decode(start, childLen, tag, cls);
    }
};
