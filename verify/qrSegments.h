// qrSegments: the segment structure of a QR symbol, read from its error-corrected data codewords.
// The decoding library hands back the symbol's data codewords but joins the segments into one byte
// string; the text step needs each segment on its own, with the character set its bytes are in.
#pragma once

#include <string>
#include <vector>

// Mode indicators of the segments that carry data.
enum eQRMode {
    QR_MODE_NUMERIC = 1,
    QR_MODE_ALPHANUMERIC = 2,
    QR_MODE_BYTE = 4,
    QR_MODE_KANJI = 8,
    QR_MODE_HANZI = 13,
};

// One decoded segment. Numeric and alphanumeric segments hold their characters, Kanji segments their
// Shift_JIS bytes, Hanzi segments their GB 2312 bytes, byte segments their bytes as stored.
struct cQRSegment {
    int mode = 0;
    std::string bytes;
    const char* charset = nullptr;  // converter name; null: the bytes are binary and pass unchanged
};

// Number of data codewords of a symbol version (1..40) at an error correction level ('L', 'M', 'Q', 'H');
// 0 for anything else.
int qrDataCodewords(int version, char ecLevel);

// The version whose symbol holds exactly count data codewords at ecLevel; 0 when there is none.
int qrVersionFromCodewords(int count, char ecLevel);

// The converter name for the character set an ECI designator names; null for binary data (899) and
// designators without a character set.
const char* qrEciCharset(int eci);

// Reads the segments of a symbol of the given version from its count data codewords. Byte segments take
// the character set of the last ECI before them, "UTF-8" when there is none. Returns false with a reason
// in error when the bit stream is malformed (unknown mode, a count that runs past the data, digits or
// characters out of range).
bool readQrSegments(const unsigned char* codewords, int count, int version, std::vector<cQRSegment>& segments,
                    std::string& error);
