/*
 * Converts hexadecimal text digit by digit, with hexToULong accumulating value * 16 + digit: "1F"
 * gives 1 * 16 + 15 = 31.
 */
#include "util/hexText.h"

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

uint64_t hexToULong(const char* text) {
    while (*text == '0') text++;
    uint64_t value = 0;
    for (; *text; text++) {
        int digit = hexDigitValue(*text);
        if (digit < 0) return ~uint64_t{0};
        value = value * 16 + static_cast<uint64_t>(digit);
    }
    return value;
}
