/*
 * Owns a zero-filled heap buffer of blobLen bytes plus one spare zero byte. Set and append build
 * new storage, copy into it and only then free the old, so copies never share storage.
 */
#include "util/cDerBlob.h"

#include <climits>
#include <cstring>

#include "util/zeroedStorage.h"

namespace {
// One spare zero byte after the content, not four as in the byte and text containers.
char* newZeroed(int len) { return newZeroedStorage(len, 1); }
}  // namespace

cDerBlob::cDerBlob() {}

cDerBlob::cDerBlob(int len) { allocate(len); }

cDerBlob::cDerBlob(const cDerBlob& other) { *this = other; }

cDerBlob::~cDerBlob() { clear(); }

cDerBlob& cDerBlob::operator=(const cDerBlob& other) {
    if (this == &other) return *this;
    // An empty source is cleared rather than set, which keeps blobBuf null; cDerAny reads a null
    // blobBuf as having no content to encode.
    if (other.blobBuf)
        set(other.blobBuf, other.blobLen);
    else
        clear();
    return *this;
}

void cDerBlob::clear() {
    delete[] blobBuf;
    blobBuf = nullptr;
    blobLen = 0;
}

bool cDerBlob::allocate(int len) {
    // INT_MAX is refused because the spare byte would make the size overflow int.
    if (len < 0 || len == INT_MAX) return false;
    clear();
    blobBuf = newZeroed(len);
    blobLen = len;
    return true;
}

bool cDerBlob::set(const void* src, int len) {
    if (!src || len < 0 || len == INT_MAX) return false;
    char* buf = newZeroed(len);
    memcpy(buf, src, static_cast<size_t>(len));  // src may lie in the old storage
    delete[] blobBuf;
    blobBuf = buf;
    blobLen = len;
    return true;
}

bool cDerBlob::append(const void* src, int len) {
    // Zero-length appends fail. The bound keeps blobLen + len + 1 within int: a blob of 10 bytes
    // accepts at most INT_MAX - 11 more.
    if (!src || len < 1 || len > INT_MAX - 1 - blobLen) return false;
    int newLen = blobLen + len;
    char* buf = newZeroed(newLen);
    if (blobBuf) memcpy(buf, blobBuf, static_cast<size_t>(blobLen));
    memcpy(buf + blobLen, src, static_cast<size_t>(len));
    delete[] blobBuf;
    blobBuf = buf;
    blobLen = newLen;
    return true;
}
