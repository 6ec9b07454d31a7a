#include "util/findBytes.h"

#include <cstring>

const char* findBytes(const void* data, int len, const char* pattern, int patLen) {
    if (!data || !pattern || len < 1 || patLen < 1 || patLen > len) return nullptr;
    const char* text = static_cast<const char*>(data);
    const char* last = text + (len - patLen);
    for (const char* at = text; at <= last; at++) {
        at = static_cast<const char*>(memchr(at, pattern[0], static_cast<size_t>(last - at) + 1));
        if (!at) return nullptr;
        if (memcmp(at, pattern, static_cast<size_t>(patLen)) == 0) return at;
    }
    return nullptr;
}
