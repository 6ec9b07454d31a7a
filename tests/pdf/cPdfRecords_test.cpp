// The trailer and /Encrypt dictionary records: key-by-key reading of the producer's layout.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pdf/cPdfEncryptDict.h"
#include "pdf/cPdfTrailer.h"
#include "tests/pdf/pdfTestSupport.h"

using pdftest::bytesOf;
using pdftest::stringOf;

namespace {
// Passes the text's size explicitly, so the parser is bounded by the count it is given and not by
// the string's terminator.
void parseTrailer(cPdfTrailer* trailer, const std::string& text) {
    trailer->parse(text.data(), static_cast<int>(text.size()));
}

// The /Encrypt parser reads a cBytes buffer, so the text is copied into one first.
void parseEncrypt(cPdfEncryptDict* dict, const std::string& text) {
    cBytes bytes = bytesOf(text);
    dict->parse(bytes);
}
}  // namespace

// The trailer keeps /Root as the bare "1 0" but turns /Info and /Encrypt into object header keys
// ending in " obj", and "20 0 obj" gives encryptObjKeyLen 8. Both /ID strings come back as the hex
// between the angle brackets.
TEST(PdfTrailer, ProducerLayout) {
    const std::string first = "00112233445566778899AABBCCDDEEFF";
    const std::string second = "FFEEDDCCBBAA99887766554433221100";
    cPdfTrailer trailer;
    parseTrailer(&trailer, "/Size 23/Root 1 0 R/Info 2 0 R/ID [<" + first + "><" + second + ">]/Encrypt 20 0 R");
    EXPECT_EQ(trailer.sizeText, "23");
    EXPECT_EQ(trailer.rootRef, "1 0");
    EXPECT_EQ(trailer.infoObjKey, "2 0 obj");
    EXPECT_EQ(trailer.encryptObjKey, "20 0 obj");
    EXPECT_EQ(trailer.encryptObjKeyLen, 8);
    EXPECT_EQ(trailer.idFirstHex, first);
    EXPECT_EQ(trailer.idSecondHex, second);
}

// An absent key leaves its field empty, and a value cut short keeps what is there. For example,
// "/Root 4" gives "4" and "/Encrypt 7" gives "7 obj". "/ID [<ab" gives "ab" with no closing
// bracket, while "/Encrypt " and "/ID [" give nothing.
TEST(PdfTrailer, MissingAndTruncatedKeys) {
    struct Case {
        std::string text;
        std::string root, info, size, encrypt, idFirst;
    };
    const std::vector<Case> cases = {
        {"/Root 4 0 R/ID [<AB><CD>]/Encrypt 9 0 R", "4 0", "", "", "9 0 obj", "AB"},
        {"/Root 4 0 R/Size 3", "4 0", "", "3", "", ""},
        {"/Root 4", "4", "", "", "", ""},
        {"/Encrypt ", "", "", "", "", ""},
        {"/Encrypt 7", "", "", "", "7 obj", ""},
        {"/ID [<ab", "", "", "", "", "ab"},
        {"/ID [", "", "", "", "", ""},
        {"", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        cPdfTrailer trailer;
        parseTrailer(&trailer, c.text);
        EXPECT_EQ(trailer.rootRef, c.root);
        EXPECT_EQ(trailer.infoObjKey, c.info);
        EXPECT_EQ(trailer.sizeText, c.size);
        EXPECT_EQ(trailer.encryptObjKey, c.encrypt);
        // The stored length must follow the key text exactly, which means 0 when /Encrypt is
        // absent and 5 for "7 obj".
        EXPECT_EQ(trailer.encryptObjKeyLen, static_cast<int>(c.encrypt.size()));
        EXPECT_EQ(trailer.idFirstHex, c.idFirst);
    }
}

// Absent keys leave numbers at 0, encryptMetadata at true and the method empty. "/P 4294963392"
// wraps to 4294963392 - 4294967296 = -3904, while a /Length too large for int clamps to
// 2147483647. "falsey" is not "false", so it keeps the default, and "/CFM/V2" is read without a
// space.
TEST(PdfEncryptDict, KeysAndValues) {
    struct Case {
        std::string text;
        int keyLength, version, revision, permissions;
        bool encryptMetadata;
        std::string method;
    };
    const std::vector<Case> cases = {
        {"/V 4/R 4/CF<</StdCF<</CFM /AESV2/Length 16>>>>/Length 128/P -1340", 128, 4, 4, -1340, true, "AESV2"},
        {"/Length 128/CF<</StdCF<</CFM/AESV2/Length 16>>>>", 128, 0, 0, 0, true, "AESV2"},
        {"/Length 16", 16, 0, 0, 0, true, ""},
        {"/V 2/R 3/P  44/CFM/V2", 0, 2, 3, 44, true, "V2"},
        {"/EncryptMetadata false/R 4", 0, 0, 4, 0, false, ""},
        {"/EncryptMetadata true", 0, 0, 0, 0, true, ""},
        {"/EncryptMetadata falsey", 0, 0, 0, 0, true, ""},
        {"/P 4294963392", 0, 0, 0, -3904, true, ""},
        {"/P +12/Length 99999999999", 2147483647, 0, 0, 12, true, ""},
        {"/P x12", 0, 0, 0, 0, true, ""},
        {"/V /R /P /Length ", 0, 0, 0, 0, true, ""},
        // /V and /R are one digit each: the first digit after the key, whatever follows it.
        {"/V 21/R 34/Length 128", 128, 2, 3, 0, true, ""},
        {"/V 10 0/R 42 0 R", 0, 1, 4, 0, true, ""},
        {"/V x5/R (6)", 0, 5, 6, 0, true, ""},
        // Each /Length key takes the first digit run after it; the first value of 40 or more wins.
        {"/Length /Length 7/Length 50/Length 60", 50, 0, 0, 0, true, ""},
        {"/Length 39/Length /Length 40", 40, 0, 0, 0, true, ""},
        {"/Length x/Length 12/Length", 12, 0, 0, 0, true, ""},
        {"", 0, 0, 0, 0, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        cPdfEncryptDict dict;
        parseEncrypt(&dict, c.text);
        // "/V 4/R 4/CF<</StdCF<</CFM /AESV2/Length 16>>>>/Length 128" gives 128: the crypt
        // filter's 16 is below 40, so the later 128 wins.
        EXPECT_EQ(dict.keyLength, c.keyLength);
        EXPECT_EQ(dict.version, c.version);
        EXPECT_EQ(dict.revision, c.revision);
        EXPECT_EQ(dict.permissions, c.permissions);
        EXPECT_EQ(dict.encryptMetadata, c.encryptMetadata);
        EXPECT_EQ(dict.cryptFilterMethod, c.method);
    }
}

// A dictionary of many /Length keys before one small value: every key shares that value's digits, which
// are read once instead of once per key (the scan from each key to the digits was quadratic).
TEST(PdfEncryptDict, RepeatedLengthKeysReadInLinearTime) {
    // Each key is followed only by a space, so every one of the 200000 keys reaches the same
    // digits.
    std::string text;
    for (int i = 0; i < 200000; i++) text += "/Length ";
    cPdfEncryptDict dict;
    // All the keys read the shared "1", which is below 40, so the later "/Length 128" decides. The
    // /R that follows them must still be read.
    parseEncrypt(&dict, text + "1/R 3/Length 128");
    EXPECT_EQ(dict.keyLength, 128);
    EXPECT_EQ(dict.revision, 3);
    cPdfEncryptDict small;
    // With no value of 40 or more, the small value 1 is kept.
    parseEncrypt(&small, text + "1");
    EXPECT_EQ(small.keyLength, 1);
}

// Escapes inside a literal string are decoded: "\\)" gives ")", octal "\\101" gives "A" and "\\\\"
// gives one backslash. A string that is never closed leaves both entries empty.
TEST(PdfEncryptDict, OwnerAndUserStrings) {
    struct Case {
        std::string text;
        std::string owner, user;
    };
    const std::vector<Case> cases = {
        {"/O (ab\\)c\\101)/U (x\\\\y)/P -4", "ab)cA", "x\\y"},
        {"/U (u1)/O (o1)/P -4", "o1", "u1"},
        {"/U (u1) /O (o1)/P -4", "o1", "u1) /O (o1"},  // no key directly after /U: runs to the next ")/"
        {"/O (never closed)", "", ""},
        {"/O ()/U ()/P 0", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        cPdfEncryptDict dict;
        parseEncrypt(&dict, c.text);
        // Both entries are dereferenced, so the parser must leave them non-null even when /O or /U
        // is absent or unclosed.
        EXPECT_EQ(stringOf(*dict.ownerEntry), c.owner);
        EXPECT_EQ(stringOf(*dict.userEntry), c.user);
    }
}

// The match must cover the whole length. A shorter prefix ("fals") fails, and so does a longer
// word that starts with the text ("falsely").
TEST(PdfEncryptDict, EqualsText) {
    EXPECT_TRUE(cPdfEncryptDict::equalsText(cBytes(), ""));
    EXPECT_TRUE(cPdfEncryptDict::equalsText(bytesOf("false"), "false"));
    EXPECT_FALSE(cPdfEncryptDict::equalsText(bytesOf("fals"), "false"));
    EXPECT_FALSE(cPdfEncryptDict::equalsText(bytesOf("falsely"), "false"));
}

// Every prefix of a trailer text and of an /Encrypt text, held in a buffer of exactly that size, is read
// without leaving it (checked under AddressSanitizer).
TEST(PdfRecords, TruncatedTextsStayInBounds) {
    const std::string trailer = "/Size 23/Root 1 0 R/Info 2 0 R/ID [<00112233><44556677>]/Encrypt 20 0 R";
    const std::string encrypt = "20 0 obj\n<</Filter /Standard/V 4/R 4/CF <</StdCF <</CFM /AESV2/Length 16>>>>"
                                "/Length 128/O (a\\)b\\101)/U (c\\\\)/P -3904/EncryptMetadata false>>\n";
    // The prefix is copied into a vector of exactly n bytes, so no terminator follows it, and any
    // read past the end reaches memory outside the buffer. The length n runs from 0 to the full
    // text inclusive.
    for (size_t n = 0; n <= trailer.size(); n++) {
        std::vector<char> exact(trailer.begin(), trailer.begin() + static_cast<long>(n));
        cPdfTrailer record;
        record.parse(exact.data(), static_cast<int>(n));
    }
    // Each prefix is cut from the first header byte, so the dictionary is missing its closing
    // ">>", or its "<<" as well.
    for (size_t n = 0; n <= encrypt.size(); n++) {
        cPdfEncryptDict record;
        cBytes text = bytesOf(encrypt.substr(0, n));
        record.parse(text);
    }
}
