// cQRPage: one page of a verified document, built from the payload that the page's QR codes carry.
// The payload is a zlib- or gzip-compressed flat run of BER-TLV elements: 5F01 document identifier,
// 5F02..5F05, 5F06 page HTML, 5F40 signature kind (its position ends the digested range), 5F41 digest
// block, and the signature records 7F42..7F45. The signature records point into `payload`.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "util/cBytes.h"
#include "util/cSha256.h"
#include "util/cString.h"
#include "verify/cDerQRInfo.h"

class cQRPage {
public:
    cBytes payload;           // the decompressed payload; the signature records point into it
    cBytes spareParts[4];     // written by setPart and setNoQr only
    cSha256 payloadDigest;    // SHA-256 of the payload before 5F40; empty without 5F40
    int qrState = 0;          // -1: page without QR code; setPart adds 1
    cString message;          // failure text of parsePayload, or the success text of page assembly
    cBytes documentId;        // upper-case hex of 5F01
    int tag5F02 = 0;          // first byte of 5F02
    cBytes tag5F03;           // value of 5F03
    int totalPages = 0;       // byte 0 of 5F04: pages of the signed document
    int tag5F04Byte1 = 0;     // byte 1 of 5F04
    int tag5F04Byte2 = 0;     // byte 2 of 5F04
    cBytes tag5F05;           // value of 5F05
    cBytes spareText;         // written by setNoQr only
    cBytes pageHtml;          // value of 5F06, NUL-terminated by its storage
    uint8_t signKind = 0;     // first byte of 5F40
    cBytes digestInfo;        // value of 5F41: 19-byte prefix, then the payload digest
    cDerQRInfo userSign;      // 7F42
    cDerQRInfo apSign;        // 7F43
    cDerQRInfo apCounterSign; // 7F44
    cDerQRInfo caSign;        // 7F45; its userBytes receive the signer certificate (DER)
    std::map<std::string, std::string> attachments;  // attachment label -> hash hex text
    bool payloadParsed = false;  // the last parsePayload read its payload to the end and the digest matched

    cQRPage();
    ~cQRPage();
    cQRPage(const cQRPage&) = delete;
    cQRPage& operator=(const cQRPage&) = delete;

    // Decompresses and parses one payload; true when it was read to its end, its digest matched and no
    // content element (5F01..5F06) stands after the last 5F40, outside the digested range.
    bool parsePayload(const char* data, int len);
    // Marks a page for which no QR code was found.
    void setNoQr();
    // Keeps a copy of a part in spareParts[index] (index 0..3) and counts it in qrState.
    void setPart(unsigned index, const void* data, int len);

private:
    bool readPayload(const char* data, int len);
    bool takeElement(unsigned key, const cDerAny& element, const char* start, int elementLen);
    bool takeRecord(cDerQRInfo* record, int tagNumber, const char* start, int elementLen,
                    const char* failure);
};
