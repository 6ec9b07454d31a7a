#include "util/cDerAny.h"

#include <climits>

namespace {

typedef const unsigned char* bytePtr;

// Identifier octets at p, at most avail of them readable. Returns the number of octets, 0 when they run
// past avail.
int readIdentifier(bytePtr p, int avail, int* tagNumber) {
    if (avail < 1) return 0;
    uint32_t tag = p[0] & 0x1F;
    int pos = 1;
    if (tag == 0x1F) {
        if (pos >= avail) return 0;
        unsigned char g = p[pos++];
        tag = 0x1F00 | (g & 0x7F);
        while (g & 0x80) {
            if (pos >= avail) return 0;
            g = p[pos++];
            tag = (tag << 7) | (g & 0x7F);
        }
    }
    *tagNumber = static_cast<int>(tag);
    return pos;
}

// Appends one octet of a long-form length, false when the length no longer fits a non-negative int
// (a value of more than four octets would otherwise lose its high octets).
bool accumulateLength(uint32_t* value, unsigned char octet) {
    if (*value > 0x7FFFFF) return false;
    *value = (*value << 8) | octet;
    return true;
}

// Length octets at p, at most avail readable. Returns the number of octets, 0 when they run past avail
// or the length is not a non-negative int.
int readLength(bytePtr p, int avail, int* valueLen) {
    if (avail < 1) return 0;
    if (p[0] < 0x80) {
        *valueLen = p[0];
        return 1;
    }
    int count = p[0] & 0x7F;
    if (count >= avail) return 0;
    uint32_t value = 0;
    for (int k = 1; k <= count; k++)
        if (!accumulateLength(&value, p[k])) return 0;
    *valueLen = static_cast<int>(value);
    return 1 + count;
}

// Identifier octets for a tag number: one octet up to 30; a decoded multi-octet representation
// (0x1F00 combined with 7-bit groups) is written back as it was read; other numbers in base 128.
int writeIdentifier(unsigned char* out, uint8_t tagClass, int tagNumber) {
    if (tagNumber >= 0 && tagNumber <= 30) {
        out[0] = static_cast<unsigned char>(tagClass | tagNumber);
        return 1;
    }
    uint32_t tag = static_cast<uint32_t>(tagNumber);
    int groups = 0;
    for (int k = 1; k <= 3 && !groups; k++)
        if ((tag >> (7 * k + 1)) == 0x1F) groups = k;
    if (!groups) {
        groups = 1;
        while (groups < 5 && (tag >> (7 * groups)) != 0) groups++;
    }
    out[0] = static_cast<unsigned char>(tagClass | 0x1F);
    for (int k = 0; k < groups; k++) {
        unsigned char g = static_cast<unsigned char>((tag >> (7 * (groups - 1 - k))) & 0x7F);
        out[1 + k] = static_cast<unsigned char>(k + 1 < groups ? g | 0x80 : g);
    }
    return 1 + groups;
}

}  // namespace

cDerAny::cDerAny() {}

cDerAny::~cDerAny() {}

bool cDerAny::decode(const char* data, int len, int expectedTag, uint32_t expectedClass) {
    if (!data || len < 0) return false;
    tlvData = data;
    tlvLen = len;
    valueData = nullptr;
    valueLen = 0;
    readPos = 0;
    leadByte = 0;
    hasLeadByte = false;
    if (len < 1) return false;
    bytePtr p = reinterpret_cast<bytePtr>(data);
    unsigned char b0 = p[0];
    tagClass = b0 & 0xE0;
    tagNumber = b0 & 0x1F;
    if ((expectedClass & 0xE0) != 0 && (expectedClass & 0xE0) != tagClass) return false;
    int idLen = readIdentifier(p, len, &tagNumber);
    if (!idLen) return false;
    if (expectedTag != 0 && expectedTag != tagNumber) return false;
    int length = 0;
    int lenLen = readLength(p + idLen, len - idLen, &length);
    if (!lenLen) return false;
    int header = idLen + lenLen;
    if (static_cast<int64_t>(header) + length > len) return false;
    if (length == 0) return true;
    valueData = data + header;
    valueLen = length;
    bool bitString = b0 == 0x03;
    bool zeroLedOctetString = b0 == 0x04 && p[header] == 0x00;
    if (bitString || zeroLedOctetString) {
        leadByte = p[header];
        hasLeadByte = true;
        valueData++;
        valueLen--;
    }
    return true;
}

bool cDerAny::nextChild(const char** start, int* len) {
    if (!start || !len) return false;
    *len = -1;
    if (tagClass == 0) return false;
    if (readPos >= valueLen || !valueData) {
        *len = 0;
        return false;
    }
    bytePtr value = reinterpret_cast<bytePtr>(valueData);
    int end = valueLen;
    int pos = readPos;
    int tag = 0;
    int idLen = readIdentifier(value + pos, end - pos, &tag);
    if (!idLen) return false;
    pos += idLen;
    if (pos >= end) return false;
    int length = 0;
    unsigned char first = value[pos++];
    if (first < 0x80) {
        length = first;
    } else {
        uint32_t acc = 0;
        for (int k = 0; k < (first & 0x7F) && pos < end; k++)
            if (!accumulateLength(&acc, value[pos++])) return false;
        // A long-form header must end before the parent's value does, so a long-form empty child at the
        // very end of its parent is refused.
        if (pos >= end) return false;
        length = static_cast<int>(acc);
    }
    int whole = pos - readPos;
    if (static_cast<int64_t>(readPos) + whole + length > end) return false;
    *start = valueData + readPos;
    *len = whole + length;
    readPos += *len;
    return true;
}

void cDerAny::beginScan(const char* data, int len) {
    tlvData = nullptr;
    valueData = nullptr;
    tlvLen = 0;
    valueLen = 0;
    tagNumber = 0;
    tagClass = 0;
    readPos = 0;
    leadByte = 0;
    hasLeadByte = false;
    content.clear();
    if (data && len > 0) {
        tlvData = data;
        tlvLen = len;
    }
}

bool cDerAny::scanNext(uint32_t* cls, uint32_t* tag, const char** start, int* len) {
    if (cls) *cls = 0;
    if (tag) *tag = 0;
    if (start) *start = nullptr;
    if (len) *len = 0;
    if (!cls || !tag || !start || !len) return false;
    if (readPos >= tlvLen || !tlvData) {
        *cls = kScanEnd;
        return true;
    }
    bytePtr p = reinterpret_cast<bytePtr>(tlvData + readPos);
    int avail = tlvLen - readPos;
    tagClass = p[0] & 0xE0;
    int idLen = readIdentifier(p, avail, &tagNumber);
    if (!idLen) return false;
    int length = 0;
    int lenLen = readLength(p + idLen, avail - idLen, &length);
    if (!lenLen) return false;
    int whole = idLen + lenLen;
    if (static_cast<int64_t>(whole) + length > avail) return false;
    *cls = idLen > 1 ? static_cast<uint32_t>(tagClass) << 8 : tagClass;
    *tag = static_cast<uint32_t>(tagNumber);
    *start = tlvData + readPos;
    *len = whole + length;
    readPos += *len;
    return true;
}

int cDerAny::encodeHeader(char* buf, int contentLen) {
    if (!buf) return 0;
    if (contentLen < 0) contentLen = 0;
    unsigned char* out = reinterpret_cast<unsigned char*>(buf);
    int pos = writeIdentifier(out, tagClass, tagNumber);
    if (pos == 1 && out[0] == 0x03) hasLeadByte = true;  // a BIT STRING always has its unused-bits octet
    if (contentLen == 0 && tagNumber == 5) {
        out[pos++] = 0;
        return pos;
    }
    uint32_t length = static_cast<uint32_t>(contentLen) + (hasLeadByte ? 1 : 0);
    if (length <= 127) {
        out[pos++] = static_cast<unsigned char>(length);
    } else {
        int octets = 1;
        while (octets < 4 && (length >> (8 * octets)) != 0) octets++;
        out[pos++] = static_cast<unsigned char>(0x80 | octets);
        for (int k = octets - 1; k >= 0; k--) out[pos++] = static_cast<unsigned char>(length >> (8 * k));
    }
    if (hasLeadByte) out[pos++] = leadByte;
    return pos;
}

bool cDerAny::encodeTo(cDerBlob* out, int tag, uint32_t cls) {
    if (!out) return false;
    tagNumber = tag;
    tagClass = static_cast<uint8_t>(cls);
    const char* src = content.blobBuf ? content.blobBuf : valueData;
    int srcLen = content.blobBuf ? content.blobLen : (valueData ? valueLen : 0);
    char header[16] = {};
    int headerLen = encodeHeader(header, srcLen);
    bool ok = out->append(header, headerLen);
    // An empty content or value (a decoded 03 01 00 or 04 01 00 keeps only its lead byte) has nothing
    // more to append; an append of zero bytes would fail and with it the re-encoding of such an element.
    if (ok && src && srcLen > 0) ok = out->append(src, srcLen);
    return ok;
}

bool cDerAny::setContent(const char* src, int len, int tag, bool allowLeadByte) {
    content.clear();
    tagNumber = tag;
    leadByte = 0;
    hasLeadByte = false;
    if (allowLeadByte) {
        if (tag == 3) hasLeadByte = true;
        if (tag == 2 && src && len > 0 && (static_cast<unsigned char>(src[0]) & 0x80)) hasLeadByte = true;
    }
    if (src && len > 0) return content.set(src, len);
    return true;
}

bool cDerAny::setBoolean(int value) {
    tagClass = 0;
    tagNumber = 1;
    leadByte = 0;
    hasLeadByte = false;
    char octet = (value & 1) ? char(0xFF) : char(0x00);
    return content.set(&octet, 1);
}

bool cDerAny::setInteger(int64_t value) {
    uint64_t bits = static_cast<uint64_t>(value);
    char octets[8];
    for (int k = 0; k < 8; k++) octets[k] = static_cast<char>(bits >> (8 * (7 - k)));
    return setIntegerBytes(octets, 8);
}

bool cDerAny::setIntegerBytes(const char* src, int len) {
    if (!src || len < 1) return false;
    int skip = 0;
    while (skip < len - 1 && src[skip] == 0) skip++;
    // setContent flags the 0x00 sign octet when the first remaining octet has its top bit set.
    return setContent(src + skip, len - skip, 2, true);
}

uint32_t cDerAny::valueAsUInt() const {
    const char* src = content.blobBuf ? content.blobBuf : valueData;
    int n = content.blobBuf ? content.blobLen : valueLen;
    if (!src || n < 1 || n > 4) return 0;
    uint32_t value = 0;
    for (int k = 0; k < n; k++) value = (value << 8) | static_cast<unsigned char>(src[k]);
    return value;
}
