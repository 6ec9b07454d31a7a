#include "util/cString.h"

#include <climits>
#include <cstring>

#include "util/cBytes.h"
#include "util/zeroedStorage.h"

namespace {
const int kTrailingZeros = 4;

char* newZeroed(int len) { return newZeroedStorage(len, kTrailingZeros); }

// Length of text up to its NUL, or limit when the first limit characters hold no NUL: nothing past them
// is read.
int textLength(const char* text, int limit) { return static_cast<int>(strnlen(text, static_cast<size_t>(limit))); }
}  // namespace

cString::cString() {}

cString::cString(const char* text) { append(text); }

cString::~cString() { clear(); }

void cString::clear() {
    delete[] strBuf;
    strBuf = nullptr;
    strLen = 0;
}

void cString::takeCopy(const char* text, int n) {
    char* buf = newZeroed(n);
    if (n > 0) memcpy(buf, text, static_cast<size_t>(n));  // text may lie in the old storage
    delete[] strBuf;
    strBuf = buf;
    strLen = n;
}

bool cString::append(const char* text) { return appendN(text, 0); }

bool cString::appendChar(char c) {
    const char text[2] = {c, 0};
    return append(text);
}

bool cString::appendN(const char* text, int n) {
    if (!text || !*text) return false;
    // With n > 0 only the first n characters are taken, so the text is measured no further; otherwise a
    // length of kMaxLength + 1 stands for any text too long to hold.
    int len = textLength(text, n > 0 && n <= kMaxLength ? n : kMaxLength + 1);
    if (len > kMaxLength - strLen) return false;
    char* buf = newZeroed(strLen + len);
    if (strLen > 0) memcpy(buf, strBuf, static_cast<size_t>(strLen));
    memcpy(buf + strLen, text, static_cast<size_t>(len));
    delete[] strBuf;
    strBuf = buf;
    strLen += len;
    return true;
}

bool cString::assign(const char* text) {
    if (!text || !*text) return false;
    int len = textLength(text, kMaxLength + 1);
    if (len > kMaxLength) return false;
    takeCopy(text, len);
    return true;
}

bool cString::adopt(cBytes* bytes) {
    if (!bytes) return false;
    int len = bytes->bytesBuf ? textLength(bytes->bytesBuf, bytes->bytesLen) : 0;
    if (len > kMaxLength) return false;
    clear();
    if (len == 0) {
        bytes->clear();
        return false;
    }
    // Both storages come from newZeroedStorage; the bytes after the text are zeroed as a string keeps them.
    memset(bytes->bytesBuf + len, 0, static_cast<size_t>(bytes->bytesLen - len));
    strBuf = bytes->bytesBuf;
    strLen = len;
    bytes->bytesBuf = nullptr;
    bytes->bytesLen = 0;
    return true;
}

int cString::find(const char* pattern, int from) const {
    if (!strBuf || strLen == 0 || !pattern || from < 0 || from > strLen) return -1;
    const char* hit = strstr(strBuf + from, pattern);
    return hit ? static_cast<int>(hit - (strBuf + from)) : -1;
}

int cString::copyTo(cString* out, int pos, int n) const {
    if (!out || !strBuf || strLen == 0) return -1;
    if (pos < 0) pos = 0;
    if (pos > strLen) pos = strLen;
    if (n < 0) n = 0;
    if (n > strLen - pos) n = strLen - pos;
    out->takeCopy(strBuf + pos, n);
    return n;
}

int cString::compare(const char* text) const {
    if (!text || !strBuf || strLen == 0) return -1;
    return strcmp(strBuf, text);
}

bool cString::left(cString* out, int n) const { return mid(out, 0, n); }

bool cString::mid(cString* out, int pos, int n) const {
    if (!out) return false;
    if (pos < 0 || pos > strLen) {
        out->clear();
        return false;
    }
    if (n < 0) n = 0;
    if (n > strLen - pos) n = strLen - pos;
    // takeCopy releases out's old text only after copying, so out may be this string itself.
    out->takeCopy(strBuf ? strBuf + pos : "", n);
    return true;
}

bool cString::rest(cString* out, int pos) const { return mid(out, pos, strLen - pos); }
