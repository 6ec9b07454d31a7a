/*
 * Manages one heap buffer that holds bytesLen bytes followed by kTrailingZeros zero bytes,
 * obtained through newZeroed. allocate clears before it checks its length, so the methods built on
 * it leave the object empty when they fail. append and setHex fill new storage before they release
 * the old, and shrink and zeroFill rewrite the trailing zeros in place.
 */
#include "util/cBytes.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "util/zeroedStorage.h"

namespace {
const int kTrailingZeros = 4;

char* newZeroed(int len) { return newZeroedStorage(len, kTrailingZeros); }
}  // namespace

cBytes::cBytes() {}

cBytes::cBytes(int len) { allocate(len); }

cBytes::cBytes(const void* src, int len) {
    if (allocate(len) && src) memcpy(bytesBuf, src, static_cast<size_t>(len));
}

// Delegates to operator=, which finds this object's members at their empty defaults and so only
// allocates and copies.
cBytes::cBytes(const cBytes& other) { *this = other; }

cBytes::cBytes(cBytes&& other) noexcept : bytesBuf(other.bytesBuf), bytesLen(other.bytesLen) {
    other.bytesBuf = nullptr;
    other.bytesLen = 0;
}

cBytes::~cBytes() { clear(); }

// Clears before it checks len, so allocate(0) or a negative len empties the object and returns
// false.
bool cBytes::allocate(int len) {
    clear();
    if (len <= 0) return false;
    bytesBuf = newZeroed(len);
    bytesLen = len;
    return true;
}

void cBytes::clear() {
    delete[] bytesBuf;
    bytesBuf = nullptr;
    bytesLen = 0;
}

void cBytes::zeroFill() {
    if (bytesBuf) memset(bytesBuf, 0, static_cast<size_t>(bytesLen) + kTrailingZeros);
}

bool cBytes::shrink(int len) {
    if (len < 0 || len > bytesLen) return false;
    if (len == 0) {
        clear();
        return true;
    }
    // Zeroes from len through the old end and the trailing bytes: bytesLen 10 cut to len 6 clears
    // 8 bytes from offset 6.
    memset(bytesBuf + len, 0, static_cast<size_t>(bytesLen - len) + kTrailingZeros);
    bytesLen = len;
    return true;
}

bool cBytes::loadFile(const char* path) {
    clear();
    if (!path || !*path) return false;
    FILE* file = fopen(path, "rb");
    if (!file) return false;
    long size = -1;
    if (fseek(file, 0, SEEK_END) == 0) size = ftell(file);
    // A file of 2 GiB or more cannot be held in a signed 32-bit length.
    if (size < 0 || size > INT_MAX - kTrailingZeros || fseek(file, 0, SEEK_SET) != 0) {
        fclose(file);
        return false;
    }
    allocate(static_cast<int>(size));
    // An empty file gives size 0, so allocate fails and the load returns true with empty content.
    size_t got = bytesLen > 0 ? fread(bytesBuf, 1, static_cast<size_t>(bytesLen), file) : 0;
    fclose(file);
    return got == static_cast<size_t>(bytesLen);
}

bool cBytes::saveFile(const char* path) const {
    if (!bytesBuf || bytesLen < 1 || !path || !*path) return false;
    FILE* file = fopen(path, "w+b");
    if (!file) return false;
    size_t wrote = fwrite(bytesBuf, 1, static_cast<size_t>(bytesLen), file);
    // fclose is checked too, because buffered data may fail to reach the file only when it is
    // closed.
    bool closed = fclose(file) == 0;
    return closed && wrote == static_cast<size_t>(bytesLen);
}

bool cBytes::append(const void* src, int len) {
    // Rejects any sum whose storage, with the trailing zeros, would overflow int.
    if (!src || len < 1 || len > INT_MAX - kTrailingZeros - bytesLen) return false;
    int newLen = bytesLen + len;
    char* buf = newZeroed(newLen);
    if (bytesBuf) memcpy(buf, bytesBuf, static_cast<size_t>(bytesLen));
    memcpy(buf + bytesLen, src, static_cast<size_t>(len));  // src may lie in the old storage
    delete[] bytesBuf;
    bytesBuf = buf;
    bytesLen = newLen;
    return true;
}

bool cBytes::assignReversed(const void* src, int len) {
    // Allocates before it checks src, so a null src with a positive len leaves len zero bytes and
    // returns false; "abc" becomes "cba".
    allocate(len);
    if (!src || len <= 0) return false;
    const char* in = static_cast<const char*>(src);
    for (int i = 0; i < len; i++) bytesBuf[i] = in[len - 1 - i];
    return true;
}

bool cBytes::equals(const cBytes& other) const {
    // An empty other never compares equal, even to an empty this.
    if (!other.bytesBuf || other.bytesLen != bytesLen) return false;
    return memcmp(bytesBuf, other.bytesBuf, static_cast<size_t>(bytesLen)) == 0;
}

cBytes& cBytes::operator=(const cBytes& other) {
    // allocate frees this buffer first, which would destroy the source of a self-copy.
    if (this == &other) return *this;
    allocate(other.bytesLen);
    if (other.bytesBuf && bytesBuf) memcpy(bytesBuf, other.bytesBuf, static_cast<size_t>(bytesLen));
    return *this;
}

cBytes& cBytes::operator=(cBytes&& other) noexcept {
    if (this == &other) return *this;
    clear();
    bytesBuf = other.bytesBuf;
    bytesLen = other.bytesLen;
    other.bytesBuf = nullptr;
    other.bytesLen = 0;
    return *this;
}

bool cBytes::setHex(const void* bytes, int n) {
    // 2n plus the trailing zeros must fit in an int; bad input empties the object.
    if (!bytes || n < 1 || n > (INT_MAX - kTrailingZeros) / 2) {
        clear();
        return false;
    }
    static const char kDigits[] = "0123456789ABCDEF";
    // The text is written into new storage before the old content is released, so the input may lie in
    // this buffer's own content.
    char* text = newZeroed(2 * n);
    const unsigned char* in = static_cast<const unsigned char*>(bytes);
    // Each byte becomes two uppercase digits, high nibble first: 0x0A 0xF3 gives "0AF3" with
    // bytesLen 4.
    for (int i = 0; i < n; i++) {
        text[2 * i] = kDigits[in[i] >> 4];
        text[2 * i + 1] = kDigits[in[i] & 0x0F];
    }
    clear();
    bytesBuf = text;
    bytesLen = 2 * n;
    return true;
}
