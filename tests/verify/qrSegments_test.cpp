/*
 * Tests readQrSegments on QR data bit streams built by hand with cBitWriter, packed into codewords
 * and checked through describe as mode, character set and bytes per segment. The cases cover each
 * mode, the forms of ECI designator, count widths that change with the version, structured append
 * and FNC1, how a stream ends, malformed input and random codewords. The last test checks
 * qrVersionFromCodewords and qrDataCodewords against a few known counts.
 */
#include "verify/qrSegments.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

namespace {

// Builds a symbol's data bit stream, most significant bit first, padded like an encoder pads it.
class cBitWriter {
public:
    // Appends the low width bits of value, most significant first, so put(5, 4) adds 0,1,0,1; it
    // returns itself so that segments chain.
    cBitWriter& put(int value, int width) {
        for (int i = width - 1; i >= 0; i--) bits.push_back((value >> i) & 1);
        return *this;
    }
    cBitWriter& text(const std::string& bytes) {
        for (unsigned char c : bytes) put(c, 8);
        return *this;
    }
    // Packs the bits eight at a time, fills a short last byte with zero bits, then appends the
    // alternating pad codewords 0xEC and 0x11 until count is reached. A count of 0, or one below
    // the packed length, adds no padding. No terminator is added, so each test writes its own.
    std::vector<unsigned char> codewords(int count) const {
        std::vector<unsigned char> out;
        for (size_t i = 0; i < bits.size(); i += 8) {
            int value = 0;
            for (size_t j = i; j < i + 8; j++) value = (value << 1) | (j < bits.size() ? bits[j] : 0);
            out.push_back(static_cast<unsigned char>(value));
        }
        for (int pad = 0; static_cast<int>(out.size()) < count; pad++) out.push_back(pad % 2 ? 0x11 : 0xEC);
        return out;
    }

private:
    std::vector<int> bits;
};

// Holds what readQrSegments returned, so that a test can assert on ok and print error.
struct cSegmentsResult {
    bool ok;
    std::vector<cQRSegment> segments;
    std::string error;
};

// count pads the stream to that many codewords; the default 0 passes only the packed bits.
cSegmentsResult readSegments(const cBitWriter& bits, int version, int count = 0) {
    std::vector<unsigned char> data = bits.codewords(count);
    cSegmentsResult r;
    r.ok = readQrSegments(data.data(), static_cast<int>(data.size()), version, r.segments, r.error);
    return r;
}

// Renders each segment as mode:charset:bytes| with '-' for a null charset, so a whole decode
// compares as one string.
std::string describe(const std::vector<cQRSegment>& segments) {
    std::string out;
    for (const cQRSegment& s : segments)
        out += std::to_string(s.mode) + ":" + (s.charset ? s.charset : "-") + ":" + s.bytes + "|";
    return out;
}

TEST(qrSegments, ModesAndCharacterSets) {
    cBitWriter bits;
    // Numeric mode takes a 10-bit count at version 1, then three digits per 10 bits; the last two
    // digits take 7 bits.
    bits.put(1, 4).put(8, 10).put(123, 10).put(456, 10).put(78, 7);  // numeric "12345678"
    // Alphanumeric pairs take 11 bits as first*45+second, here 10 ('A') and 36 (space); the odd
    // last character 44 (':') takes 6 bits.
    bits.put(2, 4).put(3, 9).put(10 * 45 + 36, 11).put(44, 6);        // alphanumeric "A :"
    bits.put(4, 4).put(2, 8).text(std::string("\xE9\x00", 2));         // byte, no ECI
    // ECI designator 3 makes the byte segment after it ISO8859-1, while the earlier byte segment
    // without an ECI reads as UTF-8.
    bits.put(7, 4).put(3, 8).put(4, 4).put(1, 8).text("\xE9");       // ECI 3, byte
    // The 13-bit kanji value 0x09*0xC0+0x7F decodes to the Shift JIS pair 0x8A 0xBF.
    bits.put(8, 4).put(1, 8).put(0x09 * 0xC0 + 0x7F, 13);             // kanji 0x8ABF
    // After subset 1 and an 8-bit count, the hanzi value 0x14*0x60+0x19 decodes to the GBK pair
    // 0xBA 0xBA.
    bits.put(13, 4).put(1, 4).put(1, 8).put(0x14 * 0x60 + 0x19, 13);  // hanzi 0xBABA
    bits.put(0, 4);
    // The segments take 185 bits and the terminator 4 more, so 189 bits pack into 24 codewords,
    // which are padded to 26.
    cSegmentsResult r = readSegments(bits, 1, 26);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(describe(r.segments), "1:ASCII:12345678|2:ASCII:A :|4:UTF-8:" + std::string("\xE9\x00", 2) +
                                        "|4:ISO8859-1:\xE9|8:SHIFT_JIS:\x8A\xBF|13:GBK:\xBA\xBA|");
}

TEST(qrSegments, EciDesignatorsNameTheByteCharacterSet) {
    // The leading bits of a designator give its length: 0xxxxxxx is one byte, 10xxxxxx two and
    // 110xxxxx three, and the remaining bits are the number. So 0x83 0x83 is 3*256+0x83 = 899.
    struct cEciCase {
        std::vector<int> designator;  // bytes after the ECI mode indicator
        const char* charset;
    } cases[] = {
        {{26}, "UTF-8"},
        {{20}, "SHIFT_JIS"},
        {{0x80, 25}, "UTF-16BE"},           // two-byte form of 25
        {{0xC0, 0x00, 29}, "GB18030"},      // three-byte form of 29
        {{0x83, 0x83}, nullptr},            // 899: binary data
        {{0x81, 0xF4}, nullptr},            // 500: no character set
    };
    for (const cEciCase& c : cases) {
        cBitWriter bits;
        bits.put(7, 4);
        for (int b : c.designator) bits.put(b, 8);
        // A one-byte byte segment (0xC3), then a one-digit numeric segment that must stay ASCII
        // whatever the ECI said; at most 70 bits, padded to 19 codewords.
        bits.put(4, 4).put(1, 8).text("\xC3").put(1, 4).put(1, 10).put(7, 4).put(0, 4);
        cSegmentsResult r = readSegments(bits, 1, 19);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.segments.size(), 2u);
        EXPECT_STREQ(r.segments[0].charset ? r.segments[0].charset : "(none)", c.charset ? c.charset : "(none)");
        EXPECT_STREQ(r.segments[1].charset, "ASCII");  // the ECI leaves other modes alone
    }
}

TEST(qrSegments, EveryEciCharacterSetHasAConverter) {
    for (int eci = 0; eci < 1000; eci++) {
        const char* charset = qrEciCharset(eci);
        if (!charset) continue;
        // iconv_open returns (iconv_t)-1 when it knows no converter for the name, so each name
        // that qrEciCharset gives must be one the local iconv supports.
        iconv_t converter = iconv_open("UTF-8", charset);
        EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1)) << eci << " " << charset;
        if (converter != reinterpret_cast<iconv_t>(-1)) iconv_close(converter);
    }
}

TEST(qrSegments, CountWidthsFollowTheVersion) {
    // A byte segment of 300 bytes needs the 16-bit count of versions 10 and above.
    std::string payload(300, '\x5A');
    for (int version : {10, 26, 27, 40}) {
        cBitWriter bits;
        // Written with a 16-bit count, the width from version 10 on; with no padding count the
        // data ends in the terminator's partial byte.
        bits.put(4, 4).put(300, 16).text(payload).put(0, 4);
        cSegmentsResult r = readSegments(bits, version);
        ASSERT_TRUE(r.ok) << version << " " << r.error;
        ASSERT_EQ(r.segments.size(), 1u);
        EXPECT_EQ(r.segments[0].bytes, payload);
    }
    // One character per segment, its count field as wide as the version asks.
    struct cWidthCase {
        // countWidth is the width of the count field at that version. value and valueWidth encode
        // one character: digit 4 in 4 bits, 'A' as 10 in 6 bits, byte 0x41, or kanji 0x73F, which
        // is the 0x8ABF pair traced above.
        int mode, version, countWidth, value, valueWidth;
        std::string bytes;
    } widths[] = {
        {1, 9, 10, 4, 4, "4"},           {1, 10, 12, 4, 4, "4"},           {1, 27, 14, 4, 4, "4"},
        {2, 9, 9, 10, 6, "A"},           {2, 26, 11, 10, 6, "A"},          {2, 27, 13, 10, 6, "A"},
        {4, 9, 8, 0x41, 8, "A"},         {4, 10, 16, 0x41, 8, "A"},        {4, 40, 16, 0x41, 8, "A"},
        {8, 9, 8, 0x73F, 13, "\x8A\xBF"}, {8, 10, 10, 0x73F, 13, "\x8A\xBF"}, {8, 40, 12, 0x73F, 13, "\x8A\xBF"},
    };
    for (const cWidthCase& w : widths) {
        cBitWriter bits;
        bits.put(w.mode, 4).put(1, w.countWidth).put(w.value, w.valueWidth).put(0, 4);
        cSegmentsResult r = readSegments(bits, w.version, 8);
        ASSERT_TRUE(r.ok) << w.mode << " v" << w.version << " " << r.error;
        ASSERT_EQ(r.segments.size(), 1u);
        EXPECT_EQ(r.segments[0].bytes, w.bytes) << w.mode << " v" << w.version;
    }
}

TEST(qrSegments, StructuredAppendAndFnc1) {
    cBitWriter bits;
    // The 16 bits after mode 3 must be skipped, so they yield no segment.
    bits.put(3, 4).put(0x12, 8).put(0x34, 8);   // structured append header, skipped
    bits.put(9, 4).put(37, 8);                  // FNC1 in second position with its indicator
    // With FNC1 active, an alphanumeric "%%" stands for '%' and a lone '%' for GS (0x1D), so
    // "1%%%" (pairs 1,38 and 38,38) reads as "1%" then GS.
    bits.put(2, 4).put(4, 9).put(1 * 45 + 38, 11).put(38 * 45 + 38, 11);  // "1%%%": "%%" is '%', '%' is GS
    bits.put(0, 4);
    cSegmentsResult r = readSegments(bits, 1, 19);
    ASSERT_TRUE(r.ok) << r.error;
    // Neither the structured append header nor the application indicator 37 appears in the output.
    EXPECT_EQ(describe(r.segments), "2:ASCII:1%\x1D|");
}

TEST(qrSegments, EndsAtTheTerminatorOrTheLastFullModeIndicator) {
    cBitWriter bits;
    // The 38 bits pack into 5 codewords with 2 zero bits left over. That is too few for a 4-bit
    // mode indicator, so decoding stops there and still succeeds.
    bits.put(4, 4).put(1, 8).text("x").put(1, 4).put(1, 10).put(1, 4);  // 38 bits, no terminator
    std::vector<unsigned char> data = bits.codewords(0);
    std::vector<cQRSegment> segments;
    std::string error;
    ASSERT_TRUE(readQrSegments(data.data(), static_cast<int>(data.size()), 1, segments, error)) << error;
    EXPECT_EQ(describe(segments), "4:UTF-8:x|1:ASCII:1|");
}

TEST(qrSegments, MalformedStreamsFail) {
    // Each stream is passed unpadded at version 1, with the small count widths. The alphanumeric
    // pair limit is 44*45+44 = 2024, and only hanzi subset 1 is accepted.
    struct cBadCase {
        const char* title;
        cBitWriter bits;
    } cases[] = {
        {"unknown mode", cBitWriter().put(6, 4).put(0, 12)},
        {"numeric triple above 999", cBitWriter().put(1, 4).put(3, 10).put(1000, 10)},
        {"numeric pair above 99", cBitWriter().put(1, 4).put(2, 10).put(100, 7)},
        {"numeric digit above 9", cBitWriter().put(1, 4).put(1, 10).put(10, 4)},
        {"alphanumeric pair above 2024", cBitWriter().put(2, 4).put(2, 9).put(2025, 11)},
        {"alphanumeric single above 44", cBitWriter().put(2, 4).put(1, 9).put(45, 6)},
        {"byte count past the end", cBitWriter().put(4, 4).put(200, 8).text("ab")},
        {"kanji count past the end", cBitWriter().put(8, 4).put(100, 8).put(0, 13)},
        {"hanzi subset other than GB 2312", cBitWriter().put(13, 4).put(2, 4).put(1, 8).put(0, 13)},
        {"ECI designator of four bytes", cBitWriter().put(7, 4).put(0xE0, 8).put(0, 24)},
        {"truncated structured append", cBitWriter().put(3, 4).put(1, 4)},
    };
    for (const cBadCase& c : cases) {
        std::vector<unsigned char> data = c.bits.codewords(0);
        std::vector<cQRSegment> segments;
        std::string error;
        EXPECT_FALSE(readQrSegments(data.data(), static_cast<int>(data.size()), 1, segments, error)) << c.title;
        // A failure must also put a reason in error.
        EXPECT_FALSE(error.empty()) << c.title;
    }
    std::vector<cQRSegment> segments;
    std::string error;
    unsigned char one = 0x40;
    // Null data, a zero length and version 41 (one past the last version) must each be rejected.
    EXPECT_FALSE(readQrSegments(nullptr, 5, 1, segments, error));
    EXPECT_FALSE(readQrSegments(&one, 0, 1, segments, error));
    EXPECT_FALSE(readQrSegments(&one, 1, 41, segments, error));
}

TEST(qrSegments, ArbitraryCodewordsNeverReadPastTheData) {
    // Run under the address sanitizer: every length and version, random bits, no read past the buffer.
    unsigned seed = 99;
    for (int round = 0; round < 3000; round++) {
        // count and version both run 1..40 in step, so each length is tried with the version of
        // the same number.
        int count = 1 + round % 40;
        std::vector<unsigned char> data(static_cast<size_t>(count));
        // A linear congruential generator with a fixed seed gives the same bytes on each run; bits
        // 23..30 of each state become one codeword.
        for (unsigned char& b : data) b = static_cast<unsigned char>((seed = seed * 1103515245u + 12345u) >> 23);
        std::vector<cQRSegment> segments;
        std::string error;
        if (readQrSegments(data.data(), count, 1 + round % 40, segments, error)) {
            size_t total = 0;
            for (const cQRSegment& s : segments) total += s.bytes.size();
            // No mode packs more than three characters into 10 bits, so the decoded bytes stay
            // within 3/10 of the bit count; 10 codewords (80 bits) allow at most 24 bytes.
            EXPECT_LE(total * 10, static_cast<size_t>(count) * 8 * 3);  // densest: three digits per 10 bits
        }
    }
}

TEST(qrSegments, VersionFromDataCodewords) {
    // qrVersionFromCodewords needs an exact match: 19 at level L is version 1, while 20 at L
    // matches no version.
    EXPECT_EQ(qrVersionFromCodewords(19, 'L'), 1);
    EXPECT_EQ(qrVersionFromCodewords(16, 'M'), 1);
    // The same 16 codewords are version 1 at level M but need version 2 at level H.
    EXPECT_EQ(qrVersionFromCodewords(16, 'H'), 2);
    EXPECT_EQ(qrVersionFromCodewords(2956, 'L'), 40);
    EXPECT_EQ(qrVersionFromCodewords(1276, 'H'), 40);
    EXPECT_EQ(qrVersionFromCodewords(1276, 'L'), 25);
    EXPECT_EQ(qrVersionFromCodewords(20, 'L'), 0);
    // An unknown level or a count of 0 gives 0.
    EXPECT_EQ(qrVersionFromCodewords(19, 'X'), 0);
    EXPECT_EQ(qrVersionFromCodewords(0, 'L'), 0);
    // Each level's counts grow with the version, so the version is unique.
    for (char level : {'L', 'M', 'Q', 'H'})
        for (int v = 2; v <= 40; v++) EXPECT_GT(qrDataCodewords(v, level), qrDataCodewords(v - 1, level));
}

}  // namespace
