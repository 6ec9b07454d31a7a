#include "util/findBytes.h"

#include <gtest/gtest.h>

namespace {

TEST(findBytes, Cases) {
    const char data[] = "obj\0endobj";  // 10 bytes with a NUL inside
    struct Case { const void* data; int len; const char* pattern; int patLen; int expected; } cases[] = {
        {data, 10, "endobj", 6, 4},   // pattern at the very end
        {data, 9, "endobj", 6, -1},   // one byte short
        {data, 10, "obj", 3, 0},
        {data, 10, "\0e", 2, 3},      // across the NUL
        {data, 2, "obj", 3, -1},      // pattern longer than the data
        {nullptr, 10, "obj", 3, -1},
        {data, 10, nullptr, 3, -1},
        {data, 0, "obj", 3, -1},
        {data, 10, "obj", 0, -1},
        {data, 10, "x", 1, -1},
    };
    for (const Case& c : cases) {
        const char* hit = findBytes(c.data, c.len, c.pattern, c.patLen);
        EXPECT_EQ(hit ? static_cast<int>(hit - data) : -1, c.expected) << c.len << " " << c.patLen;
    }
}

}  // namespace
