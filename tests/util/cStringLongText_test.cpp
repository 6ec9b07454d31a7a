// Texts longer than a cString can hold (1 GiB - 1 characters) are refused, never cut; a text of exactly
// that length is taken. The long texts
// are views, not allocations: one 4 MiB shared-memory block mapped again and again side by side, so a
// gigabyte of text costs 4 MiB of memory.
#include "util/cString.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

const size_t kChunk = 4u << 20;
const size_t kPage = 4096;
const int kMaxLen = INT_MAX / 2;  // the longest text a string holds

// A shared-memory block of kChunk bytes, all 'a', with the given last byte.
int chunkFile(char last) {
    int fd = memfd_create("kivo-long-text", 0);
    if (fd < 0) return -1;
    if (ftruncate(fd, static_cast<off_t>(kChunk)) != 0) {
        close(fd);
        return -1;
    }
    void* map = mmap(nullptr, kChunk, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        close(fd);
        return -1;
    }
    memset(map, 'a', kChunk);
    static_cast<char*>(map)[kChunk - 1] = last;
    munmap(map, kChunk);
    return fd;
}

// A NUL-terminated text of chunks * 4 MiB characters (endsInChunk false: the NUL lies in a zero page after
// the last chunk) or of chunks * 4 MiB - 1 characters (endsInChunk true: the last chunk's last byte is NUL).
class cLongText {
public:
    const char* text = nullptr;

    cLongText(size_t chunks, bool endsInChunk) : size_(chunks * kChunk + kPage) {
        int full = chunkFile('a');
        int last = chunkFile('\0');
        void* area = mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        bool ok = full >= 0 && last >= 0 && area != MAP_FAILED;
        if (area != MAP_FAILED) base_ = static_cast<char*>(area);
        for (size_t i = 0; ok && i < chunks; i++) {
            int fd = endsInChunk && i + 1 == chunks ? last : full;
            ok = mmap(base_ + i * kChunk, kChunk, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0) != MAP_FAILED;
        }
        // The page after the chunks: zero bytes, the NUL of a text that the chunks do not end.
        ok = ok && mmap(base_ + chunks * kChunk, kPage, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
                        0) != MAP_FAILED;
        if (full >= 0) close(full);
        if (last >= 0) close(last);
        if (ok) text = base_;
    }
    cLongText(const cLongText&) = delete;
    cLongText& operator=(const cLongText&) = delete;
    ~cLongText() {
        if (base_) munmap(base_, size_);
    }

private:
    size_t size_;
    char* base_ = nullptr;
};

const size_t kGiBChunks = (size_t(1) << 30) / kChunk;

TEST(cStringLongText, TextLongerThanTheLimitIsRefusedAndChangesNothing) {
    cLongText over(kGiBChunks, false);  // 1 GiB: one character too many
    ASSERT_NE(over.text, nullptr);
    ASSERT_EQ(strnlen(over.text, size_t(1) << 31), static_cast<size_t>(kMaxLen) + 1);

    // Each operation on an empty string and on one with text. ASSERT: a regression stops at the first cut
    // copy instead of allocating a gigabyte for every case.
    struct cOperation {
        const char* name;
        bool (*apply)(cString*, const char*);
    } operations[] = {
        {"append", [](cString* s, const char* t) { return s->append(t); }},
        {"appendN 0", [](cString* s, const char* t) { return s->appendN(t, 0); }},
        {"appendN -1", [](cString* s, const char* t) { return s->appendN(t, -1); }},
        {"appendN past the text", [](cString* s, const char* t) { return s->appendN(t, INT_MAX); }},
        {"assign", [](cString* s, const char* t) { return s->assign(t); }},
    };
    for (const cOperation& op : operations) {
        for (const char* before : {"", "kept"}) {
            SCOPED_TRACE(std::string(op.name) + " after '" + before + "'");
            cString s;
            s.append(before);
            ASSERT_FALSE(op.apply(&s, over.text));
            ASSERT_EQ(s.strLen, static_cast<int>(strlen(before)));
            if (*before) {
                ASSERT_STREQ(s.strBuf, before);
            }
        }
    }
    cString constructed(over.text);
    ASSERT_EQ(constructed.strLen, 0);
    EXPECT_EQ(constructed.strBuf, nullptr);

    // A count below the length takes that many characters of any text.
    cString s("kept");
    EXPECT_TRUE(s.appendN(over.text, 3));
    EXPECT_STREQ(s.strBuf, "keptaaa");
}

TEST(cStringLongText, SumPastTheLimitIsRefused) {
    cLongText longest(kGiBChunks, true);  // exactly the limit: fits alone, not after other text
    ASSERT_NE(longest.text, nullptr);
    ASSERT_EQ(strlen(longest.text), static_cast<size_t>(kMaxLen));

    cString s("x");
    EXPECT_FALSE(s.append(longest.text));
    EXPECT_FALSE(s.appendN(longest.text, kMaxLen));
    EXPECT_STREQ(s.strBuf, "x");
    EXPECT_TRUE(s.appendN(longest.text, 2));
    EXPECT_STREQ(s.strBuf, "xaa");
}

// A text of exactly the limit is taken: appended to an empty string, appended to one character so that the
// sum is the limit, the limit's count of characters taken from a longer text, and assigned over other text.
// Each case holds a gigabyte for a moment.
TEST(cStringLongText, TextOfExactlyTheLimitIsTaken) {
    cLongText longest(kGiBChunks, true);
    ASSERT_NE(longest.text, nullptr);
    cLongText over(kGiBChunks, false);
    ASSERT_NE(over.text, nullptr);
    struct cCase {
        const char* name;
        const char* before;
        const char* text;
        bool (*apply)(cString*, const char*);
    } cases[] = {
        {"append", "", longest.text, [](cString* s, const char* t) { return s->append(t); }},
        {"append after text", "x", longest.text + 1, [](cString* s, const char* t) { return s->append(t); }},
        {"appendN", "x", longest.text + 1, [](cString* s, const char* t) { return s->appendN(t, kMaxLen - 1); }},
        {"appendN of a longer text", "", over.text, [](cString* s, const char* t) { return s->appendN(t, kMaxLen); }},
        {"assign", "kept", longest.text, [](cString* s, const char* t) { return s->assign(t); }},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.name);
        cString s;
        s.append(c.before);
        ASSERT_TRUE(c.apply(&s, c.text));
        ASSERT_EQ(s.strLen, kMaxLen);
        EXPECT_EQ(s.strBuf[0], *c.before == 'x' ? 'x' : 'a');
        EXPECT_EQ(s.strBuf[kMaxLen - 1], 'a');
        EXPECT_EQ(s.strBuf[kMaxLen], 0);
    }
}

}  // namespace
