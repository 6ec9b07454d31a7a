// Per-object keys, AES-CBC decryption with its padding rules, and the decryption of an image object's
// private entries, stream and palette.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pdf/cPdfObject.h"
#include "tests/pdf/pdfTestSupport.h"
#include "util/zeroedStorage.h"

using pdftest::bytesOf;
using pdftest::hexOf;
using pdftest::octalEscaped;
using pdftest::pkcs5;
using pdftest::stringOf;

namespace {
// Every ciphertext in these tests starts with this one fixed IV, so each encryption is repeatable
// and its first 16 bytes are known.
const unsigned char kIv[16] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
                               0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF};

// IV followed by the AES-128-CBC encryption of blocks that the caller has already padded.
std::string encryptBlocks(const cBytes& key, const std::string& padded) {
    return pdftest::encryptBlocks(key, kIv, padded);
}

// A function-local static: the 16-byte file key is built once, on first use, and shared by every
// test.
const cBytes& fileKey16() {
    static const cBytes key("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f", 16);
    return key;
}
}  // namespace

TEST(PdfObjectDecrypt, ObjectKeyLengthAndValue) {
    // Expected values: MD5 (Python hashlib) of key, object number and generation (low bytes first), "sAlT".
    cBytes key5("\x01\x02\x03\x04\x05", 5);
    std::unique_ptr<cBytes> short5(cPdfObject::makeObjectKey(key5, 7, 0));
    // The object key is as long as the file key plus five, capped at 16. Here 5 + 5 = 10, while
    // below 16 + 5 = 21 is cut to 16.
    EXPECT_EQ(short5->bytesLen, 10);
    EXPECT_EQ(hexOf(*short5), "C56EF98308A4FCCB5430");
    std::unique_ptr<cBytes> full(cPdfObject::makeObjectKey(fileKey16(), 0x1234, 2));
    EXPECT_EQ(full->bytesLen, 16);
    EXPECT_EQ(hexOf(*full), "704112188D9A5FB307064C3A6DC51C19");
}

TEST(PdfObjectDecrypt, AesDecryptPaddingAndLengths) {
    const cBytes& key = fileKey16();
    const std::string long300(300, 'q');
    struct Case {
        std::string name;
        std::string data;
        std::string plain;
    };
    // Each ciphertext is the IV plus whole blocks, except the last three cases. A pad byte above
    // 16 (0x11), a 16-byte input holding only the IV, empty input and a trailing partial block all
    // give an empty result. A pad byte of 0 keeps its block whole. Padding bytes that disagree (05
    // 05 05 07) drop the whole last block, so only the first 16 bytes remain.
    const std::vector<Case> cases = {
        {"full padding block", encryptBlocks(key, std::string(16, '\x10')), ""},
        {"single 0x01", encryptBlocks(key, std::string(15, 'a') + "\x01"), std::string(15, 'a')},
        {"pkcs5 short", encryptBlocks(key, pkcs5("abc")), "abc"},
        {"chunks and blocks", encryptBlocks(key, pkcs5(long300)), long300},
        {"exactly 256", encryptBlocks(key, pkcs5(std::string(255, 'z'))), std::string(255, 'z')},
        {"both zero", encryptBlocks(key, std::string(16, '\0')), std::string(16, '\0')},
        {"pad byte 17 twice", encryptBlocks(key, "abcdefghijklmn\x11\x11"), ""},
        {"invalid padding", encryptBlocks(key, "0123456789abcdefghijklmnopqr\x05\x05\x05\x07"), "0123456789abcdef"},
        {"only the iv", std::string(16, 'i'), ""},
        {"empty", "", ""},
        {"partial block", encryptBlocks(key, pkcs5("abc")) + "x", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cBytes data = bytesOf(c.data);
        std::unique_ptr<cBytes> plain(cPdfObject::aesDecrypt(key, data, true));
        EXPECT_EQ(stringOf(*plain), c.plain);
        // With AES off, the result is empty whatever the data, even for well-formed ciphertext.
        std::unique_ptr<cBytes> off(cPdfObject::aesDecrypt(key, data, false));
        EXPECT_EQ(off->bytesLen, 0);
    }
    // Ten bytes is no AES key length, so even a valid ciphertext decrypts to nothing.
    cBytes tenBytes("0123456789", 10);
    cBytes data = bytesOf(encryptBlocks(key, pkcs5("abc")));
    std::unique_ptr<cBytes> unusable(cPdfObject::aesDecrypt(tenBytes, data, true));
    EXPECT_EQ(unusable->bytesLen, 0);
}

// The plaintext of a stream is written into one buffer of the ciphertext's size: a result that grew by a
// copy for every 256 bytes allocated the square of the stream's size and took minutes for a few megabytes.
TEST(PdfObjectDecrypt, LargeStreamDecryptsIntoOneBuffer) {
    // The 1,048,676 bytes pad to 1,048,688, and with the IV the ciphertext is 1,048,704 bytes,
    // which sets the allocation bound below.
    std::string plain((1 << 20) + 100, '\0');
    // i * 31 alone repeats every 256 bytes. Adding i >> 11 shifts the pattern every 2048 bytes, so
    // a block written at the wrong offset shows up as a mismatch.
    for (size_t i = 0; i < plain.size(); i++) plain[i] = static_cast<char>(i * 31 + (i >> 11));
    cBytes data = bytesOf(encryptBlocks(fileKey16(), pkcs5(plain)));
    // The counter's difference across the one call measures only what aesDecrypt takes from zeroed
    // storage.
    const long long before = zeroedStorageHandedOut();
    std::unique_ptr<cBytes> out(cPdfObject::aesDecrypt(fileKey16(), data, true));
    const long long allocated = zeroedStorageHandedOut() - before;
    EXPECT_TRUE(stringOf(*out) == plain);
    EXPECT_LT(allocated, 2 * static_cast<long long>(data.bytesLen));
}

TEST(PdfObjectDecrypt, DecryptRewritesPrivateEntriesStreamLengthAndPalette) {
    // The values are sealed with the key of object 9, generation 0, matching the "9 0 obj" header.
    // decrypt gets only the file key and derives the object key from the parsed numbers.
    std::unique_ptr<cBytes> key(cPdfObject::makeObjectKey(fileKey16(), 9, 0));
    std::string palette;
    // 768 bytes make 256 RGB entries; i * 7 wraps into the char range.
    for (int i = 0; i < 768; i++) palette += static_cast<char>(i * 7);
    auto sealed = [&key](const std::string& plain) { return octalEscaped(encryptBlocks(*key, pkcs5(plain))); };
    // "/Length 64" is deliberately wrong. "/Other" is plaintext, octal-escaped, and is not among
    // the entries decrypt rewrites.
    const std::string text = "9 0 obj\n<</Type/XObject/Attach-Image(" + sealed("label") + ")/Attach-URL(" +
                             sealed("https://h/p") + ")/ColorSpace[/Indexed/DeviceRGB 255(" + sealed(palette) +
                             ")]/Other(" + octalEscaped("kept") + ")/Length 64>>\nstream\n" +
                             encryptBlocks(*key, pkcs5("pixels")) + "\nendstream\nendobj";
    cPdfObject object;
    cBytes bytes = bytesOf(text);
    object.parse(bytes, true);
    object.decrypt(fileKey16(), true);
    EXPECT_EQ(stringOf(object.dict["Attach-Image"]), "(label)");
    EXPECT_EQ(object.getAttachImageLabel(), "label");
    EXPECT_EQ(stringOf(object.dict["Attach-URL"]), "(https://h/p)");
    EXPECT_EQ(stringOf(*object.stream), "pixels");
    // Length is rewritten in its stored form (leading blank) to the plaintext stream's six bytes.
    EXPECT_EQ(stringOf(object.dict["Length"]), " 6");
    EXPECT_EQ(stringOf(object.dict["Other"]), "(" + octalEscaped("kept") + ")");
    // The decrypted palette is stored canonically, with bytes outside the printable range escaped,
    // so the expectation runs the plain array through canonicalizeString.
    cBytes joined = bytesOf("[/Indexed/DeviceRGB 255(" + palette + ")]");
    std::unique_ptr<cBytes> canonical(cPdfObject::canonicalizeString(joined));
    EXPECT_EQ(stringOf(object.dict["ColorSpace"]), stringOf(*canonical));
    EXPECT_FALSE(object.dict.count("QR-Code"));
}

// A colour space longer than any palette is not decrypted (its canonical form would take four times its
// size); the object is then damaged. Up to the bound the palette decrypts as usual.
TEST(PdfObjectDecrypt, PaletteLongerThanTheBoundStaysAndDamagesTheObject) {
    std::unique_ptr<cBytes> key(cPdfObject::makeObjectKey(fileKey16(), 9, 0));
    const std::string palette(255, 'c');
    const std::string sealed = encryptBlocks(*key, pkcs5(palette));  // 16 + 256 bytes
    for (int extra : {0, 1}) {
        SCOPED_TRACE(extra);
        // A stored form of kMaxPaletteForm + extra bytes: blanks fill the text before "255(".
        size_t fill = cPdfObject::kMaxPaletteForm + extra - (19 + 5 + sealed.size() + 2);
        const std::string head = "[/Indexed/DeviceRGB" + std::string(fill, ' ') + " 255(";
        const std::string colorSpace = head + sealed + ")]";
        ASSERT_EQ(colorSpace.size(), static_cast<size_t>(cPdfObject::kMaxPaletteForm + extra));
        cPdfObject object;
        object.objectNumber = 9;
        object.dict["ColorSpace"] = bytesOf(colorSpace);
        object.decrypt(fileKey16(), true);
        // At the bound the palette decrypts and the object stays whole. One byte over, the stored
        // text is kept as it was and damaged is set.
        EXPECT_EQ(object.damaged, extra > 0);
        EXPECT_EQ(stringOf(object.dict["ColorSpace"]), extra > 0 ? colorSpace : head + palette + ")]");
    }
}

TEST(PdfObjectDecrypt, WithoutAesEveryResultIsEmpty) {
    cPdfObject object;
    cBytes bytes = bytesOf("4 0 obj\n<</QR-Code(secret)/ColorSpace[/Indexed/DeviceRGB 255(abc)]/Length 3>>\n"
                           "stream\nabc\nendstream\nendobj");
    object.parse(bytes, true);
    // With AES off, every value decrypt handles becomes empty: the string becomes "()", the stream
    // is emptied, Length becomes " 0", and the palette inside the array becomes "()".
    object.decrypt(fileKey16(), false);
    EXPECT_EQ(stringOf(object.dict["QR-Code"]), "()");
    EXPECT_EQ(object.getQrCodeLabel(), "");
    EXPECT_EQ(object.stream->bytesLen, 0);
    EXPECT_EQ(stringOf(object.dict["Length"]), " 0");
    EXPECT_EQ(stringOf(object.dict["ColorSpace"]), "[/Indexed/DeviceRGB 255()]");
}

TEST(PdfObjectDecrypt, OtherEntriesStayAndLengthIsAdded) {
    struct Case {
        std::string entries;
        std::string keys;
        std::string colorSpace;
    };
    // Keys come out sorted. Length is added even where the text has none. The stream "abc" is no
    // whole ciphertext, so it decrypts to nothing and Length is " 0". An indexed space whose high
    // value is 15 keeps its string as written, unlike the 255 form above.
    const std::vector<Case> cases = {
        {"/Width 5/ColorSpace/DeviceRGB", "ColorSpace,Length,Width", "/DeviceRGB"},
        {"/ColorSpace[/Indexed/DeviceRGB 15(abc)]/Width 5", "ColorSpace,Length,Width", "[/Indexed/DeviceRGB 15(abc)]"},
        {"/Width 5", "Length,Width", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        cPdfObject object;
        cBytes bytes = bytesOf("4 0 obj\n<<" + c.entries + ">>\nstream\nabc\nendstream\nendobj");
        object.parse(bytes, true);
        object.decrypt(fileKey16(), true);
        std::string keys;
        for (const auto& entry : object.dict) keys += (keys.empty() ? "" : ",") + entry.first;
        EXPECT_EQ(keys, c.keys);
        if (!c.colorSpace.empty()) {
            EXPECT_EQ(stringOf(object.dict["ColorSpace"]), c.colorSpace);
        }
        EXPECT_EQ(stringOf(object.dict["Length"]), " 0");
    }
}

TEST(PdfObjectDecrypt, DecryptString) {
    std::unique_ptr<cBytes> key(cPdfObject::makeObjectKey(fileKey16(), 12, 0));
    // The content is octal-escaped, as a literal string's bytes appear in the object text.
    const std::string content = octalEscaped(encryptBlocks(*key, pkcs5("1.0.1,https://h/KIVO.pkg")));
    std::unique_ptr<cBytes> plain(cPdfObject::decryptString(content.data(), static_cast<int>(content.size()),
                                                            fileKey16(), true, 12, 0));
    ASSERT_NE(plain, nullptr);
    // EXPECT_STREQ relies on the result's buffer ending in a NUL.
    EXPECT_STREQ(plain->bytesBuf, "1.0.1,https://h/KIVO.pkg");
    // Empty content, AES off, and a plaintext that is only padding each give nullptr, not an empty
    // buffer.
    EXPECT_EQ(cPdfObject::decryptString("", 0, fileKey16(), true, 12, 0), nullptr);
    EXPECT_EQ(cPdfObject::decryptString(content.data(), static_cast<int>(content.size()), fileKey16(), false, 12, 0),
              nullptr);
    const std::string padOnly = octalEscaped(encryptBlocks(*key, std::string(16, '\x10')));
    EXPECT_EQ(cPdfObject::decryptString(padOnly.data(), static_cast<int>(padOnly.size()), fileKey16(), true, 12, 0),
              nullptr);
}
