/*
 * Grows one heap block as libcurl hands over chunks, always keeping a NUL after the held bytes;
 * allocation failure ends the process instead of returning an error.
 */
#include "certservice/cResponseBuffer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void outOfMemory() {
    fputs("malloc() failed\n", stderr);
    exit(1);
}

}  // namespace

void cResponseBuffer::clear() {
    free(data);
    data = nullptr;
    length = 0;
}

void initResponseBuffer(cResponseBuffer* buf) {
    // Frees any earlier block first, so initialising again does not leak.
    buf->clear();
    buf->data = static_cast<char*>(malloc(1));
    if (!buf->data) outOfMemory();
    buf->data[0] = '\0';
}

size_t writeResponseCallback(const void* chunk, size_t size, size_t nmemb, cResponseBuffer* buf) {
    // Rejects sizes whose product plus the NUL would wrap size_t.
    if (size != 0 && nmemb > (SIZE_MAX - 1) / size) outOfMemory();
    size_t n = size * nmemb;
    if (n > SIZE_MAX - 1 - buf->length) outOfMemory();
    char* grown = static_cast<char*>(realloc(buf->data, buf->length + n + 1));
    if (!grown) outOfMemory();
    buf->data = grown;
    if (n > 0) memcpy(buf->data + buf->length, chunk, n);
    buf->length += n;
    buf->data[buf->length] = '\0';
    return n;
}
