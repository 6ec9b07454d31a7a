/*
 * Checks appendSegmentText, which adds one QR segment's bytes to the end of a std::string. Bytes
 * in a character set that converts cleanly come out as UTF-8. When the character set is unknown or
 * null, the bytes are invalid in their set, a multibyte pair is incomplete or a UTF-16 segment has
 * odd length, the whole segment is appended unchanged rather than partly converted.
 */
#include "verify/appendSegmentText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct cAppendCase {
    const char* title;
    std::string bytes;
    const char* charset;
    std::string appended;
};

TEST(qrAppendSegmentText, ConvertsToUtf8OrKeepsTheBytes) {
    const cAppendCase cases[] = {
        {"empty segment", "", "ISO8859-1", ""},
        {"Latin-1 e acute", "\xE9", "ISO8859-1", "\xC3\xA9"},
        {"invalid UTF-8 kept whole", std::string("\xFF\x00\x41", 3), "UTF-8", std::string("\xFF\x00\x41", 3)},
        {"valid UTF-8 with a zero byte kept whole", std::string("\x41\x00\x42", 3), "UTF-8",
         std::string("\x41\x00\x42", 3)},
        {"valid UTF-8 converts to itself", "Gr\xC3\xBC\xC3\x9F" "e \xE6\xBC\xA2", "UTF-8",
         "Gr\xC3\xBC\xC3\x9F" "e \xE6\xBC\xA2"},
        {"unknown character set", "\xE9\x01", "NO-SUCH-CHARSET", "\xE9\x01"},
        {"no character set", std::string("\x80\x00\xFF", 3), nullptr, std::string("\x80\x00\xFF", 3)},
        {"ASCII digits", "0123", "ASCII", "0123"},
        {"byte above 0x7F is not ASCII", "A\xC0", "ASCII", "A\xC0"},
        {"Shift_JIS kanji", "\x8A\xBF\x8E\x9A", "SHIFT_JIS", "\xE6\xBC\xA2\xE5\xAD\x97"},
        {"incomplete Shift_JIS pair", "\x8A", "SHIFT_JIS", "\x8A"},
        {"GBK hanzi", "\xBA\xBA", "GBK", "\xE6\xB1\x89"},
        {"UTF-16BE", std::string("\x00\x41\x00\xE9", 4), "UTF-16BE", "A\xC3\xA9"},
        {"UTF-16BE odd length", std::string("\x00\x41\x00", 3), "UTF-16BE", std::string("\x00\x41\x00", 3)},
    };
    for (const cAppendCase& c : cases) {
        // A non-empty start shows that the text is appended and the earlier content kept.
        std::string result = "pre";
        appendSegmentText(result, c.bytes.data(), c.bytes.size(), c.charset);
        EXPECT_EQ(result, "pre" + c.appended) << c.title;
    }
}

TEST(qrAppendSegmentText, SegmentsAccumulate) {
    std::string result;
    appendSegmentText(result, "12", 2, "ASCII");
    appendSegmentText(result, "\xE9", 1, "ISO8859-1");
    appendSegmentText(result, "\xFE\x00", 2, "UTF-8");
    // The zero byte needs an explicit length of 6; the invalid UTF-8 segment goes in raw after the
    // two converted ones.
    EXPECT_EQ(result, std::string("12\xC3\xA9\xFE\x00", 6));
}

}  // namespace
