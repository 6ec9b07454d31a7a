#include "util/zeroedStorage.h"

#include <cstring>

char* newZeroedStorage(int len, int trailingZeros) {
    size_t size = static_cast<size_t>(len) + static_cast<size_t>(trailingZeros);
    char* buf = new char[size];
    memset(buf, 0, size);
    return buf;
}
