// The standard security handler against documents written by the test kit, with qpdf as the independent
// oracle for the file key, and against hand-made or altered /Encrypt texts for its failures.
#include "pdf/cPdfSecurityHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/pdf/pdfTestSupport.h"

using pdftest::hexOf;
using pdftest::quote;
using pdftest::stringOf;

namespace {
// keyLen stays -1 when the handler never made a file key. A failed password check instead leaves a
// key of 0 bytes, which the tests tell apart from this case.
struct OpenResult {
    std::string thrown;  // empty when open succeeded
    std::string keyHex;
    bool aesV2 = false;
    int keyLen = -1;
};

// The handler reports failures by throwing a C string. Its fileKey and aesV2 are read after a
// throw as well, so tests can check the state a failed open leaves behind.
OpenResult openWith(const std::string& file, const std::string& password) {
    OpenResult result;
    cPdfSecurityHandler handler;
    try {
        handler.open(file.data(), static_cast<int>(file.size()), password);
    } catch (const char* text) {
        result.thrown = text;
    }
    if (handler.fileKey) {
        result.keyHex = hexOf(*handler.fileKey);
        result.keyLen = handler.fileKey->bytesLen;
    }
    result.aesV2 = handler.aesV2;
    return result;
}

// hexOf prints upper case, so the key is lowered before it is compared with qpdf's output.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(tolower(c)); });
    return s;
}

// The file key that qpdf reports for the password, or the empty text.
std::string qpdfKey(const cTempFolder& dir, const std::string& path, const std::string& password) {
    std::string out;
    // qpdf prints the key only when the password opens the file, so a wrong password leads to the
    // empty text.
    pdftest::run("qpdf --show-encryption --show-encryption-key --password=" + quote(password) + " " + quote(path), dir,
                 &out);
    const std::string marker = "Encryption key = ";
    size_t at = out.find(marker);
    if (at == std::string::npos) return "";
    // If no newline follows the marker, end is npos and the unsigned count wraps. substr then
    // takes the rest of the output.
    size_t end = out.find('\n', at);
    return out.substr(at + marker.size(), end - at - marker.size());
}

// kitKey is the file key the test kit reported while writing the document, in the same hex form
// hexOf gives.
struct Generated {
    std::string path;
    std::string file;
    std::string kitKey;
};

Generated generate(const cTempFolder& dir, const std::string& name, const std::string& args) {
    Generated g;
    g.path = dir.file(name);
    // Each output line is checked for a "file_key " prefix, which is 9 characters long. An "ERROR"
    // line fails the test but does not stop it, so the file is still read.
    std::vector<std::string> lines = pdftest::writeDocument(dir, quote(g.path) + " " + args);
    for (const std::string& line : lines) {
        if (line.rfind("file_key ", 0) == 0) g.kitKey = line.substr(9);
        if (line.rfind("ERROR", 0) == 0) ADD_FAILURE() << line;
    }
    g.file = readWholeFile(g.path);
    return g;
}

// Only the first occurrence is replaced. A missing pattern fails the test and returns the text
// unchanged.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}
}  // namespace

TEST(PdfSecurityHandler, UserAndOwnerPasswordsGiveQpdfsFileKey) {
    const std::string longUser = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    struct Case {
        int revision;
        std::string user, owner;
        bool noMetadata;
        int keyLen;
        int idBytes = 16;  // a shorter first /ID string is hashed whole
    };
    // Revision 2 cases expect a 5-byte key and revisions 3 and 4 expect a 16-byte key. The last
    // two cases shorten the first /ID string to 8 and 5 bytes.
    const std::vector<Case> cases = {
        {2, "u2", "o2", false, 5},         {2, "", "o2", false, 5},        {3, "user3", "owner3", false, 16},
        {3, "", "owner3", false, 16},      {4, "u4", "o4", false, 16},     {4, "", "o4", false, 16},
        {4, "u4", "o4", true, 16},         {4, "same", "same", false, 16}, {3, longUser, "o", false, 16},
        {3, "u", "o", false, 16, 8},       {2, "u", "o", false, 5, 5},
    };
    cTempFolder dir;
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("revision " + std::to_string(c.revision) + " user '" + c.user + "' owner '" + c.owner + "'");
        std::string args = "--revision " + std::to_string(c.revision) + " --user " + quote(c.user) + " --owner " +
                           quote(c.owner) + " --qr 001-0 --id-bytes " + std::to_string(c.idBytes) +
                           (c.noMetadata ? " --no-encrypt-metadata" : "");
        Generated doc = generate(dir, "doc" + std::to_string(index++) + ".pdf", args);
        // The user and owner passwords must both lead to the one file key that the kit wrote and
        // qpdf reports. qpdf must also decrypt the file with each password.
        for (const std::string& password : {c.user, c.owner}) {
            OpenResult opened = openWith(doc.file, password);
            EXPECT_EQ(opened.thrown, "");
            EXPECT_EQ(opened.keyLen, c.keyLen);
            EXPECT_EQ(opened.keyHex, doc.kitKey);
            EXPECT_EQ(lower(opened.keyHex), qpdfKey(dir, doc.path, password));
            // AES is expected only for revision 4 documents.
            EXPECT_EQ(opened.aesV2, c.revision == 4);
            EXPECT_EQ(pdftest::run("qpdf --decrypt --password=" + quote(password) + " " + quote(doc.path) + " " +
                                       quote(dir.file("decrypted.pdf")),
                                   dir, nullptr),
                      0);
        }
        // Prefixing "x" gives a password that is neither the user nor the owner password,
        // including in the "same" case.
        OpenResult wrong = openWith(doc.file, "x" + c.user);
        EXPECT_EQ(wrong.thrown, kPdfWrongPassword);
        EXPECT_EQ(wrong.keyLen, 0);
        EXPECT_FALSE(wrong.aesV2);
        if (c.user.size() > 32) {
            // Only the first 32 bytes of a password count.
            EXPECT_EQ(openWith(doc.file, c.user.substr(0, 32) + "tail").keyHex, doc.kitKey);
            // Dropping the 32nd byte changes the padded password, so this prefix is rejected.
            EXPECT_EQ(openWith(doc.file, c.user.substr(0, 31)).thrown, kPdfWrongPassword);
        }
    }
}

// Each case edits one generated document. The handler sets aesV2 only for /V 4 or 5 together with
// exactly "/CFM /AESV2", and the match is case-sensitive. Revisions other than 2 to 4, a missing
// /R and a missing /Encrypt all count as an unknown revision. Revision 2 needs /Length 40, and
// revision 3 needs a /Length. "/EncryptMetadata false" changes the revision 4 key, so the check
// fails, but revision 3 ignores it.
TEST(PdfSecurityHandler, AlteredEncryptDictionaries) {
    cTempFolder dir;
    Generated r2 = generate(dir, "r2.pdf", "--revision 2 --user u --owner o");
    Generated r3 = generate(dir, "r3.pdf", "--revision 3 --user u --owner o");
    Generated r4 = generate(dir, "r4.pdf", "--revision 4 --user u --owner o");
    struct Case {
        std::string name;
        std::string file;
        std::string thrown;
        bool aesV2;
    };
    const std::vector<Case> cases = {
        {"V 5 with AESV2", replaced(r4.file, "/V 4", "/V 5"), "", true},
        {"V 2 with AESV2", replaced(r4.file, "/V 4", "/V 2"), "", false},
        {"V 4 with V2", replaced(r4.file, "/CFM /AESV2", "/CFM /V2"), "", false},
        {"lower-case method", replaced(r4.file, "/CFM /AESV2", "/CFM /aesv2"), "", false},
        {"revision 5", replaced(r4.file, "/R 4", "/R 5"), kPdfUnknownRevision, false},
        {"revision 6", replaced(r4.file, "/R 4", "/R 6"), kPdfUnknownRevision, false},
        {"no /R", replaced(r4.file, "/R 4", "/X 4"), kPdfUnknownRevision, false},
        {"no /Encrypt in the trailer", replaced(r4.file, "/Encrypt ", "/Xncrypt "), kPdfUnknownRevision, false},
        {"revision 2 with 128 bits", replaced(r2.file, "/Length 40", "/Length 128"), kPdfUnexpectedLength, false},
        {"revision 2 without /Length", replaced(r2.file, "/Length 40", "/Xength 40"), kPdfUnexpectedLength, false},
        {"revision 3 without /Length", replaced(r3.file, "/Length 128", "/Xength 128"), kPdfUnexpectedLength, false},
        {"revision 3 ignores EncryptMetadata", replaced(r3.file, "/P ", "/EncryptMetadata false/P "), "", false},
        {"revision 4 hashes EncryptMetadata false", replaced(r4.file, "/P ", "/EncryptMetadata false/P "),
         kPdfWrongPassword, false},
        {"empty file", "", kPdfUnknownRevision, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenResult opened = openWith(c.file, "u");
        EXPECT_EQ(opened.thrown, c.thrown);
        EXPECT_EQ(opened.aesV2, c.aesV2);
        // Every failure must leave a file key of 0 bytes, never none at all.
        if (!c.thrown.empty()) {
            EXPECT_EQ(opened.keyLen, 0);
        }
    }
}

// The key "5 0 obj" also occurs at the end of "15 0 obj". The search skips that match because a
// digit comes before it, and it reads object 5.
TEST(PdfSecurityHandler, EncryptObjectHeaderNeedsNoDigitBeforeIt) {
    const std::string file =
        "%PDF-1.4\n15 0 obj\n<</R 9>>\nendobj\n5 0 obj\n<</Filter /Standard/V 2/R 3/Length 128/O (o)/U (u)/P -4>>\n"
        "endobj\ntrailer\n<</ID [<00112233445566778899AABBCCDDEEFF><00112233445566778899AABBCCDDEEFF>]"
        "/Encrypt 5 0 R>>\n";
    // Object 15 would give revision 9; object 5 gives revision 3, whose check fails on the password.
    EXPECT_EQ(openWith(file, "").thrown, kPdfWrongPassword);
}

// An object number of a million digits: the object header search takes time linear in the file. The
// first header is preceded by a digit and skipped; comparing the whole number at every digit of it was
// quadratic.
TEST(PdfSecurityHandler, LongEncryptObjectNumberIsFoundInLinearTime) {
    // The number has 1048576 digits. The first header is "2" followed by the number, so every
    // place the number appears inside it is preceded by a digit.
    const std::string number(1 << 20, '1');
    const std::string file = "%PDF-1.4\n2" + number + " 0 obj\n<</R 9>>\nendobj\n" + number +
                             " 0 obj\n<</Filter /Standard/V 2/R 3/Length 128/O (o)/U (u)/P -4>>\nendobj\n"
                             "trailer\n<</ID [<00112233445566778899AABBCCDDEEFF><00>]/Encrypt " +
                             number + " 0 R>>\n";
    EXPECT_EQ(openWith(file, "").thrown, kPdfWrongPassword);  // revision 3 read from the second object
    // With the trailer cut off and replaced, the reference "1" followed by the number matches no
    // header, so the revision is never read.
    EXPECT_EQ(openWith(file.substr(0, file.find("\ntrailer")) + "\ntrailer\n<</Encrypt 1" + number + " 0 R>>",
                       "")
                  .thrown,
              kPdfUnknownRevision);  // no such object
}

// Repeated /Length keys in a real document's /Encrypt dictionary: the password step still gives qpdf's key.
TEST(PdfSecurityHandler, RepeatedLengthKeysKeepTheKey) {
    cTempFolder dir;
    Generated r3 = generate(dir, "r3.pdf", "--revision 3 --user u --owner o");
    std::string keys;
    // 100000 keys that all reach the shared "1", placed before the real "/Length 128" of a
    // generated revision 3 document.
    for (int i = 0; i < 100000; i++) keys += "/Length ";
    OpenResult opened = openWith(replaced(r3.file, "/Length 128", keys + "1/Length 128"), "u");
    EXPECT_EQ(opened.thrown, "");
    EXPECT_EQ(opened.keyHex, r3.kitKey);
    EXPECT_EQ(lower(opened.keyHex), qpdfKey(dir, r3.path, "u"));
}

// An empty password gives the 32 padding bytes. "ab" gives 61 62 followed by the first 30 padding
// bytes, and 33 bytes are cut to 32.
TEST(PdfSecurityHandler, PaddingAndHexHelpers) {
    std::unique_ptr<cBytes> empty(cPdfSecurityHandler::padPassword("", 0));
    EXPECT_EQ(hexOf(*empty), "28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A");
    std::unique_ptr<cBytes> two(cPdfSecurityHandler::padPassword("ab", 2));
    EXPECT_EQ(hexOf(*two), "616228BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453");
    const std::string long33(33, 'p');
    std::unique_ptr<cBytes> longer(cPdfSecurityHandler::padPassword(long33.data(), 33));
    EXPECT_EQ(stringOf(*longer), std::string(32, 'p'));
    // Mixed-case digits are accepted and a trailing odd digit is dropped, so "0aFf1" gives 0A FF.
    // An empty text gives 0 bytes.
    std::unique_ptr<cBytes> hex(cPdfSecurityHandler::hexToBytes("0aFf1"));
    EXPECT_EQ(hexOf(*hex), "0AFF");
    std::unique_ptr<cBytes> none(cPdfSecurityHandler::hexToBytes(""));
    EXPECT_EQ(none->bytesLen, 0);
}

// Every prefix of the tail of an encrypted document (the /Encrypt object and the trailer), held in a
// buffer of exactly that size, fails with a thrown text or succeeds without leaving the buffer.
TEST(PdfSecurityHandler, TruncatedFilesStayInBounds) {
    cTempFolder dir;
    Generated doc = generate(dir, "r4.pdf", "--revision 4 --user u --owner o");
    // Starts 3 bytes before the last object header, so the prefixes cut through the object number,
    // the dictionary and the trailer.
    size_t from = doc.file.rfind(" 0 obj") - 3;
    int opened = 0;
    for (size_t n = from; n <= doc.file.size(); n++) {
        std::vector<char> exact(doc.file.begin(), doc.file.begin() + static_cast<long>(n));
        cPdfSecurityHandler handler;
        try {
            handler.open(exact.data(), static_cast<int>(n), "u");
            opened++;
        } catch (const char*) {
        }
    }
    // At least one prefix, the whole file if nothing else, must open, so a loop in which every
    // prefix throws cannot pass.
    EXPECT_GT(opened, 0);
}
