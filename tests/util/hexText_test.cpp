/*
 * Checks hexToULong in each time zone that inEachTimeZone sets up: empty text gives 0, more than
 * 16 digits keep the low 64 bits, and any character that is not a hex digit gives all ones.
 */
#include "util/hexText.h"

#include "tests/util/timeZones.h"

#include <gtest/gtest.h>

namespace {

TEST(hexToULong, Cases) {
    const uint64_t allOnes = ~uint64_t{0};
    struct Case { const char* text; uint64_t expected; } cases[] = {
        {"", 0},
        {"0000", 0},
        {"00FF", 255},
        {"ff", 255},
        {"aBcD", 0xABCD},
        {"7FFFFFFF", 0x7FFFFFFF},
        {"FFFFFFFFFFFFFFFF", allOnes},
        {"10000000000000000", 0},            // 17 digits keep the low 64 bits
        {"123456789ABCDEF0123", 0x456789ABCDEF0123ull},  // the low 16 digits
        {"1g", allOnes},
        {"0x10", allOnes},                   // 'x' is not a hex digit
        {"00 1", allOnes},
        {"-1", allOnes},
    };
    inEachTimeZone([&](const char* zone) {
        for (const Case& c : cases) EXPECT_EQ(hexToULong(c.text), c.expected) << zone << " '" << c.text << "'";
    });
    // All ones read as int64_t is -1.
    EXPECT_EQ(static_cast<int64_t>(hexToULong("zz")), -1);
}

}  // namespace
