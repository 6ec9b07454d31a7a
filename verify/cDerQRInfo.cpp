/*
 * Decodes one signature record: the base decode reads the record element, then the loop reads up
 * to five sub-elements in tag order through nextChild, decoding each into its member and setting
 * its flag.
 */
#include "verify/cDerQRInfo.h"

namespace {
// Second tag byte of each sub-element, matched by index to members and flags.
const unsigned char kSubTagByte[5] = {0x51, 0x52, 0x53, 0x54, 0x55};
}

cDerQRInfo::cDerQRInfo() {}

bool cDerQRInfo::decode(const char* data, int len, int tagNumber, int tagClass) {
    if (!data || len < 0) return false;
    if (!cDerAny::decode(data, len, tagNumber, static_cast<unsigned>(tagClass))) return false;
    cDerAny* members[5] = {&signingTime, &signatureValue, &certificate, &issuerName, &serialNumber};
    bool* flags[5] = {&hasSigningTime, &hasSignatureValue, &hasCertificate, &hasIssuerName,
                      &hasSerialNumber};
    // The sub-elements 5F51 .. 5F55 in this fixed order, each optional and at most once.
    for (int k = 0; k < 5; k++) {
        if (readPos >= valueLen || static_cast<unsigned char>(valueData[readPos]) != 0x5F) break;
        // A mismatch skips to the next expected tag without reading, so an out-of-order
        // sub-element stays unread and fails the final check.
        if (readPos + 1 >= valueLen || static_cast<unsigned char>(valueData[readPos + 1]) != kSubTagByte[k]) {
            continue;
        }
        const char* childStart = nullptr;
        int childLen = 0;
        if (!nextChild(&childStart, &childLen)) return false;
        if (!members[k]->decode(childStart, childLen, 0x1F00 | kSubTagByte[k], 0)) return false;
        *flags[k] = true;
        if (readPos >= valueLen) return true;
    }
    // Unread bytes left in the value, such as an unknown or repeated sub-element, make the record
    // fail.
    return readPos == valueLen;
}
