// BER-TLV element: decode, child walk, flat scan and DER encoding on hand-written byte examples.
#include "util/cDerAny.h"
#include "util/cDerBlob.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/util/utilTestSupport.h"

using utiltest::fromHex;
using utiltest::toHex;

namespace {

// Renders only the first blobLen bytes as hex, so any terminating or spare byte past the length
// stays out of the comparison.
std::string blobHex(const cDerBlob& blob) { return toHex(blob.blobBuf, blob.blobLen); }

// One decode expectation: the input hex, how many bytes to hand over, the tag and class the caller
// demands, and the fields the element must expose when decoding succeeds; rows that expect failure
// leave the remaining numbers at zero and they go unchecked.
struct DecodeCase {
    const char* hex;
    int len;  // bytes handed to decode; -1 for all of them
    // In the table, 0 goes with elements of any tag number, while a nonzero number that differs
    // from the element's own, as 3 against an INTEGER, makes decoding fail.
    int expectedTag;
    // Compared together with the constructed bit: 0xA0 rejects the primitive 80 01 05, while 0x10
    // in the row above accepts it.
    uint32_t expectedClass;
    bool ok;
    // The lead-byte pair records an octet taken off the front of the value: the unused-bits octet
    // of a primitive BIT STRING (06 in 03 03 06 6e 5d) or a leading 00 of an OCTET STRING (04 05
    // 00 01 02 03 04 gives value 01020304); 04 02 01 00 keeps its whole value.
    int tagClass, tagNumber, valueLen, leadByte, hasLeadByte;  // checked when ok
    const char* value;                                          // value bytes after the lead byte
};

TEST(cDerAny, DecodeTable) {
    // High tag numbers keep the 0x1F marker in the reported number, as 0x1F01 for 5F 01 and 0x1F42
    // for 7F 42, so demanding 0x5F01 fails; length rows cover short form, 0x80 taken as empty,
    // non-minimal long forms that still fit, and lengths that are negative, wider than 32 bits or
    // longer than the data.
    const DecodeCase cases[] = {
        {"3003020105", -1, 16, 0x20, true, 0x20, 16, 3, 0, 0, "020105"},
        {"5f0102aabb", -1, 0x1F01, 0, true, 0x40, 0x1F01, 2, 0, 0, "aabb"},
        {"5f0102aabb", -1, 0x5F01, 0, false, 0, 0, 0, 0, 0, ""},
        {"5f810101aa", -1, 0, 0, true, 0x40, 0xF8081, 1, 0, 0, "aa"},
        {"7f4200", -1, 0x1F42, 0x60, true, 0x60, 0x1F42, 0, 0, 0, ""},
        {"04050001020304", -1, 0, 0, true, 0x00, 4, 4, 0, 1, "01020304"},
        {"04020100", -1, 0, 0, true, 0x00, 4, 2, 0, 0, "0100"},
        {"0303066e5d", -1, 0, 0, true, 0x00, 3, 2, 6, 1, "6e5d"},
        {"0400", -1, 0, 0, true, 0x00, 4, 0, 0, 0, ""},
        {"0300", -1, 0, 0, true, 0x00, 3, 0, 0, 0, ""},
        {"230303006e", -1, 0, 0, true, 0x20, 3, 3, 0, 0, "03006e"},  // constructed BIT STRING kept whole
        {"8302006e", -1, 0, 0, true, 0x80, 3, 2, 0, 0, "006e"},      // [3] kept whole
        {"04050102", -1, 0, 0, false, 0, 0, 0, 0, 0, ""},            // value runs past the data
        {"0482000501", -1, 0, 0, false, 0, 0, 0, 0, 0, ""},          // the same in the long form
        {"048200050102030405", -1, 0, 0, true, 0, 4, 5, 0, 0, "0102030405"},
        {"0481", -1, 0, 0, false, 0, 0, 0, 0, 0, ""},                // length octets past the data
        {"04", -1, 0, 0, false, 0, 0, 0, 0, 0, ""},                  // no length octet
        {"5f", -1, 0, 0, false, 0, 0, 0, 0, 0, ""},                  // tag runs past the data
        {"5f81", -1, 0, 0, false, 0, 0, 0, 0, 0, ""},
        {"0480", -1, 0, 0, true, 0, 4, 0, 0, 0, ""},                 // 0x80: no length octets, empty
        {"0484ffffffff00", -1, 0, 0, false, 0, 0, 0, 0, 0, ""},      // negative length
        {"048501000000010a", -1, 0, 0, false, 0, 0, 0, 0, 0, ""},    // length beyond 32 bits
        {"04850000000001aa", -1, 0, 0, true, 0, 4, 1, 0, 0, "aa"},   // non-minimal but fitting
        {"800105", -1, 0, 0x10, true, 0x80, 0, 1, 0, 0, "05"},      // class below 0x20 accepts any
        {"800105", -1, 0, 0xA0, false, 0, 0, 0, 0, 0, ""},          // constructed bit is part of the class
        {"a0020500", -1, 0, 0xA0, true, 0xA0, 0, 2, 0, 0, "0500"},
        {"020105", -1, 3, 0, false, 0, 0, 0, 0, 0, ""},
        {"", 0, 0, 0, false, 0, 0, 0, 0, 0, ""},
        {"3003020105", 4, 0, 0, false, 0, 0, 0, 0, 0, ""},
    };
    // Every row runs against a freshly constructed element, so no field can carry over from an
    // earlier row.
    for (const DecodeCase& c : cases) {
        std::vector<unsigned char> bytes = fromHex(c.hex);
        // The length passed below never covers this 0xEE, so a decoder that reads or keeps it
        // produces wrong hex or a wrong length.
        bytes.push_back(0xEE);  // a byte that must never be part of the element
        // With -1 the whole hex is handed over but not the extra byte; the "3003020105" row with 4
        // cuts the element's last octet and must fail.
        int len = c.len < 0 ? (int)bytes.size() - 1 : c.len;
        cDerAny any;
        bool ok = any.decode(reinterpret_cast<const char*>(bytes.data()), len, c.expectedTag, c.expectedClass);
        ASSERT_EQ(ok, c.ok) << c.hex;
        // A failed decode must leave no partial value behind: the pointer is null and the length
        // zero.
        if (!ok) {
            EXPECT_EQ(any.valueData, nullptr) << c.hex;
            EXPECT_EQ(any.valueLen, 0) << c.hex;
            continue;
        }
        EXPECT_EQ(any.tagClass, c.tagClass) << c.hex;
        EXPECT_EQ(any.tagNumber, c.tagNumber) << c.hex;
        EXPECT_EQ(any.valueLen, c.valueLen) << c.hex;
        EXPECT_EQ(any.leadByte, c.leadByte) << c.hex;
        EXPECT_EQ(any.hasLeadByte, c.hasLeadByte != 0) << c.hex;
        // An empty value with no lead byte, as in 04 00 or 04 80, exposes a null pointer rather
        // than one into the buffer.
        if (c.valueLen == 0 && !c.hasLeadByte) {
            EXPECT_EQ(any.valueData, nullptr) << c.hex;
        }
        // For the empty rows this relies on toHex giving an empty string for a null pointer with
        // length 0.
        EXPECT_EQ(toHex(any.valueData, any.valueLen), c.value) << c.hex;
    }
}

// Both inputs must be refused before anything is stored, which the check on tlvData below
// confirms.
TEST(cDerAny, DecodeRejectsNullAndNegativeLength) {
    cDerAny any;
    EXPECT_FALSE(any.decode(nullptr, 5));
    // The literal carries its terminator, so four bytes exist, yet a length of -1 must still be
    // refused.
    const char data[] = "\x02\x01\x05";
    EXPECT_FALSE(any.decode(data, -1));
    EXPECT_EQ(any.tlvData, nullptr);  // untouched
}

// Walks the children of the decoded element; returns the children's hex and the final len.
std::string walk(const char* hex, int* finalLen) {
    // The helper returns "undecodable" when the outer element itself is refused, which no table
    // row expects.
    std::vector<unsigned char> bytes = fromHex(hex);
    cDerAny any;
    if (!any.decode(reinterpret_cast<const char*>(bytes.data()), (int)bytes.size())) return "undecodable";
    std::string out;
    const char* start = nullptr;
    // Starts at 99 so the table can see what nextChild leaves behind: 0 after the last child ends
    // exactly at the parent's end, -1 after a malformed child.
    int len = 99;
    while (any.nextChild(&start, &len)) out += (out.empty() ? "" : " ") + toHex(start, len);
    *finalLen = len;
    return out;
}

// Each child is reported as its whole TLV, header included, and the walk stops at the first child
// that does not fit inside the parent.
TEST(cDerAny, NextChildTable) {
    // Edge rows: a long-form empty child (04 81 00) is refused as the last child but accepted when
    // another follows; a universal primitive like INTEGER yields no children, while a primitive
    // context-specific [0] is walked; an empty SEQUENCE 30 00 yields none and a final length of 0.
    struct Case { const char* hex; const char* children; int finalLen; } cases[] = {
        {"3003020105", "020105", 0},
        {"3006020105020107", "020105 020107", 0},
        {"30020400", "0400", 0},
        {"3003048100", "", -1},            // long-form empty child at the very end is refused
        {"3006048100010100", "048100 010100", 0},  // but accepted when something follows
        {"3004048101aa", "048101aa", 0},
        {"3003020205", "", -1},            // child overruns its parent
        {"300101", "", -1},                // child without a length octet
        {"30025f01", "", -1},              // child's tag fills the rest, no length
        {"30045f010200", "", -1},          // 5F 01 02 then value past the parent
        {"30045f0101aa", "5f0101aa", 0},
        {"3003048401", "", -1},            // long-form length octets cut by the parent's end
        {"020105", "", -1},                // a universal primitive has no children
        {"8003020105", "020105", 0},       // primitive context-specific is walked
        {"3000", "", 0},
        {"3007048400000001aa", "048400000001aa", 0},
    };
    for (const Case& c : cases) {
        int finalLen = 99;
        EXPECT_EQ(walk(c.hex, &finalLen), c.children) << c.hex;
        EXPECT_EQ(finalLen, c.finalLen) << c.hex;
    }
    // On an element that was never decoded, null output pointers make nextChild return false.
    cDerAny any;
    EXPECT_FALSE(any.nextChild(nullptr, nullptr));
}

TEST(cDerAny, ScanTable) {
    // Each element appears as "class tag hex"; for the high-tag-number elements the class prints
    // as 4000 and 6000, and a malformed element or stray trailing byte ends the scan with false
    // after the elements read so far.
    struct Case { const char* hex; std::vector<std::string> elements; bool endsOk; } cases[] = {
        {"5f0101077f4200", {"4000 1f01 5f010107", "6000 1f42 7f4200"}, true},
        {"3003020105a000020107", {"20 10 3003020105", "a0 0 a000", "0 2 020107"}, true},
        {"5f01030102", {}, false},            // element runs past the data
        {"3003020105ff", {"20 10 3003020105"}, false},  // trailing byte without a length octet
        {"", {}, true},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = fromHex(c.hex);
        cDerAny scan;
        scan.beginScan(reinterpret_cast<const char*>(bytes.data()), (int)bytes.size());
        std::vector<std::string> got;
        uint32_t cls = 0, tag = 0;
        const char* start = nullptr;
        int len = 0;
        bool ok;
        char line[64];
        // scanNext returns true with class kScanEnd at a clean end and false on malformed data, so
        // ok tells the two ways out of the loop apart.
        while ((ok = scan.scanNext(&cls, &tag, &start, &len)) && cls != cDerAny::kScanEnd) {
            snprintf(line, sizeof(line), "%x %x ", cls, tag);
            // The class and tag are printed in hex; 64 bytes hold both numbers, and the element's
            // hex is added afterwards as a std::string.
            got.push_back(line + toHex(start, len));
        }
        EXPECT_EQ(got, c.elements) << c.hex;
        EXPECT_EQ(ok, c.endsOk) << c.hex;
        // A clean end also resets the tag, start and length outputs to zero and null.
        if (ok) {
            EXPECT_EQ(tag, 0u);
            EXPECT_EQ(start, nullptr);
            EXPECT_EQ(len, 0);
        }
    }
    // A null buffer with a positive length must not be read: the first call succeeds and reports
    // class 0x999.
    cDerAny scan;
    scan.beginScan(nullptr, 5);
    uint32_t cls = 0, tag = 0;
    const char* start = nullptr;
    int len = 0;
    EXPECT_TRUE(scan.scanNext(&cls, &tag, &start, &len));
    EXPECT_EQ(cls, 0x999u);
    // The scanned element's own fields follow the element.
    std::vector<unsigned char> bytes = fromHex("7f4200");
    // After a successful scanNext the scanner's own tagClass and tagNumber describe the element
    // just read, here 0x60 and 0x1F42 for 7F 42 00.
    scan.beginScan(reinterpret_cast<const char*>(bytes.data()), 3);
    EXPECT_TRUE(scan.scanNext(&cls, &tag, &start, &len));
    EXPECT_EQ(scan.tagClass, 0x60);
    EXPECT_EQ(scan.tagNumber, 0x1F42);
}

TEST(cDerAny, EncodeTable) {
    // Encodes into a fresh blob each time, so each expectation sees only one element's bytes.
    auto encodeWith = [](cDerAny& any, int tag, uint32_t cls) {
        cDerBlob out;
        EXPECT_TRUE(any.encodeTo(&out, tag, cls));
        return blobHex(out);
    };
    cDerAny a;
    // Leading zero octets are dropped down to 80; since its top bit is set, hasLeadByte marks that
    // encoding needs a 00 sign octet, giving 02 02 00 80.
    EXPECT_TRUE(a.setIntegerBytes("\x00\x00\x80", 3));
    EXPECT_EQ(blobHex(a.content), "80");
    EXPECT_TRUE(a.hasLeadByte);
    EXPECT_EQ(encodeWith(a, 2, 0), "02020080");
    // All-zero input keeps one 00 octet, so zero encodes as 02 01 00 rather than with an empty
    // value.
    EXPECT_TRUE(a.setIntegerBytes("\x00\x00", 2));
    EXPECT_EQ(encodeWith(a, 2, 0), "020100");
    // 300 is 0x012C, two octets with a clear top bit, so no sign octet: 02 02 01 2c.
    EXPECT_TRUE(a.setInteger(300));
    EXPECT_EQ(encodeWith(a, 2, 0), "0202012c");
    EXPECT_TRUE(a.setInteger(0));
    EXPECT_EQ(encodeWith(a, 2, 0), "020100");
    EXPECT_TRUE(a.setInteger(0x7F));
    EXPECT_EQ(encodeWith(a, 2, 0), "02017f");
    // 0xFFFFFFFF fills four octets with the top bit set, so a 00 is prepended and the length
    // becomes 5.
    EXPECT_TRUE(a.setInteger(0xFFFFFFFFll));
    EXPECT_EQ(encodeWith(a, 2, 0), "020500ffffffff");
    // A null pointer or a zero length is refused instead of producing an empty INTEGER.
    EXPECT_FALSE(a.setIntegerBytes(nullptr, 3));
    EXPECT_FALSE(a.setIntegerBytes("\x01", 0));

    // In these cases 1 encodes as FF, while 2 encodes as 00.
    EXPECT_TRUE(a.setBoolean(1));
    EXPECT_EQ(encodeWith(a, 1, 0), "0101ff");
    EXPECT_TRUE(a.setBoolean(2));
    EXPECT_EQ(encodeWith(a, 1, 0), "010100");

    // A default-constructed element has no content and encodes as an empty value under the given
    // tag, here NULL as 05 00.
    cDerAny null;
    EXPECT_EQ(encodeWith(null, 5, 0), "0500");

    // 200 exceeds 127, so the length takes the long form 81 c8; 300 needs two octets, 82 01 2c,
    // making a header of 4 bytes before the 300 content bytes.
    cDerAny big;
    std::string content200(200, 'x'), content300(300, 'y');
    EXPECT_TRUE(big.setContent(content200.data(), 200, 4, false));
    EXPECT_EQ(encodeWith(big, 4, 0).substr(0, 6), "0481c8");
    EXPECT_TRUE(big.setContent(content300.data(), 300, 4, false));
    std::string enc300 = encodeWith(big, 4, 0);
    EXPECT_EQ(enc300.substr(0, 8), "0482012c");
    EXPECT_EQ(enc300.size(), (4 + 300) * 2u);

    cDerAny bits;  // a BIT STRING always gets its unused-bits octet
    // Two content bytes plus the added 00 octet give a length of 3; the fourth argument does not
    // change that octet in either call.
    EXPECT_TRUE(bits.setContent("\xAB\xCD", 2, 3, true));
    EXPECT_EQ(encodeWith(bits, 3, 0), "030300abcd");
    EXPECT_TRUE(bits.setContent("\xAB", 1, 3, false));
    EXPECT_EQ(encodeWith(bits, 3, 0), "030200ab");

    // The tag and class come from encodeTo, not from setContent, so one content serves both as a
    // SEQUENCE (30) and as a constructed [0] (a0).
    cDerAny seq;  // a constructed element under tag 16 class 0x20
    EXPECT_TRUE(seq.setContent("\x02\x01\x05", 3, 16, false));
    EXPECT_EQ(encodeWith(seq, 16, 0x20), "3003020105");
    EXPECT_EQ(encodeWith(seq, 0, 0xA0), "a003020105");

    // Appending to a blob keeps what was there.
    cDerBlob out;
    // The 0x30 already in the blob stays in front; encodeTo adds the element after it.
    EXPECT_TRUE(out.append("\x30", 1));
    EXPECT_TRUE(seq.encodeTo(&out, 16, 0x20));
    EXPECT_EQ(blobHex(out), "303003020105");
    EXPECT_FALSE(seq.encodeTo(nullptr, 16, 0x20));

    char header[16];
    // encodeHeader returns the number of header bytes written, 0 for a null buffer; a length of
    // 0x10000 needs three length octets, 83 01 00 00, so with the tag octet the header is 5 bytes.
    EXPECT_EQ(seq.encodeHeader(nullptr, 3), 0);
    EXPECT_EQ(seq.encodeHeader(header, 0x10000), 5);
    EXPECT_EQ(toHex(header, 5), "3083010000");
}

// Decoding and encoding with the decoded tag and class must give back the exact input, including
// stripped lead bytes, high tag numbers and long-form lengths.
TEST(cDerAny, DecodedElementsReencodeAsRead) {
    const char* examples[] = {
        "3003020105", "04050001020304", "04020100", "0303066e5d", "0400", "030100",
        "5f0102aabb", "5f810101aa", "7f4200", "a0020500", "0500", "0201ff",
    };
    std::vector<std::string> all(examples, examples + sizeof(examples) / sizeof(examples[0]));
    // Adds an OCTET STRING of 200 bytes of 0x11 whose length needs the long form 81 c8.
    all.push_back("0481c8" + std::string(400, '1'));
    for (const std::string& hex : all) {
        std::vector<unsigned char> bytes = fromHex(hex);
        cDerAny any;
        ASSERT_TRUE(any.decode(reinterpret_cast<const char*>(bytes.data()), (int)bytes.size())) << hex;
        cDerBlob out;
        EXPECT_TRUE(any.encodeTo(&out, any.tagNumber, any.tagClass)) << hex;
        EXPECT_EQ(blobHex(out), hex);
    }
}

// A four-octet value reaches 4294967295; the five-octet value gives 0, as does the empty INTEGER
// 02 00.
TEST(cDerAny, ValueAsUInt) {
    struct Case { const char* hex; uint32_t value; } cases[] = {
        {"0204ffffffff", 4294967295u}, {"020500ffffffff", 0}, {"020101", 1}, {"0202012c", 300}, {"0200", 0},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = fromHex(c.hex);
        cDerAny any;
        ASSERT_TRUE(any.decode(reinterpret_cast<const char*>(bytes.data()), (int)bytes.size()));
        EXPECT_EQ(any.valueAsUInt(), c.value) << c.hex;
    }
    // setInteger stores content, and valueAsUInt reads that content on an element that was never
    // decoded.
    cDerAny set;  // content takes precedence over a decoded value
    set.setInteger(70000);
    EXPECT_EQ(set.valueAsUInt(), 70000u);
}

TEST(cDerBlob, StorageRules) {
    cDerBlob blob;
    EXPECT_EQ(blob.blobLen, 0);
    EXPECT_EQ(blob.blobBuf, nullptr);
    // Allocating zero bytes still yields a buffer, holding one zero byte, so the buffer can be
    // read as an empty C string.
    EXPECT_TRUE(blob.allocate(0));
    ASSERT_NE(blob.blobBuf, nullptr);
    EXPECT_EQ(blob.blobBuf[0], 0);
    // Negative sizes and lengths, null sources and zero-length appends are all refused.
    EXPECT_FALSE(blob.allocate(-1));
    EXPECT_FALSE(blob.set(nullptr, 1));
    EXPECT_FALSE(blob.set("a", -1));
    EXPECT_TRUE(blob.set("abc", 3));
    EXPECT_FALSE(blob.append("d", 0));
    EXPECT_FALSE(blob.append(nullptr, 1));
    EXPECT_TRUE(blob.append("de", 2));
    // The buffer stays zero-terminated after set and append, which lets it be read as a C string.
    EXPECT_EQ(std::string(blob.blobBuf), "abcde");
    EXPECT_EQ(blob.blobLen, 5);
    // Appending from the blob's own buffer must copy the two bytes even though the storage grows
    // during the call.
    EXPECT_TRUE(blob.append(blob.blobBuf, 2));  // from its own storage
    EXPECT_EQ(std::string(blob.blobBuf), "abcdeab");
    // The copy owns its own buffer with the same bytes.
    cDerBlob copy(blob);
    EXPECT_NE(copy.blobBuf, blob.blobBuf);
    EXPECT_EQ(std::string(copy.blobBuf), "abcdeab");
    // A sized blob holds four zero bytes plus a terminating zero, so reading five bytes stays
    // inside it.
    cDerBlob sized(4);
    EXPECT_EQ(sized.blobLen, 4);
    EXPECT_EQ(toHex(sized.blobBuf, 5), "0000000000");
    // clear releases the buffer and leaves the pointer null.
    sized.clear();
    EXPECT_EQ(sized.blobBuf, nullptr);
}

}  // namespace
