// hexToULong: the number written by an upper- or lower-case hexadecimal text (as made by the "%02X" hex
// convention), in unsigned 64-bit arithmetic.
#pragma once

#include <cstdint>

// Leading '0' characters are skipped; an empty text or one of zeros only gives 0. Any character that is not a
// hex digit ends the conversion with all 64 bits set (which a signed caller sees as -1). More than 16
// significant digits keep the low 64 bits of the value. text must not be null.
uint64_t hexToULong(const char* text);
