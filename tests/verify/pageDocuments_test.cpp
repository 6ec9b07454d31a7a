// Generated KIVO documents, plain and AESV2 encrypted, through object collection and page assembly:
// the page records must hold what the test kit's producer put into them.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/verify/pageTestSupport.h"
#include "verify/cQRImage.h"
#include "verify/cQRPage.h"
#include "verify/documentState.h"
#include "verify/objectCollection.h"
#include "verify/pageAssembly.h"

using namespace pagetest;

namespace {

// One page's expectations: its page line gives the QR count, document identifier, declared total
// and HTML, and each attach line for the same page adds a label and its hash.
struct ExpectedPage {
    int qrCount = 0;
    std::string documentId;
    int totalPages = 0;
    std::string html;
    std::map<std::string, std::string> attachments;
};

// What the producer's manifest says the reader should find.
struct Manifest {
    // Decides the mode of cDocumentRun::run: a non-empty key makes the run install it as the file
    // key and treat the document as AESV2 encrypted.
    std::string fileKey;  // raw bytes; empty for a plain document
    int qrObjects = 0;
    std::vector<ExpectedPage> pages;
    // Merged over all pages, so a label listed on two pages keeps the hash of its last attach
    // line.
    std::map<std::string, std::string> attachments;  // every label listed on some page
};

// Reads the manifest line by line, picking the action by the first word; lines of any other kind
// are skipped and a missing value leaves the field at its default.
Manifest readManifest(const std::string& text) {
    Manifest m;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string kind, word;
        f >> kind;
        if (kind == "file_key") {
            f >> word;
            // The word none marks a plain document and leaves fileKey empty.
            if (word != "none") m.fileKey = fromHex(word);
        } else if (kind == "qr_objects") {
            f >> m.qrObjects;
        } else if (kind == "page") {
            ExpectedPage p;
            int number;
            std::string html;
            // Each value follows a label word that is read into word and thrown away, so only the
            // field order matters; the HTML comes hex-encoded and is decoded to raw bytes.
            f >> number >> word >> p.qrCount >> word >> p.documentId >> word >> p.totalPages >> word >> html;
            p.html = fromHex(html);
            m.pages.push_back(p);
        } else if (kind == "attach") {
            int number;
            std::string label, hash;
            f >> number >> label >> hash;
            // at() throws std::out_of_range when an attach line names a page whose page line has
            // not been read yet.
            m.pages.at(number - 1).attachments[label] = hash;
            m.attachments[label] = hash;
        }
    }
    return m;
}

// Owns one produced document and the results of collecting and assembling it; the destructor
// resets the shared document state, attachment map, file key and AES flag so the next test starts
// from nothing.
class cDocumentRun {
public:
    ~cDocumentRun() {
        clearDocument();
        gAttachmentMap.clear();
        // Frees the key that run allocates for an encrypted document; nulling it lets a plain run
        // that follows see no key.
        delete gPdfFileKey;
        gPdfFileKey = nullptr;
        gPdfAesV2 = false;
    }

    // Produces a document with the producer's options, then collects and assembles its pages.
    bool run(const std::string& options) {
        clearDocument();  // the state may still hold an earlier test's document
        // An empty path leaves nowhere to write the producer's files, so the run is reported as
        // failed.
        if (dir.path.empty()) return false;
        if (!runProducer(dir.file("doc.pdf"), dir.file("doc.txt"), options)) return false;
        manifest = readManifest(readWholeFile(dir.file("doc.txt")));
        pdf = readWholeFile(dir.file("doc.pdf"));
        bool encrypted = !manifest.fileKey.empty();
        if (encrypted) {
            // The key and AES flag are in place before the collection calls that are told the
            // document is encrypted.
            gPdfFileKey = new cBytes(manifest.fileKey.data(), static_cast<int>(manifest.fileKey.size()));
            gPdfAesV2 = true;
        }
        // The results are stored rather than checked, so run returns true even when collection or
        // assembly fails; each test checks collected and built itself.
        collected = collectQrImages(pdf.data(), static_cast<int>(pdf.size()), &qrCount, encrypted);
        // Cleared before filling so hashes from an earlier document cannot mix with this one's.
        gAttachmentMap.clear();
        collectAttachmentHashes(pdf.data(), static_cast<int>(pdf.size()), encrypted);
        built = buildPages(&pageCount);
        return true;
    }

    cTempFolder dir;
    Manifest manifest;
    std::string pdf;
    bool collected = false;
    bool built = false;
    int qrCount = -1;
    int pageCount = -1;
};

// The message a verified page carries, for example 2 gives the text with 2 QR Code images.
std::string successText(int qrCount) {
    return "分頁內容無誤! 本頁有 " + std::to_string(qrCount) + " 個 QR Code 圖形資料!";
}


// Every page as the manifest describes it, verified successfully.
void expectPagesAsProduced(const cDocumentRun& run) {
    // Checked first so the loop never indexes past the manifest's pages.
    ASSERT_EQ(getPageCount(), static_cast<int>(run.manifest.pages.size()));
    for (int i = 0; i < getPageCount(); i++) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const ExpectedPage& want = run.manifest.pages[i];
        const cQRPage* page = getPage(i);
        EXPECT_EQ(text(page->message), successText(want.qrCount));
        EXPECT_EQ(page->qrState, 0);
        EXPECT_EQ(text(page->pageHtml), want.html);
        EXPECT_EQ(text(page->documentId), want.documentId);
        EXPECT_EQ(page->totalPages, want.totalPages);
        EXPECT_EQ(page->attachments, want.attachments);
        // Every document the producer writes here carries this kind, a 51-byte digest block, and
        // no AP record, which apSign's zero length confirms.
        EXPECT_EQ(page->signKind, 0x50);
        EXPECT_EQ(page->digestInfo.bytesLen, 51);
        EXPECT_TRUE(page->userSign.hasSigningTime && page->userSign.hasSignatureValue);
        EXPECT_EQ(page->apSign.tlvLen, 0);
        EXPECT_TRUE(page->caSign.hasSigningTime && page->caSign.hasSignatureValue && page->caSign.hasIssuerName &&
                    page->caSign.hasSerialNumber);
    }
}

// Parameters are the page count, QR images per page and whether to encrypt.
class pageDocuments : public testing::TestWithParam<std::tuple<int, int, bool>> {};

TEST_P(pageDocuments, PagesAsProduced) {
    const int pages = std::get<0>(GetParam()), qrPerPage = std::get<1>(GetParam());
    const bool encrypted = std::get<2>(GetParam());
    cDocumentRun run;
    std::string options = "--pages " + std::to_string(pages) + " --qr " + std::to_string(qrPerPage) + " --attach 2";
    if (encrypted) options += " --encrypt";
    ASSERT_TRUE(run.run(options));
    EXPECT_EQ(run.manifest.fileKey.empty(), !encrypted);
    EXPECT_TRUE(run.collected);
    // The count covers the whole document: 5 pages with 3 images each give 15.
    EXPECT_EQ(run.qrCount, pages * qrPerPage);
    EXPECT_EQ(run.qrCount, run.manifest.qrObjects);
    EXPECT_TRUE(run.built);
    EXPECT_EQ(run.pageCount, pages);
    // Copied into a std::map so the comparison needs the same pairs in gAttachmentMap but not the
    // same container type.
    const std::map<std::string, std::string> collected(gAttachmentMap.begin(), gAttachmentMap.end());
    EXPECT_EQ(collected, run.manifest.attachments);
    expectPagesAsProduced(run);
}

// Combine yields every pairing, 3 x 3 x 2 = 18 documents.
INSTANTIATE_TEST_SUITE_P(Documents, pageDocuments,
                         testing::Combine(testing::Values(1, 2, 5), testing::Values(1, 2, 3), testing::Bool()));

TEST(pageDocumentVariants, FileOrderGzipAndOtherHeader) {
    // Each option string varies one thing: object order in the file, compressed payload, a
    // different digest header, an update record, or a large HTML page in an encrypted document.
    for (const char* options : {"--pages 3 --qr 2 --order reverse", "--pages 3 --qr 2 --order shuffle --seed 7",
                                "--pages 2 --qr 3 --gzip", "--pages 2 --qr 2 --other-header",
                                "--pages 2 --qr 1 --update 9.9,https://update.example/KIVO.pkg",
                                "--pages 2 --qr 1 --html-size 3000 --encrypt"}) {
        SCOPED_TRACE(options);
        cDocumentRun run;
        ASSERT_TRUE(run.run(options));
        EXPECT_TRUE(run.built);
        expectPagesAsProduced(run);
    }
}

// Well-formed UTF-8 as RFC 3629 defines it: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int more = c < 0x80 ? 0 : c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : -1;
        // Rejects a sequence cut off by the end of the string: a lead byte 0xC3 as the last byte
        // has size - i = 1, not more than 1, so the string fails.
        if (more < 0 || s.size() - i <= static_cast<size_t>(more)) return false;  // the sequence must fit
        unsigned char low = 0x80, high = 0xBF;
        // Only the second byte gets these bounds: 0xE0 and 0xF0 exclude overlong forms, 0xED
        // excludes surrogates, 0xF4 caps at U+10FFFF.
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
        // The step resets the bounds to 0x80..0xBF after the first continuation byte, so the third
        // and fourth bytes take the plain range.
        for (int k = 1; k <= more; k++, low = 0x80, high = 0xBF) {
            unsigned char d = static_cast<unsigned char>(s[i + k]);
            if (d < low || d > high) return false;
        }
        i += more + 1;
    }
    return true;
}

TEST(pageDocumentVariants, BinaryPieceThatIsValidUtf8) {
    // A payload piece whose QR text happens to be valid UTF-8 and holds a zero byte converts to itself and
    // must reach the page whole: cut at its zero byte, the page's payload would no longer inflate.
    cDocumentRun run;
    ASSERT_TRUE(run.run("--pages 2 --utf8-zero-text 2"));
    int utf8WithZero = 0;
    // Walks every image that collection decoded, in list order.
    for (cListNode* node = gQrImageList.listHead; node; node = node->nodeNext) {
        const cQRImage* image = static_cast<const cQRImage*>(node->nodeData);
        std::string decoded = text(image->text);
        if (decoded.find('\0') != std::string::npos && isUtf8(decoded)) utf8WithZero++;
    }
    // Requires at least one such piece, so the producer option really put the case into the
    // document.
    EXPECT_GT(utf8WithZero, 0);
    EXPECT_TRUE(run.built);
    expectPagesAsProduced(run);
}

TEST(pageDocumentVariants, DamagedDocuments) {
    {
        SCOPED_TRACE("HTML altered after signing");
        cDocumentRun run;
        // Only page 2's HTML changes after signing, so page 1 still verifies and page 2 fails its
        // digest.
        ASSERT_TRUE(run.run("--pages 2 --qr 2 --html-after-signing 2"));
        ASSERT_EQ(getPageCount(), 2);
        EXPECT_EQ(text(getPage(0)->message), successText(2));
        EXPECT_EQ(text(getPage(1)->message), "分頁內容摘要值驗證失敗!");
        EXPECT_EQ(text(getPage(1)->pageHtml), run.manifest.pages[1].html);  // the altered text is read
    }
    {
        SCOPED_TRACE("missing QR index");
        cDocumentRun run;
        ASSERT_TRUE(run.run("--pages 2 --qr 2 --drop-qr 1:2"));
        // Dropping one of four images leaves 3, and page 1 lacks a piece of its payload while page
        // 2 keeps both.
        EXPECT_EQ(run.qrCount, 3);
        ASSERT_EQ(getPageCount(), 2);
        EXPECT_EQ(text(getPage(0)->message), "分頁內容解壓縮失敗!");
        EXPECT_EQ(text(getPage(1)->message), successText(2));
    }
    {
        SCOPED_TRACE("page without QR code in the middle");
        cDocumentRun run;
        ASSERT_TRUE(run.run("--pages 3 --qr 2 --no-qr 2"));
        ASSERT_EQ(getPageCount(), 3);
        // A page without QR code is marked -1 and does not stop the page after it from verifying.
        EXPECT_EQ(getPage(1)->qrState, -1);
        EXPECT_EQ(text(getPage(2)->message), successText(2));
    }
    {
        SCOPED_TRACE("declared page count and document id differ");
        cDocumentRun run;
        // Assembly keeps each page's declared total and identifier as read; whether they agree is
        // not checked at this stage.
        ASSERT_TRUE(run.run("--pages 2 --qr 1 --total-pages 3 --other-document-id 2"));
        ASSERT_EQ(getPageCount(), 2);
        EXPECT_EQ(getPage(0)->totalPages, 3);
        EXPECT_NE(text(getPage(0)->documentId), text(getPage(1)->documentId));
        EXPECT_EQ(text(getPage(1)->documentId), run.manifest.pages[1].documentId);
    }
    {
        SCOPED_TRACE("replaced attachment stream");
        cDocumentRun run;
        ASSERT_TRUE(run.run("--pages 1 --qr 1 --attach 2 --replace-attachment --encrypt"));
        ASSERT_EQ(getPageCount(), 1);
        EXPECT_EQ(getPage(0)->attachments, run.manifest.attachments);  // the table names the original
        // Only img1's stream is replaced, so its collected hash differs while img2's still matches
        // the manifest.
        EXPECT_NE(gAttachmentMap.at("img1"), run.manifest.attachments.at("img1"));
        EXPECT_EQ(gAttachmentMap.at("img2"), run.manifest.attachments.at("img2"));
    }
}

}  // namespace
