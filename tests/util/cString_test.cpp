/*
 * Checks cString and cList. cString keeps its text in strBuf with its length in strLen and zero
 * bytes after the text; calls given nothing to add return false and leave the text as it was, and
 * substring calls write into another cString that may be the source itself. adopt moves a cBytes
 * buffer into the string, and cList links nodes both ways and finds them by position with nodeAt.
 */
#include "util/cBytes.h"
#include "util/cList.h"
#include "util/cString.h"

#include <gtest/gtest.h>

namespace {

TEST(cString, AppendFamily) {
    cString s;
    EXPECT_FALSE(s.append(nullptr));
    EXPECT_FALSE(s.append(""));
    EXPECT_FALSE(s.appendChar(0));
    EXPECT_EQ(s.strBuf, nullptr);

    EXPECT_TRUE(s.appendN("abcdef", 3));
    // A count of 0 takes the whole text, so "xyz" is appended in full.
    EXPECT_TRUE(s.appendN("xyz", 0));
    // A count past the text stops at its end: only "12" is added.
    EXPECT_TRUE(s.appendN("12", 9));
    EXPECT_TRUE(s.appendChar('!'));
    EXPECT_STREQ(s.strBuf, "abcxyz12!");
    EXPECT_EQ(s.strLen, 9);
    for (int i = 0; i < 4; i++) EXPECT_EQ(s.strBuf[s.strLen + i], 0);

    EXPECT_TRUE(s.append(s.strBuf));  // own text
    EXPECT_STREQ(s.strBuf, "abcxyz12!abcxyz12!");

    EXPECT_FALSE(s.assign(""));
    EXPECT_STREQ(s.strBuf, "abcxyz12!abcxyz12!");
    // Assigning from inside its own buffer: the tail that starts at index 9.
    EXPECT_TRUE(s.assign(s.strBuf + 9));
    EXPECT_STREQ(s.strBuf, "abcxyz12!");
}

TEST(cString, FindCountsFromTheStartPosition) {
    cString s("a/b/c"), empty;
    // find returns the offset from the start position, not from the string start: "/" from 2 finds
    // the slash at index 3 and returns 1. The empty pattern matches at once, and a start at the
    // length finds nothing.
    struct Case { const char* pattern; int from; int expected; } cases[] = {
        {"/", 0, 1}, {"/", 2, 1}, {"x", 0, -1}, {"", 3, 0}, {"/", 5, -1}, {"c", 4, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s.find(c.pattern, c.from), c.expected) << c.pattern << " from " << c.from;
        EXPECT_EQ(empty.find(c.pattern, 0), -1);
    }
}

TEST(cString, CopyToAndCompare) {
    cString hello("hello"), out, empty;
    EXPECT_EQ(hello.copyTo(&out, 1, 3), 3);
    EXPECT_STREQ(out.strBuf, "ell");
    // copyTo(out, pos, n) returns the count copied, which is n cut to what remains: from position
    // 3 of "hello" only 2 bytes are left.
    EXPECT_EQ(hello.copyTo(&out, 3, 10), 2);
    EXPECT_STREQ(out.strBuf, "lo");
    EXPECT_EQ(hello.copyTo(&out, 5, 0), 0);
    EXPECT_EQ(out.strLen, 0);
    ASSERT_NE(out.strBuf, nullptr);
    out.assign("kept");
    EXPECT_EQ(empty.copyTo(&out, 0, 1), -1);
    EXPECT_STREQ(out.strBuf, "kept");

    // An empty string compares as -1 even against "".
    EXPECT_EQ(empty.compare(""), -1);
    EXPECT_EQ(empty.compare("x"), -1);
    EXPECT_EQ(hello.compare("hello"), 0);
    EXPECT_LT(hello.compare("help"), 0);
    EXPECT_GT(hello.compare("hell"), 0);
}

TEST(cString, Substrings) {
    cString s("hello"), out;
    struct Case { int op; int pos; int n; bool ok; const char* text; } cases[] = {
        {0, 0, 2, true, "he"}, {0, 0, 99, true, "hello"}, {1, 1, 3, true, "ell"},
        {1, 5, 3, true, ""},   {1, 6, 1, false, nullptr}, {2, 2, 0, true, "llo"},
        {2, 5, 0, true, ""},   {2, 7, 0, false, nullptr},
    };
    for (const Case& c : cases) {
        // op 0 is left, 1 is mid and 2 is rest, which ignores n; mid and rest accept a position
        // equal to the length and give "", but fail one past it.
        bool ok = c.op == 0 ? s.left(&out, c.n) : c.op == 1 ? s.mid(&out, c.pos, c.n) : s.rest(&out, c.pos);
        EXPECT_EQ(ok, c.ok) << c.op << " " << c.pos;
        if (c.text) {
            EXPECT_STREQ(out.strBuf, c.text);
        } else {
            EXPECT_EQ(out.strLen, 0);
        }
    }
    EXPECT_FALSE(s.left(nullptr, 1));

    // A failed substring empties its output: no earlier text survives to be read as the result.
    for (int op = 1; op <= 2; op++) {
        cString kept("earlier");
        EXPECT_FALSE(op == 1 ? s.mid(&kept, 6, 1) : s.rest(&kept, 6)) << op;
        EXPECT_EQ(kept.strLen, 0) << op;
        EXPECT_TRUE(kept.strBuf == nullptr || kept.strBuf[0] == 0) << op;
    }

    // The output may be the string itself.
    cString self("hello");
    EXPECT_TRUE(self.mid(&self, 1, 3));
    EXPECT_STREQ(self.strBuf, "ell");
    EXPECT_TRUE(self.rest(&self, 1));
    EXPECT_STREQ(self.strBuf, "ll");
    EXPECT_TRUE(self.left(&self, 1));
    EXPECT_STREQ(self.strBuf, "l");
    EXPECT_EQ(self.copyTo(&self, 0, 1), 1);
    EXPECT_STREQ(self.strBuf, "l");
}

// adopt takes the byte buffer itself: the text is not copied, and ends at the first zero byte.
TEST(cString, AdoptTakesTheStorage) {
    cString s("old");
    cBytes bytes("ab\0cd", 5);
    const char* storage = bytes.bytesBuf;
    EXPECT_TRUE(s.adopt(&bytes));
    EXPECT_EQ(s.strBuf, storage);
    EXPECT_EQ(s.strLen, 2);
    EXPECT_STREQ(s.strBuf, "ab");
    EXPECT_EQ(s.strBuf[3], 0);  // nothing of the bytes after the text is left
    EXPECT_EQ(bytes.bytesBuf, nullptr);
    EXPECT_EQ(bytes.bytesLen, 0);
    EXPECT_TRUE(s.append("x"));
    EXPECT_STREQ(s.strBuf, "abx");

    // The first byte is zero, so the text is empty: adopt returns false, drops the old text and
    // still empties the cBytes.
    cBytes empty("\0z", 2);
    EXPECT_FALSE(s.adopt(&empty));
    EXPECT_EQ(s.strBuf, nullptr);
    EXPECT_EQ(empty.bytesBuf, nullptr);
    cBytes none;
    EXPECT_FALSE(s.adopt(&none));
    EXPECT_FALSE(s.adopt(nullptr));
}

TEST(cList, AppendWalkRemove) {
    int items[3] = {1, 2, 3};
    cList list;
    EXPECT_EQ(list.nodeAt(0), nullptr);
    for (int& item : items) list.append(&item);
    // The second argument sets the node's nodeLen, read back below as 7.
    list.append(&items[0], 7);
    EXPECT_EQ(list.listCount, 4);
    // A negative position returns the head, while removeAt refuses -1 below.
    EXPECT_EQ(list.nodeAt(-1), list.listHead);
    EXPECT_EQ(list.nodeAt(4), nullptr);
    EXPECT_EQ(list.nodeAt(3)->nodeLen, 7);
    EXPECT_EQ(list.nodeAt(2)->nodePrev, list.nodeAt(1));

    EXPECT_FALSE(list.removeAt(4));
    EXPECT_FALSE(list.removeAt(-1));
    EXPECT_TRUE(list.removeAt(0));
    EXPECT_EQ(list.listHead->nodeData, &items[1]);
    EXPECT_EQ(list.listHead->nodePrev, nullptr);
    // Removing position 1 of the three remaining nodes relinks its neighbours: the new second node
    // points back to the head.
    EXPECT_TRUE(list.removeAt(1));
    EXPECT_EQ(list.nodeAt(1)->nodePrev, list.listHead);

    list.clear();
    EXPECT_EQ(list.listHead, nullptr);
    EXPECT_EQ(list.listCount, 0);
    EXPECT_EQ(items[2], 3);  // items untouched

    list.append(&items[0]);
    EXPECT_TRUE(list.removeAt(0));
    EXPECT_EQ(list.listHead, nullptr);
    EXPECT_EQ(list.listCount, 0);
}

}  // namespace
