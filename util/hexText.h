// hexDigitValue and hexToULong: the value of one hexadecimal digit, and the number written by an upper- or
// lower-case hexadecimal text (as made by the "%02X" hex convention), in unsigned 64-bit arithmetic.
#pragma once

#include <cstdint>

// 0..9 for '0'..'9', 10..15 for 'A'..'F' and 'a'..'f', -1 for any other character.
int hexDigitValue(char c);

// Leading '0' characters are skipped; an empty text or one of zeros only gives 0. Any character that is not a
// hex digit ends the conversion with all 64 bits set (which a signed caller sees as -1). More than 16
// significant digits keep the low 64 bits of the value. text must not be null.
uint64_t hexToULong(const char* text);
