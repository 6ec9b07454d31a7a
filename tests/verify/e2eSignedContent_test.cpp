// Only signed content counts, end to end: documents signed by the test kit's authority whose page payload
// gains an element after its signature records. A content element there (page HTML, document identifier,
// page count) lies outside the payload digest, so its page never verifies; other elements there are
// passed over and the document still verifies.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/verify/e2eSupport.h"
#include "verify/cQRPage.h"
#include "verify/documentState.h"

namespace {

using namespace e2e;

const char kDigestFailed[] = "分頁內容摘要值驗證失敗!";
const char kPageVerified[] = "分頁內容無誤! 本頁有 1 個 QR Code 圖形資料!";
const char kAppendedHtmlMarker[] = "UNSIGNED page";

struct cAppendCase {
    const char* name;
    int pages;
    const char* appended;  // --append-after-records arguments, PAGE:TAG[:HEX]
    int failing;           // index of the page that must fail; -1: the document verifies
};

class E2eSignedContent : public ::testing::Test {
protected:
    cTempFolder dir;
    cTestCertCache cache;
    cLocalCertService service;

    void SetUp() override {
        std::filesystem::create_directories(dir.file("certs"));
        ASSERT_TRUE(service.start(dir.file("certs")));
        service.setEnvironment();
    }

    std::string pdf(const char* name) const { return dir.file(std::string(name) + ".pdf"); }

    // One document from the producer's command line, signed by the folder's authority; its signer
    // certificate goes to the service.
    bool make(const cAppendCase& c) {
        std::string arguments = std::string(KIVO_TESTKIT_DIR) + "/kivo_producer.py '" + pdf(c.name) + "' --pages " +
                                std::to_string(c.pages) + " --ca '" + dir.file("ca") + "' --serial 4B1D0A01";
        std::string appended = c.appended;
        for (size_t at = 0; at < appended.size();) {
            size_t end = appended.find(' ', at);
            if (end == std::string::npos) end = appended.size();
            arguments += " --append-after-records " + appended.substr(at, end - at);
            at = end + 1;
        }
        if (runPython(arguments) != 0) return false;
        std::error_code error;
        std::filesystem::copy_file(dir.file("ca/signer-4B1D0A01.cert.pem"), dir.file("certs/signer.pem"),
                                   std::filesystem::copy_options::overwrite_existing, error);
        return !error;
    }
};

TEST_F(E2eSignedContent, ContentAfterTheRecordsFailsItsPageAndOthersArePassedOver) {
    const cAppendCase cases[] = {
        {"html-only-page", 1, "1:5F06", 0},
        {"html-middle-page", 3, "2:5F06", 1},
        {"id-middle-page", 3, "2:5F01", 1},
        {"count-middle-page", 3, "2:5F04:030000", 1},  // the count it declares anyway
        {"id-first-of-two", 2, "1:5F01:0102030405060708090A0B0C0D0E0F10", 0},  // the identifier it carries
        {"several-last-page", 3, "3:7F46:020100 3:5F04:030000", 2},
        {"other-elements", 3, "2:5F07:41 2:7F46:0102 2:30:020105 1:7F46:020100", -1},
    };
    for (const cAppendCase& c : cases) ASSERT_TRUE(make(c)) << c.name;

    for (const cAppendCase& c : cases) {
        SCOPED_TRACE(c.name);
        cWindowRun run = runLikeWindow(pdf(c.name));
        EXPECT_TRUE(run.verified);
        EXPECT_EQ(run.pageCount, c.pages);
        EXPECT_EQ(run.message, c.failing < 0 ? "" : kMsgSignature);
        ASSERT_EQ(getPageCount(), c.pages);
        for (int i = 0; i < c.pages; i++) {
            cQRPage* page = getPage(i);
            bool fails = i == c.failing;
            EXPECT_EQ(page->caSign.userFlag, !fails) << i;
            EXPECT_EQ(page->userSign.caCovered, !fails) << i;
            EXPECT_STREQ(page->message.strBuf, fails ? kDigestFailed : kPageVerified) << i;
            // The failing page's signer certificate was still obtained and kept.
            EXPECT_GT(page->caSign.userBytes.bytesLen, 100) << i;
            // Whatever HTML the page shows, it is the appended one only on a page that did not verify.
            bool showsAppended = std::string(page->pageHtml.bytesBuf ? page->pageHtml.bytesBuf : "")
                                     .find(kAppendedHtmlMarker) != std::string::npos;
            EXPECT_TRUE(!showsAppended || fails) << i;
        }
    }
    // One query for the first document; every later page found the certificate in the cache.
    EXPECT_EQ(queryCount(service), 1);
}

TEST_F(E2eSignedContent, KivoCheckReportsTheAppendedPageAsFailed) {
    const cAppendCase appended = {"html-middle-page", 3, "2:5F06", 1};
    ASSERT_TRUE(make(appended));
    std::string report = commandOutput(std::string(KIVO_BINARY_DIR) + "/testkit/kivo-check '" + pdf(appended.name) +
                                       "' 2> /dev/null");
    EXPECT_NE(report.find("outcome: 執行狀態：NORU認證簽章驗證失敗\n"), std::string::npos) << report;
    EXPECT_NE(report.find("page 2: qrState=0 totalPages=3 kind=0x50 caVerified=0 "), std::string::npos);
    EXPECT_NE(report.find(std::string("page 2 message: ") + kDigestFailed + "\n"), std::string::npos);
    EXPECT_NE(report.find("page 1: qrState=0 totalPages=3 kind=0x50 caVerified=1 "), std::string::npos);
    EXPECT_NE(report.find("page 3: qrState=0 totalPages=3 kind=0x50 caVerified=1 "), std::string::npos);
    EXPECT_EQ(report.find("驗章成功"), std::string::npos);
}

}  // namespace
