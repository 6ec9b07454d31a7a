#include "verify/cQRPage.h"

#include <climits>
#include <cstring>
#include <memory>

#include "util/inflateWhole.h"

namespace {
const int kInflateFactor = 30;  // the work buffer holds 30 times the compressed length


// Byte i of an element's value, 0 when the value is shorter.
int valueByte(const cDerAny& element, int i) {
    if (!element.valueData || i >= element.valueLen) return 0;
    return static_cast<unsigned char>(element.valueData[i]);
}

// The page content elements that the payload digest must cover.
bool isSignedContent(unsigned key) { return key >= 0x5F01 && key <= 0x5F06; }

void copyValue(const cDerAny& element, cBytes* field) {
    field->clear();
    if (element.valueData && element.valueLen > 0) field->append(element.valueData, element.valueLen);
}
}  // namespace

cQRPage::cQRPage() {}

cQRPage::~cQRPage() {}

void cQRPage::setNoQr() {
    const char one[] = "1";
    cBytes* texts[] = {&payload,    &spareParts[0], &spareParts[1], &spareParts[2], &spareParts[3],
                       &documentId, &tag5F03,       &tag5F05,       &spareText,     &pageHtml,
                       &digestInfo};
    for (cBytes* text : texts) {
        text->clear();
        text->append(one, 1);
    }
    tag5F02 = 0;
    totalPages = 0;
    tag5F04Byte1 = 0;
    tag5F04Byte2 = 0;
    signKind = 0x31;
    qrState = -1;
}

void cQRPage::setPart(unsigned index, const void* data, int len) {
    if (!data || len <= 0) return;
    if (index <= 3) {
        spareParts[index].clear();
        spareParts[index].append(data, len);
    }
    qrState++;
}

bool cQRPage::parsePayload(const char* data, int len) {
    payloadParsed = readPayload(data, len);
    return payloadParsed;
}

bool cQRPage::readPayload(const char* data, int len) {
    if (!data || len <= 0) return false;
    if (len > INT_MAX / kInflateFactor) {
        message.assign("分頁內容解壓縮失敗!");
        return false;
    }
    // Only the inflated bytes are read from the work buffer, so it is not cleared first.
    const int capacity = len * kInflateFactor;
    std::unique_ptr<char[]> work(new char[static_cast<size_t>(capacity)]);
    int got = inflateWhole(data, static_cast<uint32_t>(len), work.get(), static_cast<uint32_t>(capacity));
    if (got < 1) {
        message.assign("分頁內容解壓縮失敗!");
        return false;
    }
    payload.clear();
    payload.append(work.get(), got);
    work.reset();

    // The digest covers only the bytes before the last 5F40. Content elements (5F01..5F06) behind it
    // would replace signed fields with unsigned ones, so a payload that holds any fails like a
    // mismatching digest.
    bool seenDigestEnd = false;
    bool contentAfterDigestEnd = false;
    cDerAny scan;
    scan.beginScan(payload.bytesBuf, payload.bytesLen);
    for (;;) {
        unsigned tagClass = 0;
        unsigned tagNumber = 0;
        const char* start = nullptr;
        int elementLen = 0;
        if (!scan.scanNext(&tagClass, &tagNumber, &start, &elementLen)) {
            message.assign("本頁-QR文件承載資料解析失敗");
            return false;
        }
        if (tagClass == cDerAny::kScanEnd) break;
        cDerAny element;
        if (!element.decode(start, elementLen, static_cast<int>(tagNumber), 0)) return false;
        unsigned key = tagClass | tagNumber;
        if (!takeElement(key, element, start, elementLen)) return false;
        if (key == 0x5F40) {
            seenDigestEnd = true;
            contentAfterDigestEnd = false;  // a later 5F40 extends the digest over what came before it
        } else if (seenDigestEnd && isSignedContent(key)) {
            contentAfterDigestEnd = true;
        }
    }

    // The digest block ends with the SHA-256 of the payload before 5F40.
    int d = payloadDigest.bytesLen;
    if (d == 0) return true;
    if (contentAfterDigestEnd || digestInfo.bytesLen < d ||
        memcmp(digestInfo.bytesBuf + digestInfo.bytesLen - d, payloadDigest.bytesBuf, static_cast<size_t>(d)) != 0) {
        message.assign("分頁內容摘要值驗證失敗!");
        return false;
    }
    return true;
}

bool cQRPage::takeElement(unsigned key, const cDerAny& element, const char* start, int elementLen) {
    switch (key) {
    case 0x5F01:
        // A 17-byte identifier with a leading 0x00 is taken without that byte.
        documentId.clear();
        if (element.valueLen == 17 && valueByte(element, 0) == 0) {
            documentId.setHex(element.valueData + 1, 16);
        } else if (element.valueData && element.valueLen > 0) {
            documentId.setHex(element.valueData, element.valueLen);
        }
        return true;
    case 0x5F02:
        tag5F02 = valueByte(element, 0);
        return true;
    case 0x5F03:
        copyValue(element, &tag5F03);
        return true;
    case 0x5F04:
        totalPages = valueByte(element, 0);
        tag5F04Byte1 = valueByte(element, 1);
        tag5F04Byte2 = valueByte(element, 2);
        return true;
    case 0x5F05:
        copyValue(element, &tag5F05);
        return true;
    case 0x5F06:
        copyValue(element, &pageHtml);
        return true;
    case 0x5F40:
        payloadDigest.hash(payload.bytesBuf, static_cast<int>(start - payload.bytesBuf));
        signKind = static_cast<uint8_t>(valueByte(element, 0));
        return true;
    case 0x5F41:
        copyValue(element, &digestInfo);
        return true;
    case 0x7F42:
        return takeRecord(&userSign, 0x1F42, start, elementLen, "本頁-使用者簽章資訊解析失敗!");
    case 0x7F43:
        return takeRecord(&apSign, 0x1F43, start, elementLen, "本頁-企業AP簽章資訊解析失敗!");
    case 0x7F44:
        return takeRecord(&apCounterSign, 0x1F44, start, elementLen, "本頁-企業AP加簽簽章資訊解析失敗!");
    case 0x7F45:
        return takeRecord(&caSign, 0x1F45, start, elementLen, "本頁-NORU認證簽章資訊解析失敗!");
    default:
        return true;
    }
}

bool cQRPage::takeRecord(cDerQRInfo* record, int tagNumber, const char* start, int elementLen,
                         const char* failure) {
    if (record->decode(start, elementLen, tagNumber, 0)) return true;
    message.assign(failure);
    return false;
}
