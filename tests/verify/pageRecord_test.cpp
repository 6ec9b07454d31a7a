// The page record's own markers (page without QR code, parts) and the document state accessors.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tests/verify/pageTestSupport.h"
#include "verify/cQRImage.h"
#include "verify/cQRPage.h"
#include "verify/documentState.h"

namespace {

using pagetest::text;

TEST(pageRecord, NewRecordIsEmpty) {
    cQRPage page;
    EXPECT_EQ(page.qrState, 0);
    EXPECT_EQ(page.signKind, 0);
    EXPECT_EQ(page.totalPages, 0);
    EXPECT_EQ(page.payload.bytesLen, 0);
    EXPECT_EQ(page.payloadDigest.bytesLen, 0);
    EXPECT_EQ(page.message.strLen, 0);
    EXPECT_FALSE(page.caSign.hasSigningTime);
    EXPECT_FALSE(page.userSign.caCovered);
    EXPECT_TRUE(page.attachments.empty());
}

TEST(pageRecord, SetNoQrMarksAPageWithoutQrCode) {
    cQRPage page;
    page.message.assign("kept");
    page.attachments["a"] = "b";
    page.setNoQr();
    for (const cBytes* field : {&page.payload, &page.spareParts[0], &page.spareParts[3], &page.documentId,
                                &page.tag5F03, &page.tag5F05, &page.spareText, &page.pageHtml, &page.digestInfo}) {
        EXPECT_EQ(text(*field), "1");
    }
    EXPECT_STREQ(page.pageHtml.bytesBuf, "1");
    EXPECT_EQ(page.signKind, 0x31);
    EXPECT_EQ(page.qrState, -1);
    EXPECT_EQ(page.tag5F02, 0);
    EXPECT_EQ(page.totalPages, 0);
    EXPECT_STREQ(page.message.strBuf, "kept");
    EXPECT_EQ(page.payloadDigest.bytesLen, 0);
    EXPECT_EQ(page.attachments.size(), 1u);
}

TEST(pageRecord, SetPartStoresFourPartsAndCountsEvery) {
    cQRPage page;
    page.setPart(0, "ab", 2);
    page.setPart(3, "cd", 2);
    page.setPart(4, "ef", 2);  // counted, not stored
    page.setPart(1, nullptr, 2);
    page.setPart(1, "gh", 0);
    page.setPart(0, "x", 1);  // replaces
    EXPECT_EQ(text(page.spareParts[0]), "x");
    EXPECT_EQ(page.spareParts[1].bytesLen, 0);
    EXPECT_EQ(text(page.spareParts[3]), "cd");
    EXPECT_EQ(page.qrState, 4);
}

class documentState : public testing::Test {
protected:
    void SetUp() override { clearDocument(); }  // an earlier test may have left a document
    void TearDown() override { clearDocument(); }
};

TEST_F(documentState, AccessorsAndClear) {
    clearDocument();  // on empty lists: nothing happens
    EXPECT_EQ(getPageCount(), 0);
    for (int i = 0; i < 3; i++) gPageList.append(new cQRPage);
    gQrImageList.append(new cQRImage("", "001-1", 1, 1));
    EXPECT_EQ(getPageCount(), 3);
    EXPECT_EQ(getPage(-1), nullptr);
    EXPECT_EQ(getPage(3), nullptr);
    EXPECT_EQ(getPage(2), gPageList.nodeAt(2)->nodeData);
    int saved = getCurrentPageIndex();
    setCurrentPageIndex(7);  // no range check
    EXPECT_EQ(getCurrentPageIndex(), 7);
    setCurrentPageIndex(saved);
    clearDocument();
    EXPECT_EQ(getPageCount(), 0);
    EXPECT_EQ(gQrImageList.listCount, 0);
    EXPECT_EQ(getPage(0), nullptr);
}

TEST(documentStateExit, RecordsLeftAtExitAreReleased) {
    // A child process ends with a document still in the state. Under LeakSanitizer its exit status is
    // non-zero unless the state releases the records, their payloads and the file key on the way out.
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        clearDocument();
        cQRPage* page = new cQRPage;
        page->setNoQr();
        gPageList.append(page);
        gQrImageList.append(new cQRImage("", "001-1", 1, 1));
        delete gPdfFileKey;
        gPdfFileKey = new cBytes("key", 3);
        exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
