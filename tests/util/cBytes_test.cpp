/*
 * Tests the cBytes storage rule that any buffer with content is followed by four zero bytes. It
 * also checks allocation, appending (including a buffer's own content), loading and saving files
 * in a cTempFolder, hex and reversed assignment, equality, copy, move, zero fill and shrinking.
 * Several cases check that a failing call leaves the buffer empty or zeroed.
 */
#include "util/cBytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "tests/util/utilTestSupport.h"

namespace {

// Every buffer with content must be followed by four zero bytes.
void expectTrailingZeros(const cBytes& b) {
    // Being in a void helper, a failed ASSERT returns only from the helper, and the calling test
    // goes on.
    ASSERT_NE(b.bytesBuf, nullptr);
    for (int i = 0; i < 4; i++) EXPECT_EQ(b.bytesBuf[b.bytesLen + i], 0) << "byte " << i;
}

TEST(cBytes, AllocateRejectsNonPositiveLengthsAndEmpties) {
    // A failed allocate also drops any content the buffer held before.
    for (int len : {0, -1}) {
        cBytes b("xyz", 3);
        EXPECT_FALSE(b.allocate(len));
        EXPECT_EQ(b.bytesBuf, nullptr);
        EXPECT_EQ(b.bytesLen, 0);
    }
    cBytes sized(5);
    EXPECT_EQ(sized.bytesLen, 5);
    // Nine bytes are read: the five zeroed content bytes and the four trailing zeros.
    for (int i = 0; i < 9; i++) EXPECT_EQ(sized.bytesBuf[i], 0);
}

TEST(cBytes, AppendKeepsStorageRuleAndAcceptsOwnContent) {
    cBytes b;
    EXPECT_TRUE(b.append("a", 1));
    EXPECT_TRUE(b.append("b", 1));
    EXPECT_EQ(b.bytesLen, 2);
    EXPECT_EQ(memcmp(b.bytesBuf, "ab", 2), 0);
    expectTrailingZeros(b);

    // The source lies inside the buffer that grows, yet "ab" appended to itself must give "abab".
    EXPECT_TRUE(b.append(b.bytesBuf, b.bytesLen));
    EXPECT_EQ(std::string(b.bytesBuf, b.bytesLen), "abab");
    expectTrailingZeros(b);

    EXPECT_FALSE(b.append(nullptr, 5));
    EXPECT_FALSE(b.append("x", 0));
    // Neither failing call changes the content; building a std::string from bytesBuf depends on
    // the trailing zero.
    EXPECT_EQ(std::string(b.bytesBuf), "abab");
}

TEST(cBytes, LoadAndSaveFiles) {
    cTempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    cBytes empty;
    std::string never = dir.file("never_written");
    // Saving an empty buffer fails and must create no file.
    EXPECT_FALSE(empty.saveFile(never.c_str()));
    EXPECT_EQ(fopen(never.c_str(), "rb"), nullptr);

    cBytes data("\x00\x01\x02zz", 5);
    std::string path = dir.file("data");
    // A buffer with content still needs a path that names a file.
    EXPECT_FALSE(data.saveFile(""));
    EXPECT_FALSE(data.saveFile(nullptr));
    EXPECT_FALSE(data.saveFile(dir.path.c_str()));  // a folder
    ASSERT_TRUE(data.saveFile(path.c_str()));
    // The loaded buffer starts out holding "old", to show that a load replaces earlier content.
    cBytes loaded("old", 3);
    ASSERT_TRUE(loaded.loadFile(path.c_str()));
    EXPECT_TRUE(loaded.equals(data));
    expectTrailingZeros(loaded);

    std::string emptyPath = dir.file("empty");
    fclose(fopen(emptyPath.c_str(), "wb"));
    EXPECT_TRUE(loaded.loadFile(emptyPath.c_str()));
    // An empty file loads successfully but leaves no buffer.
    EXPECT_EQ(loaded.bytesBuf, nullptr);

    loaded.append("x", 1);
    EXPECT_FALSE(loaded.loadFile(never.c_str()));
    // A failed load clears the content appended before it.
    EXPECT_EQ(loaded.bytesLen, 0);
    EXPECT_FALSE(loaded.loadFile(""));
}

TEST(cBytes, SetHexIsUpperCaseTwoDigitsPerByte) {
    cBytes hex;
    // Bytes 0x0A and 0xFF give "0AFF", two upper-case digits per byte.
    ASSERT_TRUE(hex.setHex("\x0A\xFF", 2));
    EXPECT_EQ(hex.bytesLen, 4);
    EXPECT_STREQ(hex.bytesBuf, "0AFF");
    // The input may be the buffer's own content: "0AFF" as text is 30 41 46 46.
    ASSERT_TRUE(hex.setHex(hex.bytesBuf, hex.bytesLen));
    EXPECT_STREQ(hex.bytesBuf, "30414646");
    expectTrailingZeros(hex);
    EXPECT_FALSE(hex.setHex(nullptr, 2));
    // A null input fails and empties the buffer.
    EXPECT_EQ(hex.bytesBuf, nullptr);
}

TEST(cBytes, AssignReversed) {
    cBytes b;
    ASSERT_TRUE(b.assignReversed("\x01\x02\x03", 3));
    EXPECT_EQ(std::string(b.bytesBuf, 3), "\x03\x02\x01");
    EXPECT_FALSE(b.assignReversed(nullptr, 3));
    // A null input fails, but the earlier length stays and its bytes are zeroed.
    EXPECT_EQ(b.bytesLen, 3);
    EXPECT_EQ(std::string(b.bytesBuf, 3), std::string(3, '\0'));
}

TEST(cBytes, EqualityCopyAndZeroFill) {
    cBytes a, b;
    // Two empty buffers do not count as equal.
    EXPECT_FALSE(a.equals(b));
    a.append("same", 4);
    b.append("same", 4);
    EXPECT_TRUE(a.equals(b));

    cBytes& self = a;
    // Self-assignment keeps the content.
    a = self;
    EXPECT_EQ(std::string(a.bytesBuf), "same");

    cBytes copy(a);
    // A copy gets storage of its own.
    EXPECT_NE(copy.bytesBuf, a.bytesBuf);
    EXPECT_TRUE(copy.equals(a));
    copy = cBytes();
    EXPECT_EQ(copy.bytesBuf, nullptr);

    a.zeroFill();
    // zeroFill clears the bytes but keeps the length.
    EXPECT_EQ(a.bytesLen, 4);
    EXPECT_EQ(std::string(a.bytesBuf, 4), std::string(4, '\0'));
}

TEST(cBytes, MoveTakesTheStorage) {
    cBytes a("abc", 3);
    const char* storage = a.bytesBuf;
    cBytes b(std::move(a));
    // The move hands over the same storage pointer and leaves the source empty.
    EXPECT_EQ(b.bytesBuf, storage);
    EXPECT_EQ(b.bytesLen, 3);
    EXPECT_EQ(a.bytesBuf, nullptr);
    EXPECT_EQ(a.bytesLen, 0);
    cBytes c("old", 3);
    c = std::move(b);
    EXPECT_EQ(c.bytesBuf, storage);
    EXPECT_STREQ(c.bytesBuf, "abc");
    EXPECT_EQ(b.bytesBuf, nullptr);
    cBytes& same = c;
    // A self-move must keep the content.
    c = std::move(same);
    EXPECT_STREQ(c.bytesBuf, "abc");
}

TEST(cBytes, ShrinkKeepsTheContentTerminated) {
    cBytes a("abcdef", 6);
    // Shrinking beyond the current length, or to a negative length, fails and keeps the length.
    EXPECT_FALSE(a.shrink(7));
    EXPECT_FALSE(a.shrink(-1));
    EXPECT_EQ(a.bytesLen, 6);
    EXPECT_TRUE(a.shrink(2));
    EXPECT_EQ(a.bytesLen, 2);
    EXPECT_EQ(std::string(a.bytesBuf, 7), std::string("ab\0\0\0\0\0", 7));  // zero up to the old end and past it
    EXPECT_TRUE(a.append("xyz", 3));
    EXPECT_STREQ(a.bytesBuf, "abxyz");
    EXPECT_TRUE(a.shrink(0));
    // Shrinking to zero leaves no buffer at all.
    EXPECT_EQ(a.bytesBuf, nullptr);
}

}  // namespace
