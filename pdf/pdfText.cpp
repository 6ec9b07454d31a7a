/*
 * Implements the helpers as byte loops over (text, length) ranges, so the scanned text needs no
 * terminating zero, though valueOffset's key does. Offsets come back as positions in the same
 * text, so valueOffset, skipToDigit and digitRunEnd can be chained. Escape decoding never writes
 * ahead of where it reads.
 */
#include "pdf/pdfText.h"

#include <mbedtls/md5.h>

#include <climits>
#include <cstring>

#include "util/findBytes.h"
#include "util/hexText.h"

namespace pdfText {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Any non-negative value from hexDigitValue counts as a hex digit.
bool isHexDigit(char c) { return hexDigitValue(c) >= 0; }

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int valueOffset(const char* text, int length, const char* key, int from) {
    int keyLen = static_cast<int>(strlen(key));
    // The search runs over [from, length), so from must lie within the text.
    const char* at = findBytes(text + from, length - from, key, keyLen);
    // For "/Size 42" and key "/Size " the match is at 0, so this returns 6, the offset of '4'.
    return at ? static_cast<int>(at - text) + keyLen : -1;
}

int skipToDigit(const char* text, int length, int pos) {
    while (pos < length && !isDigit(text[pos])) pos++;
    return pos;
}

int digitRunEnd(const char* text, int length, int pos) {
    while (pos < length && isDigit(text[pos])) pos++;
    return pos;
}

int readDigits(const char* text, int length, int* pos) {
    long long value = 0;
    for (; *pos < length && isDigit(text[*pos]); (*pos)++) {
        value = value * 10 + (text[*pos] - '0');
        // Clamping at each digit keeps value at most INT_MAX before the next step, so value * 10 +
        // 9 always fits in long long.
        if (value > INT_MAX) value = INT_MAX;
    }
    return static_cast<int>(value);
}

int simpleEscape(char c) {
    switch (c) {
        case '(': return '(';
        case ')': return ')';
        case '\\': return '\\';
        case 'b': return 0x08;
        case 'f': return 0x0C;
        case 'n': return 0x0A;
        case 'r': return 0x0D;
        case 't': return 0x09;
        default: return -1;
    }
}

namespace {
bool isOctal(char c) { return c >= '0' && c <= '7'; }
}  // namespace

int unescapeInto(const char* data, int len, char* out) {
    if (!data || !out || len < 1) return 0;
    int n = 0;
    int i = 0;
    while (i < len) {
        char c = data[i];
        // A backslash that is the last byte has no escape to start and is copied as it stands.
        if (c != '\\' || i + 1 >= len) {
            out[n++] = c;
            i++;
            continue;
        }
        int simple = simpleEscape(data[i + 1]);
        if (simple >= 0) {
            out[n++] = static_cast<char>(simple);
            i += 2;
        } else if (isOctal(data[i + 1])) {
            int value = 0;
            int j = i + 1;
            while (j < len && j < i + 4 && isOctal(data[j])) value = value * 8 + (data[j++] - '0');
            out[n++] = static_cast<char>(value & 0xFF);
            i = j;
        } else {
            out[n++] = c;  // the backslash stays; the next byte is ordinary input
            i++;
        }
    }
    return n;
}

cBytes* unescape(const char* data, int len) {
    cBytes* out = new cBytes();
    if (!data || len < 1) return out;
    // Escapes only shorten the text, so one buffer of the input's size holds the result.
    out->allocate(len);
    // The buffer keeps its full allocation size, and only its length shrinks to the decoded count.
    out->shrink(unescapeInto(data, len, out->bytesBuf));
    return out;
}

void md5(const void* data, int len, unsigned char digest[16]) {
    mbedtls_md5_context ctx;
    mbedtls_md5_init(&ctx);
    mbedtls_md5_starts_ret(&ctx);
    // Null or empty input still yields the MD5 of zero bytes.
    if (data && len > 0) {
        mbedtls_md5_update_ret(&ctx, static_cast<const unsigned char*>(data), static_cast<size_t>(len));
    }
    mbedtls_md5_finish_ret(&ctx, digest);
    mbedtls_md5_free(&ctx);
}

}  // namespace pdfText
