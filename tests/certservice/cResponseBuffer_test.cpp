#include "certservice/cResponseBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

TEST(cResponseBuffer, CollectsChunksAsOneText) {
    cResponseBuffer buf;
    initResponseBuffer(&buf);
    ASSERT_NE(buf.data, nullptr);
    EXPECT_EQ(buf.length, 0u);
    EXPECT_STREQ(buf.data, "");

    EXPECT_EQ(writeResponseCallback("<Key", 1, 4, &buf), 4u);
    EXPECT_EQ(writeResponseCallback(" time=", 2, 3, &buf), 6u);
    EXPECT_EQ(writeResponseCallback("x", 0, 1, &buf), 0u);
    EXPECT_EQ(writeResponseCallback("\0z", 1, 2, &buf), 2u);  // bytes after a NUL are kept, too
    EXPECT_EQ(buf.length, 12u);
    EXPECT_EQ(memcmp(buf.data, "<Key time=\0z", 13), 0);

    initResponseBuffer(&buf);  // starts again, releasing the old block
    EXPECT_EQ(buf.length, 0u);
    EXPECT_STREQ(buf.data, "");
    buf.clear();
    EXPECT_EQ(buf.data, nullptr);
}

// A chunk whose size cannot be held ends the process with the allocation-failure line, as running out of
// memory does.
TEST(cResponseBufferDeathTest, ChunkBeyondAnyBlockEndsTheProcess) {
    cResponseBuffer buf;
    initResponseBuffer(&buf);
    const size_t half = SIZE_MAX / 2 + 1;
    EXPECT_EXIT(writeResponseCallback("x", half, 2, &buf), ::testing::ExitedWithCode(1), "^malloc\\(\\) failed\n$");
    EXPECT_EXIT(writeResponseCallback("x", 1, SIZE_MAX, &buf), ::testing::ExitedWithCode(1), "^malloc\\(\\) failed\n$");
}

}  // namespace
