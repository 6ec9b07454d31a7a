#include "pdf/cPdfEncryptDict.h"

#include <cstdint>
#include <cstring>

#include "pdf/pdfText.h"
#include "util/findBytes.h"

using pdfText::isDigit;
using pdfText::isLetter;
using pdfText::isSpace;
using pdfText::skipToDigit;
using pdfText::valueOffset;

namespace {
// "/P": an optional sign and digits, taken modulo 2^32 so that the unsigned spelling of a permission
// word gives the same 32 bits as the signed one.
int readPermissions(const char* text, int length, int pos) {
    bool negative = text[pos] == '-';
    if (text[pos] == '-' || text[pos] == '+') pos++;
    else if (!isDigit(text[pos])) return 0;
    uint32_t value = 0;
    for (; pos < length && isDigit(text[pos]); pos++) value = value * 10u + static_cast<uint32_t>(text[pos] - '0');
    if (negative) value = 0u - value;
    return static_cast<int>(value);
}
}  // namespace

cPdfEncryptDict::cPdfEncryptDict() : userEntry(new cBytes()), ownerEntry(new cBytes()) {}

cPdfEncryptDict::~cPdfEncryptDict() {
    delete userEntry;
    delete ownerEntry;
}

const char* cPdfEncryptDict::findBytes(const void* data, int length, const char* pattern, int patternLength) {
    return ::findBytes(data, length, pattern, patternLength);
}

bool cPdfEncryptDict::equalsText(const cBytes& bytes, const char* text) {
    int len = text ? static_cast<int>(strlen(text)) : 0;
    if (bytes.bytesLen != len) return false;
    return len == 0 || memcmp(bytes.bytesBuf, text, static_cast<size_t>(len)) == 0;
}

cBytes* cPdfEncryptDict::unescapeString(const cBytes& content) {
    return pdfText::unescape(content.bytesBuf, content.bytesLen);
}

void cPdfEncryptDict::readLiteral(const char* text, int length, const char* key, cBytes* entry) {
    int pos = valueOffset(text, length, key);
    if (pos < 0) return;
    const char* open = findBytes(text + pos, length - pos, "(", 1);
    if (!open) return;
    int start = static_cast<int>(open - text) + 1;
    const char* close = findBytes(text + start, length - start, ")/", 2);
    if (!close) {
        entry->clear();
        return;
    }
    cBytes content(text + start, static_cast<int>(close - text) - start);
    cBytes* plain = unescapeString(content);
    *entry = *plain;
    delete plain;
}

// The value of the first "/Length " key whose number is 40 or more: each key's value is the first digit
// run after it. Keys that stand before the digit run already read share that run, so each run is read
// once and the scan is linear in the text however many keys it holds.
void cPdfEncryptDict::readKeyLength(const char* text, int length) {
    int from = 0;
    int runStart = -1;  // start of the digit run last read, whose value was below 40
    for (;;) {
        int pos = valueOffset(text, length, "/Length ", from);
        if (pos < 0) return;
        from = pos;
        if (pos <= runStart) continue;  // the same run as the key before: the same value
        int digits = skipToDigit(text, length, pos);
        if (digits >= length) return;
        runStart = digits;
        keyLength = pdfText::readDigits(text, length, &digits);
        if (keyLength >= 40) return;
    }
}

void cPdfEncryptDict::parse(const cBytes& textBytes) {
    const char* text = textBytes.bytesBuf;
    int length = textBytes.bytesLen;
    if (!text || length < 1) return;
    int pos = valueOffset(text, length, "/EncryptMetadata ");
    if (pos >= 0) {
        while (pos < length && !isLetter(text[pos])) pos++;
        if (pos < length) {
            int end = pos;
            while (end < length && isLetter(text[end])) end++;
            encryptMetadata = !equalsText(cBytes(text + pos, end - pos), "false");
        }
    }
    readLiteral(text, length, "/U ", userEntry);
    readLiteral(text, length, "/O ", ownerEntry);
    pos = valueOffset(text, length, "/V ");
    if (pos >= 0 && (pos = skipToDigit(text, length, pos)) < length) version = text[pos] - '0';
    pos = valueOffset(text, length, "/P ");
    if (pos >= 0) {
        while (pos < length && isSpace(text[pos])) pos++;
        if (pos < length) permissions = readPermissions(text, length, pos);
    }
    pos = valueOffset(text, length, "/R ");
    if (pos >= 0 && (pos = skipToDigit(text, length, pos)) < length) revision = text[pos] - '0';
    readKeyLength(text, length);
    pos = valueOffset(text, length, "/CFM");
    if (pos >= 0) {
        while (pos < length && (isSpace(text[pos]) || text[pos] == '/')) pos++;
        int end = pos;
        while (end < length && (isLetter(text[end]) || isDigit(text[end]))) end++;
        if (pos < length) cryptFilterMethod.assign(text + pos, static_cast<size_t>(end - pos));
    }
}
