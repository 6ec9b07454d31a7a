#include "util/findBytes.h"

#include <cstring>

namespace {
// Patterns up to this length are found by jumping to each candidate first byte with memchr and comparing
// there: the fastest way through ordinary data, at most this many byte comparisons per data byte.
const int kShortPattern = 32;
}  // namespace

// A longer pattern goes to glibc's memmem, whose Two-Way search takes time linear in the data whatever the
// pattern: comparing a long pattern of repeated bytes at every candidate would be quadratic.
const char* findBytes(const void* data, int len, const char* pattern, int patLen) {
    if (!data || !pattern || len < 1 || patLen < 1 || patLen > len) return nullptr;
    if (patLen > kShortPattern) {
        return static_cast<const char*>(memmem(data, static_cast<size_t>(len), pattern, static_cast<size_t>(patLen)));
    }
    const char* text = static_cast<const char*>(data);
    const char* last = text + (len - patLen);
    for (const char* at = text; at <= last; at++) {
        at = static_cast<const char*>(memchr(at, pattern[0], static_cast<size_t>(last - at) + 1));
        if (!at) return nullptr;
        if (memcmp(at, pattern, static_cast<size_t>(patLen)) == 0) return at;
    }
    return nullptr;
}
