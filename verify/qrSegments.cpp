/*
 * Reads the bit stream of a QR symbol's data codewords into a list of segments, each holding its
 * decoded bytes and the character set they are in. readQrSegments reads a 4-bit mode indicator at
 * a time through one cQRBitReader that all the per-mode readers share. Structured append, FNC1 and
 * ECI indicators change state that carries over to the segments after them. A data mode reads a
 * character count, whose width depends on the version group, and then hands the bit reader to its
 * mode's reader. The tables turn a version and level into a data codeword count, and an ECI number
 * into a converter name.
 */
#include "verify/qrSegments.h"

#include <cstring>

namespace {

// Data codewords per version 1..40, one row per error correction level L, M, Q, H.
const short dataCodewordTable[4][40] = {
    {19, 34, 55, 80, 108, 136, 156, 194, 232, 274, 324, 370, 428, 461, 523, 589, 647, 721, 795, 861,
     932, 1006, 1094, 1174, 1276, 1370, 1468, 1531, 1631, 1735, 1843, 1955, 2071, 2191, 2306, 2434, 2566,
     2702, 2812, 2956},
    {16, 28, 44, 64, 86, 108, 124, 154, 182, 216, 254, 290, 334, 365, 415, 453, 507, 563, 627, 669,
     714, 782, 860, 914, 1000, 1062, 1128, 1193, 1267, 1373, 1455, 1541, 1631, 1725, 1812, 1914, 1992,
     2102, 2216, 2334},
    {13, 22, 34, 48, 62, 76, 88, 110, 132, 154, 180, 206, 244, 261, 295, 325, 367, 397, 445, 485,
     512, 568, 614, 664, 718, 754, 808, 871, 911, 985, 1033, 1115, 1171, 1231, 1286, 1354, 1426, 1502,
     1582, 1666},
    {9, 16, 26, 36, 46, 60, 66, 86, 100, 122, 140, 158, 180, 197, 223, 253, 283, 313, 341, 385,
     406, 442, 464, 514, 538, 596, 628, 661, 701, 745, 793, 845, 901, 961, 986, 1054, 1096, 1142,
     1222, 1276},
};

// A zero ecLevel is turned away before strchr, because strchr would find the string's terminator
// and give row 4, past the table's end.
int levelRow(char ecLevel) {
    const char* levels = "LMQH";
    const char* at = ecLevel ? strchr(levels, ecLevel) : nullptr;
    return at ? static_cast<int>(at - levels) : -1;
}

struct cEciName {
    int eci;
    const char* charset;
};

// Numbers missing from this list, such as 14 or 19, get a null charset from qrEciCharset.
const cEciName eciNames[] = {
    {0, "CP437"},       {1, "ISO8859-1"},   {2, "CP437"},       {3, "ISO8859-1"},   {4, "ISO8859-2"},
    {5, "ISO8859-3"},   {6, "ISO8859-4"},   {7, "ISO8859-5"},   {8, "ISO8859-6"},   {9, "ISO8859-7"},
    {10, "ISO8859-8"},  {11, "ISO8859-9"},  {12, "ISO8859-10"}, {13, "ISO8859-11"}, {15, "ISO8859-13"},
    {16, "ISO8859-14"}, {17, "ISO8859-15"}, {18, "ISO8859-16"}, {20, "SHIFT_JIS"},  {21, "CP1250"},
    {22, "CP1251"},     {23, "CP1252"},     {24, "CP1256"},     {25, "UTF-16BE"},   {26, "UTF-8"},
    {27, "ASCII"},      {28, "BIG5"},       {29, "GB18030"},    {30, "EUC-KR"},     {170, "ASCII"},
};

// Reads the symbol's data most significant bit first, never past its end.
class cQRBitReader {
public:
    // A count of zero or less leaves no bits, so every read fails.
    cQRBitReader(const unsigned char* data, int count) : data(data), bitCount(count > 0 ? count * 8 : 0) {}

    int available() const { return bitCount - bitPos; }

    // The next n (1..24) bits as a number; false when fewer than n bits are left.
    bool read(int n, int& value) {
        value = 0;
        // n is capped at 24 so the value built by shifting stays within int.
        if (n < 1 || n > 24 || available() < n) return false;
        for (int i = 0; i < n; i++, bitPos++) {
            // bitPos >> 3 picks the byte and 7 - (bitPos & 7) picks the bit, most significant
            // first. For example, the first 4 bits of byte 0x41 read as 0100, which is 4, byte
            // mode.
            int bit = (data[bitPos >> 3] >> (7 - (bitPos & 7))) & 1;
            value = (value << 1) | bit;
        }
        return true;
    }

private:
    const unsigned char* data;
    int bitCount;
    int bitPos = 0;
};

// A 6-bit value, or each half of an 11-bit pair, indexes this list of 45 characters.
const char alphanumericChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";

// Width of the character count field of a mode for a version group (1-9, 10-26, 27-40).
int countBits(int mode, int version) {
    // For example, version 10 falls in group 1, so a byte count takes 16 bits.
    int group = version <= 9 ? 0 : version <= 26 ? 1 : 2;
    static const int numeric[] = {10, 12, 14}, alphanumeric[] = {9, 11, 13}, byte[] = {8, 16, 16},
                     doubleByte[] = {8, 10, 12};
    switch (mode) {
    case QR_MODE_NUMERIC: return numeric[group];
    case QR_MODE_ALPHANUMERIC: return alphanumeric[group];
    case QR_MODE_BYTE: return byte[group];
    // Both Kanji and Hanzi take the double-byte widths.
    default: return doubleByte[group];
    }
}

bool readNumeric(cQRBitReader& bits, int count, std::string& out) {
    while (count > 0) {
        // Three digits fit in 10 bits, two in 7 and one in 4. A count of 5 reads 3 digits and then
        // 2, 17 bits in all. Values at or above the limit, such as 1000 in 10 bits, are rejected.
        int digits = count >= 3 ? 3 : count;
        int width = digits == 3 ? 10 : digits == 2 ? 7 : 4;
        int limit = digits == 3 ? 1000 : digits == 2 ? 100 : 10;
        int value;
        if (!bits.read(width, value) || value >= limit) return false;
        char text[3];
        // Digits are written from the right, so leading zeros stay: the value 7 read as three
        // digits gives "007".
        for (int i = digits - 1; i >= 0; i--, value /= 10) text[i] = static_cast<char>('0' + value % 10);
        out.append(text, digits);
        count -= digits;
    }
    return true;
}

bool readAlphanumeric(cQRBitReader& bits, int count, bool fnc1, std::string& out) {
    std::string chars;
    while (count > 0) {
        // For example, the 11-bit value 1000 gives 1000 / 45 = 22, which is 'M', and 1000 % 45 =
        // 10, which is 'A': "MA".
        int pair = count >= 2;
        int value;
        if (!bits.read(pair ? 11 : 6, value)) return false;
        if (pair) {
            if (value >= 45 * 45) return false;
            chars += alphanumericChars[value / 45];
            chars += alphanumericChars[value % 45];
        } else {
            if (value >= 45) return false;
            chars += alphanumericChars[value];
        }
        count -= pair ? 2 : 1;
    }
    // fnc1 stays set from its indicator onward, so every later alphanumeric segment is mapped too.
    // For example, "A%B%%" becomes "A", GS, "B", "%".
    if (fnc1) {
        // Under FNC1 a single '%' stands for the GS separator and "%%" for a '%'. The text is mapped in one
        // pass: erasing in place would move the rest of the text for every "%%".
        std::string mapped;
        mapped.reserve(chars.size());
        for (size_t i = 0; i < chars.size(); i++) {
            if (chars[i] != '%') {
                mapped += chars[i];
            } else if (i + 1 < chars.size() && chars[i + 1] == '%') {
                mapped += '%';
                i++;
            } else {
                mapped += '\x1D';
            }
        }
        chars.swap(mapped);
    }
    out += chars;
    return true;
}

// Kanji and Hanzi characters: 13 bits each, expanded to a two-byte code of their character set.
bool readDoubleByte(cQRBitReader& bits, int count, bool kanji, std::string& out) {
    // The count is checked once before the loop, so the reads inside cannot fail. The count field
    // is at most 12 bits wide, so count * 13 cannot overflow.
    if (count * 13 > bits.available()) return false;
    for (int i = 0; i < count; i++) {
        int value;
        bits.read(13, value);
        int code;
        if (kanji) {
            // For example, in Kanji the value 0 becomes 0x8140. In Hanzi the value 0 becomes
            // 0xA1A1.
            code = ((value / 0xC0) << 8) | (value % 0xC0);
            code += code < 0x1F00 ? 0x8140 : 0xC140;
        } else {
            code = ((value / 0x60) << 8) | (value % 0x60);
            code += code < 0x0A00 ? 0xA1A1 : 0xA6A1;
        }
        // The high byte comes first.
        out += static_cast<char>((code >> 8) & 0xFF);
        out += static_cast<char>(code & 0xFF);
    }
    return true;
}

bool readBytes(cQRBitReader& bits, int count, std::string& out) {
    // The count field is at most 16 bits wide, so count * 8 stays well within int.
    if (count * 8 > bits.available()) return false;
    for (int i = 0; i < count; i++) {
        int value;
        bits.read(8, value);
        out += static_cast<char>(value);
    }
    return true;
}

// An ECI designator: one, two or three bytes, told apart by the leading bits of the first.
bool readEci(cQRBitReader& bits, int& eci) {
    // A leading 0 bit gives a 7-bit number, 10 gives 14 bits using the next byte, and 110 gives 21
    // bits using the next two bytes. For example, 0x81 followed by 0x23 gives 0x123. Any other
    // lead is malformed.
    int first, rest;
    if (!bits.read(8, first)) return false;
    if ((first & 0x80) == 0) {
        eci = first;
        return true;
    }
    if ((first & 0xC0) == 0x80) {
        if (!bits.read(8, rest)) return false;
        eci = ((first & 0x3F) << 8) | rest;
        return true;
    }
    if ((first & 0xE0) == 0xC0) {
        if (!bits.read(16, rest)) return false;
        eci = ((first & 0x1F) << 16) | rest;
        return true;
    }
    return false;
}

// Sets the reason and returns false, so a caller can write return fail(...) in one step.
bool fail(std::string& error, const char* reason) {
    error = reason;
    return false;
}

}  // namespace

int qrDataCodewords(int version, char ecLevel) {
    int row = levelRow(ecLevel);
    if (row < 0 || version < 1 || version > 40) return 0;
    return dataCodewordTable[row][version - 1];
}

// Each row rises with the version, so at most the first match is returned. A count of zero or less
// never matches.
int qrVersionFromCodewords(int count, char ecLevel) {
    for (int version = 1; version <= 40; version++)
        if (count > 0 && qrDataCodewords(version, ecLevel) == count) return version;
    return 0;
}

// The search is linear, and the first entry with the number wins.
const char* qrEciCharset(int eci) {
    for (const cEciName& entry : eciNames)
        if (entry.eci == eci) return entry.charset;
    return nullptr;
}

bool readQrSegments(const unsigned char* codewords, int count, int version, std::vector<cQRSegment>& segments,
                    std::string& error) {
    // Cleared first, so segments never keeps results from an earlier call. After a failure it
    // holds the segments read before the fault.
    segments.clear();
    if (!codewords || count < 1 || version < 1 || version > 40) return fail(error, "no symbol data");
    cQRBitReader bits(codewords, count);
    // Byte segments without an ECI are taken as UTF-8, never as a guessed ISO 8859-1 or Shift_JIS: such a
    // guess converts a binary payload piece "successfully" and rewrites its bytes, whereas valid UTF-8
    // converts to itself and anything else passes unchanged.
    const char* byteCharset = "UTF-8";
    bool fnc1 = false;
    int mode;
    // The read ends at the terminator mode 0 or when fewer than 4 bits remain, which covers a
    // trailing pad shorter than an indicator.
    while (bits.available() >= 4 && bits.read(4, mode) && mode != 0) {
        int value;
        switch (mode) {
        case 3:  // structured append: symbol position, count and parity
            // The 16 bits are skipped and not kept.
            if (!bits.read(16, value)) return fail(error, "truncated structured append header");
            continue;
        case 5:  // FNC1 in first position
            fnc1 = true;
            continue;
        case 9:  // FNC1 in second position, followed by its application indicator
            fnc1 = true;
            if (!bits.read(8, value)) return fail(error, "truncated application indicator");
            continue;
        case 7:
            if (!readEci(bits, value)) return fail(error, "malformed ECI designator");
            // The charset holds for every later byte segment until the next ECI. An ECI without a
            // name makes it null, so those bytes pass unchanged.
            byteCharset = qrEciCharset(value);
            continue;
        case QR_MODE_NUMERIC:
        case QR_MODE_ALPHANUMERIC:
        case QR_MODE_BYTE:
        case QR_MODE_KANJI:
        case QR_MODE_HANZI:
            break;
        default:
            return fail(error, "unknown segment mode");
        }
        // Only the subset indicator 1 is accepted, and Hanzi bytes are then labeled GBK.
        if (mode == QR_MODE_HANZI && (!bits.read(4, value) || value != 1))
            return fail(error, "unsupported Hanzi subset");
        int characters;
        if (!bits.read(countBits(mode, version), characters)) return fail(error, "truncated character count");
        cQRSegment segment;
        segment.mode = mode;
        bool ok;
        switch (mode) {
        case QR_MODE_NUMERIC:
            ok = readNumeric(bits, characters, segment.bytes);
            // Numeric and alphanumeric output is labeled ASCII.
            segment.charset = "ASCII";
            break;
        case QR_MODE_ALPHANUMERIC:
            ok = readAlphanumeric(bits, characters, fnc1, segment.bytes);
            segment.charset = "ASCII";
            break;
        case QR_MODE_BYTE:
            ok = readBytes(bits, characters, segment.bytes);
            segment.charset = byteCharset;
            break;
        case QR_MODE_KANJI:
            ok = readDoubleByte(bits, characters, true, segment.bytes);
            segment.charset = "SHIFT_JIS";
            break;
        default:
            ok = readDoubleByte(bits, characters, false, segment.bytes);
            segment.charset = "GBK";
            break;
        }
        // A fault in any one segment ends the whole read.
        if (!ok) return fail(error, "segment data malformed or past the end of the symbol");
        segments.push_back(std::move(segment));
    }
    return true;
}
