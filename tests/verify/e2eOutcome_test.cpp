// Every outcome of the verification driver, reached end to end: scenario documents signed by the test
// kit's certification authority, the local certificate service, a private certificate cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/verify/e2eSupport.h"
#include "verify/cQRPage.h"
#include "verify/documentState.h"

namespace {

using namespace e2e;

struct cOutcomeCase {
    const char* scenario;
    bool result;
    int pages;
    const char* message;
};

class E2eOutcome : public ::testing::Test {
protected:
    cCorpus corpus;
    cTestCertCache cache;
    cLocalCertService service;

    void prepare(const std::vector<cOutcomeCase>& cases) {
        std::vector<std::string> names;
        for (const cOutcomeCase& c : cases) names.push_back(c.scenario);
        ASSERT_TRUE(corpus.make(names));
        ASSERT_TRUE(service.start(corpus.certsDir()));
        service.setEnvironment();
    }

    void expectOutcomes(const std::vector<cOutcomeCase>& cases) {
        for (const cOutcomeCase& c : cases) {
            SCOPED_TRACE(c.scenario);
            cWindowRun run = runLikeWindow(corpus.pdf(c.scenario));
            EXPECT_FALSE(run.encrypted);
            EXPECT_EQ(run.verified, c.result);
            EXPECT_EQ(run.pageCount, c.pages);
            EXPECT_EQ(getPageCount(), c.pages);
            EXPECT_EQ(run.message, c.message);
        }
    }
};

TEST_F(E2eOutcome, DocumentsThatHoldPass) {
    std::vector<cOutcomeCase> cases = {
        {"good", true, 2, ""},
        {"good-one-page", true, 1, ""},
        {"good-all-records", true, 2, ""},
        {"good-ca-only", true, 2, ""},
        {"good-gzip-other-header", true, 2, ""},
    };
    prepare(cases);
    expectOutcomes(cases);
    // One query for the first page of the first document; every later page found the cached certificate.
    EXPECT_EQ(queryCount(service), 1);
    EXPECT_TRUE(fileExists(cache.file(kSignerSerialHex)));
}

TEST_F(E2eOutcome, VerifiedPagesCarryTheirFlagsAndCertificate) {
    std::vector<cOutcomeCase> cases = {{"good-all-records", true, 2, ""}, {"good-ca-only", true, 2, ""}};
    prepare(cases);
    cWindowRun run = runLikeWindow(corpus.pdf("good-all-records"));
    ASSERT_TRUE(run.verified);
    for (int i = 0; i < 2; i++) {
        cQRPage* page = getPage(i);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->caSign.userFlag);
        EXPECT_TRUE(page->userSign.caCovered);
        EXPECT_TRUE(page->apSign.caCovered);
        EXPECT_TRUE(page->apCounterSign.caCovered);
        EXPECT_GT(page->caSign.userBytes.bytesLen, 100);
        EXPECT_EQ(static_cast<unsigned char>(page->caSign.userBytes.bytesBuf[0]), 0x30);  // DER SEQUENCE
        EXPECT_EQ(page->signKind, 0xB0);
    }
    run = runLikeWindow(corpus.pdf("good-ca-only"));
    ASSERT_TRUE(run.verified);
    cQRPage* page = getPage(1);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->caSign.userFlag);
    EXPECT_FALSE(page->userSign.caCovered);  // absent records are never marked
    EXPECT_FALSE(page->apSign.caCovered);
    EXPECT_FALSE(page->apCounterSign.caCovered);
}

TEST_F(E2eOutcome, DocumentChecksInTheirOrder) {
    std::vector<cOutcomeCase> cases = {
        {"page-count", true, 2, kMsgPageCount},
        {"other-document", true, 3, kMsgReplaced},
        {"attachment-replaced", true, 2, kMsgAttachment},
        {"attachment-missing", true, 2, kMsgAttachment},
        {"attachment-lowercase", true, 2, kMsgAttachment},
        {"page-without-qr", true, 3, kMsgPartialQr},
        {"first-page-without-qr", true, 3, kMsgPageCount},  // its declared count reads as 0
        // The signature step comes first: a wrong page count is not reported after it failed.
        {"signature-and-count", true, 2, kMsgSignature},
    };
    prepare(cases);
    expectOutcomes(cases);
    cWindowRun run = runLikeWindow(corpus.pdf("page-without-qr"));
    ASSERT_EQ(getPageCount(), 3);
    EXPECT_EQ(getPage(1)->qrState, -1);
    EXPECT_FALSE(getPage(1)->caSign.userFlag);
    EXPECT_TRUE(getPage(0)->caSign.userFlag);
    EXPECT_TRUE(getPage(2)->caSign.userFlag);
}

// Attachments whose label and URL hold "stream" and "endstream", or that a producer wrote unescaped, with
// an unbalanced "(" (and the word "stream" in the URL) or a trailing backslash, and whose image stream holds
// ")" and ">>": each verifies, as the previous release read them, and is found by its whole label; with its
// image changed it is reported as replaced, as any attachment is.
TEST_F(E2eOutcome, AttachmentsWithUnusualLabels) {
    std::vector<cOutcomeCase> cases = {
        {"attachment-stream-words", true, 2, ""},
        {"attachment-stream-words-replaced", true, 2, kMsgAttachment},
        {"attachment-unbalanced-paren", true, 2, ""},
        {"attachment-unbalanced-paren-replaced", true, 2, kMsgAttachment},
        {"attachment-trailing-backslash", true, 2, ""},
        {"attachment-trailing-backslash-replaced", true, 2, kMsgAttachment},
    };
    prepare(cases);
    expectOutcomes(cases);
    const struct {
        const char* document;
        const char* label;
    } labels[] = {
        {"attachment-stream-words", "livestream"},
        {"attachment-unbalanced-paren", "scan(1"},
        {"attachment-trailing-backslash", "C:\\scans\\"},
    };
    for (const auto& l : labels) {
        runLikeWindow(corpus.pdf(l.document));
        EXPECT_EQ(getPage(0)->attachments.count(l.label), 1u) << l.document;
        EXPECT_EQ(gAttachmentMap.count(l.label), 1u) << l.document;
    }
}

TEST_F(E2eOutcome, SignatureOutcomes) {
    std::vector<cOutcomeCase> cases = {
        {"ca-signature-flipped", true, 2, kMsgSignature},
        {"ca-signature-flipped-first", true, 2, kMsgSignature},
        {"ca-signature-flipped-last", true, 2, kMsgSignature},
        {"ca-first-page-flipped", true, 2, kMsgSignature},
        {"ca-time-missing", true, 2, kMsgSignature},
        {"cert-unavailable", true, 2, kMsgSignature},
        {"ca-sha1-length", true, 2, kMsgSignature},
        // Only the digest bytes of the recovered block are compared, not the header before them.
        {"ca-other-header", true, 2, ""},
    };
    prepare(cases);
    expectOutcomes(cases);
    // One page fails alone, whichever it is: the other page still verifies, and both keep their signer
    // certificate.
    struct cOnePageFails {
        const char* scenario;
        int failing;
    };
    const cOnePageFails onePageFails[] = {{"ca-time-missing", 1}, {"ca-first-page-flipped", 0}};
    for (const cOnePageFails& c : onePageFails) {
        SCOPED_TRACE(c.scenario);
        runLikeWindow(corpus.pdf(c.scenario));
        ASSERT_EQ(getPageCount(), 2);
        for (int i = 0; i < 2; i++) {
            EXPECT_EQ(getPage(i)->caSign.userFlag, i != c.failing) << i;
            EXPECT_EQ(getPage(i)->userSign.caCovered, i != c.failing) << i;
            EXPECT_GT(getPage(i)->caSign.userBytes.bytesLen, 0) << i;
        }
    }
}

TEST_F(E2eOutcome, NoQrImageLeavesMessageAndEmptiesThePageList) {
    std::vector<cOutcomeCase> cases = {{"good", true, 2, ""}, {"no-qr", false, 0, ""}};
    prepare(cases);
    ASSERT_TRUE(runLikeWindow(corpus.pdf("good")).verified);
    ASSERT_EQ(getPageCount(), 2);
    cBytes pdf;
    ASSERT_TRUE(pdf.loadFile(corpus.pdf("no-qr").c_str()));
    std::string message = "left as it was";
    int qrCount = -1;
    int pageCount = -1;
    {
        cQuietStdout quiet;
        EXPECT_FALSE(verifyDocument(pdf.bytesBuf, pdf.bytesLen, &qrCount, &pageCount, false, &message));
    }
    EXPECT_EQ(message, "left as it was");
    EXPECT_EQ(qrCount, 0);
    EXPECT_EQ(pageCount, 0);
    EXPECT_EQ(getPageCount(), 0);
    EXPECT_EQ(queryCount(service), 1);
}

TEST_F(E2eOutcome, GarbageAndEmptyInputGiveFalse) {
    std::vector<cOutcomeCase> cases = {{"good-one-page", true, 1, ""}};
    prepare(cases);
    std::string good = readWholeFile(corpus.pdf("good-one-page"));
    std::string cut = good;  // every object loses its end: the object walk stops at once
    for (size_t at = cut.find("endobj"); at != std::string::npos; at = cut.find("endobj", at)) cut[at] = 'E';
    std::vector<std::string> inputs = {"", "%PDF-1.4\n", cut, std::string(4096, ' ') + " obj endobj"};
    for (const std::string& input : inputs) {
        std::string message;
        int qrCount = -1;
        int pageCount = -1;
        cQuietStdout quiet;
        EXPECT_FALSE(verifyDocument(input.data(), static_cast<int>(input.size()), &qrCount, &pageCount, false,
                                    &message));
        EXPECT_EQ(pageCount, 0);
        EXPECT_TRUE(message.empty());
    }
    std::string message;
    int qrCount = 0;
    int pageCount = 0;
    EXPECT_FALSE(verifyDocument(nullptr, 0, &qrCount, &pageCount, false, &message));
}

}  // namespace
