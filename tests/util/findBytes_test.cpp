#include "util/findBytes.h"

#include <gtest/gtest.h>

#include <string>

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

// Patterns longer than 32 bytes are searched another way; on both sides of that boundary the first of two
// occurrences is returned, also for a pattern of one repeated byte, whose occurrences overlap.
TEST(findBytes, LongPatternsGiveTheFirstOccurrence) {
    for (int patLen : {31, 32, 33, 34, 100}) {
        SCOPED_TRACE(patLen);
        std::string pattern;
        for (int i = 0; i < patLen; i++) pattern += static_cast<char>('a' + i % 7);
        const std::string data = "xy" + pattern + "z" + pattern + "w";
        const char* hit = findBytes(data.data(), static_cast<int>(data.size()), pattern.data(), patLen);
        EXPECT_EQ(hit, data.data() + 2);
        const std::string same(static_cast<size_t>(patLen) + 5, 'q');
        hit = findBytes(same.data() + 1, static_cast<int>(same.size()) - 1, same.data(), patLen);
        EXPECT_EQ(hit, same.data() + 1);
        // The only occurrence in the range ends it.
        EXPECT_EQ(findBytes(data.data() + 3, static_cast<int>(data.size()) - 4, pattern.data(), patLen),
                  data.data() + 3 + patLen);
    }
}

}  // namespace
