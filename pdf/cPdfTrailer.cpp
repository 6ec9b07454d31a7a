/*
 * Fills the trailer record by finding fixed key texts with the pdfText scanning helpers and
 * copying the bytes after them. Each field is assigned only when its key is found, so an absent
 * key leaves the field as it was.
 */
#include "pdf/cPdfTrailer.h"

#include "pdf/pdfText.h"
#include "util/findBytes.h"

using pdfText::digitRunEnd;
using pdfText::isHexDigit;
using pdfText::skipToDigit;
using pdfText::valueOffset;

namespace {
// "N G obj" from the object number after the key: its digits, the two bytes after them, then " obj".
bool readObjectKey(const char* text, int length, const char* key, std::string* out) {
    int pos = valueOffset(text, length, key);
    if (pos < 0) return false;
    pos = skipToDigit(text, length, pos);
    if (pos >= length) return false;
    // The two bytes after the object number are taken as the separator and generation, so
    // "/Encrypt 7 0 R" gives "7 0" and then "7 0 obj"; a generation of more than one digit is cut.
    int end = digitRunEnd(text, length, pos) + 2;
    if (end > length) end = length;
    out->assign(text + pos, static_cast<size_t>(end - pos));
    out->append(" obj");
    return true;
}
}  // namespace

const char* cPdfTrailer::findBytes(const void* data, int length, const char* pattern, int patternLength) {
    return ::findBytes(data, length, pattern, patternLength);
}

void cPdfTrailer::parse(const char* text, int length) {
    if (!text || length < 1) return;
    int pos = valueOffset(text, length, "/Root ");
    if (pos >= 0 && pos < length) {
        // With "/Root 12 0 R", pos is at '1', the digit run from pos + 1 ends after "12", and + 2
        // yields "12 0".
        int end = digitRunEnd(text, length, pos + 1) + 2;
        if (end > length) end = length;
        rootRef.assign(text + pos, static_cast<size_t>(end - pos));
    }
    pos = valueOffset(text, length, "/ID ");
    if (pos >= 0) {
        while (pos < length && !isHexDigit(text[pos])) pos++;
        if (pos < length) {
            int end = pos;
            while (end < length && isHexDigit(text[end])) end++;
            idFirstHex.assign(text + pos, static_cast<size_t>(end - pos));
            // The second string is taken to start two bytes after the first string's last digit,
            // the "><" between them; at most 32 bytes are copied, stopping early at a zero byte or
            // the end of the text.
            int second = end + 2;
            int stop = second;
            while (stop < length && stop < second + 32 && text[stop] != 0) stop++;
            if (second < length) idSecondHex.assign(text + second, static_cast<size_t>(stop - second));
        }
    }
    if (readObjectKey(text, length, "/Encrypt ", &encryptObjKey)) {
        // Set only when the key is found, so it keeps its earlier value otherwise.
        encryptObjKeyLen = static_cast<int>(encryptObjKey.size());
    }
    readObjectKey(text, length, "/Info ", &infoObjKey);
    pos = valueOffset(text, length, "/Size ");
    if (pos >= 0) {
        pos = skipToDigit(text, length, pos);
        if (pos < length) sizeText.assign(text + pos, static_cast<size_t>(digitRunEnd(text, length, pos) - pos));
    }
}
