/*
 * Clamps strlen to INT_MAX so a text longer than an int can count never gives a negative length.
 */
#include "util/safeStrlen.h"

#include <climits>
#include <cstring>

int safeStrlen(const char* text) {
    if (!text) return 0;
    size_t len = strlen(text);
    return len > INT_MAX ? INT_MAX : static_cast<int>(len);
}
