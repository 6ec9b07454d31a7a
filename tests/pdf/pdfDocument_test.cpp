// Whole documents from the test kit: the image objects read, decrypted and digested by the reader give the
// canonical digests that the kit computed on its own, for plain and encrypted documents, and the plaintexts
// that qpdf decrypts.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/cPdfObject.h"
#include "pdf/cPdfSecurityHandler.h"
#include "tests/pdf/pdfTestSupport.h"

using pdftest::quote;

namespace {
// One "object" line of the kit's output: the object number, its kind ("qr" or, as the tests read
// it, an attached image), its name, which is also its expected label, and the canonical digest in
// hex.
struct KitObject {
    int num = 0;
    std::string kind, name, digest;
};

// The whole generated file and the objects the kit reported; updateNum is the update record's
// object number and stays 0 when the kit printed no "update" line.
struct KitDocument {
    std::string file;
    std::vector<KitObject> objects;
    int updateNum = 0;
};

// Runs the kit so that it writes the document at dir/name, then parses the kit's output line by
// line and reads the written file back whole.
KitDocument writeKitDocument(const cTempFolder& dir, const std::string& name, const std::string& args) {
    KitDocument doc;
    std::string path = dir.file(name);
    for (const std::string& line : pdftest::writeDocument(dir, quote(path) + " " + args)) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "object") {
            KitObject object;
            in >> object.num >> object.kind >> object.name >> object.digest;
            doc.objects.push_back(object);
        } else if (word == "update") {
            in >> doc.updateNum;
        } else if (word == "ERROR") {
            // writeDocument turns a non-zero exit status into one "ERROR" line; this fails the
            // test but goes on, so the callers' object-count assertions then stop it.
            ADD_FAILURE() << line;
        }
    }
    doc.file = readWholeFile(path);
    return doc;
}

// The update record's string content: from its "(" to the first ")" without a backslash before it.
std::string updateContent(const std::string& file) {
    // The record is found by its key; the first "(" after the key opens its literal string.
    size_t key = file.find("/vazivez");
    size_t open = file.find('(', key);
    size_t close = open + 1;
    while (close < file.size() && !(file[close] == ')' && file[close - 1] != '\\')) close++;
    return file.substr(open + 1, close - open - 1);
}

// What qpdf, given the password, shows of object num: its dictionary with decrypted strings, or with
// rawStream its decrypted (still compressed) stream data.
std::string qpdfShows(const cTempFolder& dir, const std::string& path, const std::string& password, int num,
                      bool rawStream) {
    // The subshell discards qpdf's error output, and the exit status is not read: a failing qpdf
    // shows up as output that does not match.
    std::string out;
    pdftest::run("(qpdf --password=" + quote(password) + " --show-object=" + std::to_string(num) +
                     (rawStream ? " --raw-stream-data " : " ") + quote(path) + " 2>/dev/null)",
                 dir, &out);
    return out;
}

// The text between the first `open` and the `close` after it, or "<none>".
std::string between(const std::string& text, const std::string& open, const std::string& close) {
    size_t at = text.find(open);
    if (at == std::string::npos) return "<none>";
    at += open.size();
    size_t end = text.find(close, at);
    return end == std::string::npos ? "<none>" : text.substr(at, end - at);
}

std::string fromHex(const std::string& hex) {
    std::string out;
    // Each pair of hex digits becomes one byte, e.g. "0aff" gives 0x0A 0xFF; a trailing odd digit
    // is dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}
}  // namespace

// The six cases cover two plain documents and encrypted ones: AESV2 with an empty user password,
// AESV2 with unencrypted metadata, and RC4 at revisions 3 and 2.
TEST(PdfDocument, CanonicalDigestsMatchTheKit) {
    struct Case {
        std::string args;
        bool encrypted;
        bool aes;
    };
    const std::vector<Case> cases = {
        {"", false, false},
        {"--indexed", false, false},
        {"--revision 4 --user '' --owner o", true, true},
        {"--revision 4 --user u --owner o --indexed --no-encrypt-metadata", true, true},
        {"--revision 3 --user u --owner o --indexed", true, false},
        {"--revision 2 --user u --owner o", true, false},
    };
    cTempFolder dir;
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        KitDocument doc = writeKitDocument(dir, "doc" + std::to_string(index++) + ".pdf",
                                           c.args + " --qr 001-0 --qr 002-1 --attach img1 --attach img2 "
                                                    "--update '1.0.1,https://example.com/KIVO.pkg'");
        // Two --qr and two --attach arguments make four objects.
        ASSERT_EQ(doc.objects.size(), 4u);
        cBytes fileKey;
        if (c.encrypted) {
            cPdfSecurityHandler handler;
            // AES documents are opened with the owner password "o", RC4 ones with the user
            // password "u". The file key is copied because the handler ends with this block.
            handler.open(doc.file.data(), static_cast<int>(doc.file.size()), c.aes ? "o" : "u");
            fileKey = *handler.fileKey;
            EXPECT_EQ(handler.aesV2, c.aes);
        }
        for (const KitObject& expected : doc.objects) {
            SCOPED_TRACE(expected.name);
            cBytes text = pdftest::objectText(doc.file, expected.num);
            cPdfObject object;
            object.parse(text, c.encrypted);
            if (c.encrypted) object.decrypt(fileKey, c.aes);
            EXPECT_EQ(object.objectNumber, expected.num);
            EXPECT_EQ(object.computeDigestHex(), expected.digest);
            // Labels are only expected to be readable from plain and AES documents; from RC4
            // documents both label getters must give "".
            bool readable = !c.encrypted || c.aes;
            if (expected.kind == "qr") {
                EXPECT_EQ(object.getQrCodeLabel(), readable ? expected.name : "");
                EXPECT_EQ(object.getWidth(), 21);
            } else {
                EXPECT_EQ(object.getAttachImageLabel(), readable ? expected.name : "");
            }
        }
        std::string content = updateContent(doc.file);
        if (!c.encrypted) {
            EXPECT_EQ(content, "1.0.1,https://example.com/KIVO.pkg");
            continue;
        }
        // The record is decrypted with its own object number and generation 0. For RC4 documents
        // no plaintext is expected.
        std::unique_ptr<cBytes> plain(cPdfObject::decryptString(content.data(), static_cast<int>(content.size()),
                                                                fileKey, c.aes, doc.updateNum, 0));
        if (c.aes) {
            ASSERT_NE(plain, nullptr);
            // EXPECT_STREQ reads plain's buffer up to its first zero byte.
            EXPECT_STREQ(plain->bytesBuf, "1.0.1,https://example.com/KIVO.pkg");
        } else {
            EXPECT_EQ(plain, nullptr);
        }
    }
}

// qpdf decrypts the same AESV2 objects independently: their streams, private strings, palette and the
// update record equal what the reader decrypts.
TEST(PdfDocument, DecryptedObjectsMatchQpdf) {
    cTempFolder dir;
    const std::string path = dir.file("aes.pdf");
    // The document is written to the same file as path, which qpdf is then given.
    KitDocument doc = writeKitDocument(dir, "aes.pdf",
                                       "--revision 4 --user u --owner o --indexed --qr 001-0 --attach img1 "
                                       "--update '1.0.1,https://example.com/KIVO.pkg'");
    ASSERT_EQ(doc.objects.size(), 2u);
    cPdfSecurityHandler handler;
    handler.open(doc.file.data(), static_cast<int>(doc.file.size()), "u");
    for (const KitObject& expected : doc.objects) {
        SCOPED_TRACE(expected.name);
        cBytes text = pdftest::objectText(doc.file, expected.num);
        cPdfObject object;
        object.parse(text, true);
        object.decrypt(*handler.fileKey, handler.aesV2);
        // With --raw-stream-data, qpdf shows the stream decrypted but still compressed, which is
        // the form the reader keeps after decrypt.
        EXPECT_TRUE(pdftest::stringOf(*object.stream) == qpdfShows(dir, path, "u", expected.num, true));
        std::string shown = qpdfShows(dir, path, "u", expected.num, false);
        if (expected.kind == "qr") {
            EXPECT_EQ(object.getQrCodeLabel(), between(shown, "/QR-Code (", ")"));
            continue;
        }
        EXPECT_EQ(object.getAttachImageLabel(), between(shown, "/Attach-Image (", ")"));
        // The reader's Attach-URL entry keeps its parentheses, but the text that between() cuts
        // from qpdf's output does not.
        EXPECT_EQ(pdftest::stringOf(object.dict["Attach-URL"]), "(" + between(shown, "/Attach-URL (", ")") + ")");
        // qpdf shows the decrypted palette as a hex string after "255 <". It is rebuilt as a
        // literal-string colour space and put in canonical form before it is compared with the
        // reader's ColorSpace entry.
        cBytes palette = pdftest::bytesOf("[/Indexed/DeviceRGB 255(" + fromHex(between(shown, "255 <", ">")) + ")]");
        std::unique_ptr<cBytes> canonical(cPdfObject::canonicalizeString(palette));
        EXPECT_EQ(pdftest::stringOf(object.dict["ColorSpace"]), pdftest::stringOf(*canonical));
    }
    std::string content = updateContent(doc.file);
    std::unique_ptr<cBytes> plain(cPdfObject::decryptString(content.data(), static_cast<int>(content.size()),
                                                            *handler.fileKey, handler.aesV2, doc.updateNum, 0));
    ASSERT_NE(plain, nullptr);
    // qpdf's view of the update object must show the same plaintext in its /vazivez string.
    EXPECT_EQ(pdftest::stringOf(*plain),
              between(qpdfShows(dir, path, "u", doc.updateNum, false), "/vazivez (", ")"));
}
