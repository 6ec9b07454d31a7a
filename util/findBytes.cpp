#include "util/findBytes.h"

#include <cstring>

// glibc's memmem takes time linear in the data for any pattern (Two-Way for long patterns), where a
// first-byte scan followed by a compare costs the pattern's length at every candidate: quadratic for a
// long pattern of repeated bytes.
const char* findBytes(const void* data, int len, const char* pattern, int patLen) {
    if (!data || !pattern || len < 1 || patLen < 1 || patLen > len) return nullptr;
    return static_cast<const char*>(memmem(data, static_cast<size_t>(len), pattern, static_cast<size_t>(patLen)));
}
