/*
 * Hands out zero-filled storage of len plus trailingZeros bytes and adds each size to a
 * process-wide atomic total that nothing here decreases.
 */
#include "util/zeroedStorage.h"

#include <atomic>
#include <cstring>

namespace {
std::atomic<long long> handedOut{0};
}  // namespace

char* newZeroedStorage(int len, int trailingZeros) {
    size_t size = static_cast<size_t>(len) + static_cast<size_t>(trailingZeros);
    char* buf = new char[size];
    memset(buf, 0, size);
    handedOut += static_cast<long long>(size);
    return buf;
}

long long zeroedStorageHandedOut() { return handedOut; }
