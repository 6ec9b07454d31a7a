/*
 * Verifies a PDF held in memory: it collects QR images and attachment digests, builds pages, then
 * runs checks in a fixed order (page signatures, page count against the first page's total, one
 * shared document identifier, attachment digests, QR codes on every page). The first failing check
 * sets its message and stops the run. The checks read pages through getPage and the shared
 * gAttachmentMap that verifyDocument fills before them. Tag finders locate html and body tags in
 * page HTML without regard to case.
 */
#include "verify/verifyDocument.h"

#include <strings.h>

#include <cstring>

#include "verify/caSignature.h"
#include "verify/cQRPage.h"
#include "verify/documentState.h"
#include "verify/objectCollection.h"
#include "verify/pageAssembly.h"

namespace {

// Result messages, one for each check; only the message of the first failing check is set.
const char kMsgSignatureFailed[] = "NORU認證簽章驗證失敗";
const char kMsgPageCount[] = "檔案內容有誤(頁數不正確)";
const char kMsgPagesReplaced[] = "檔案內容有誤(部份頁面已被更換)";
const char kMsgAttachmentsReplaced[] = "檔案內容有誤(附件圖片已被更換)";
const char kMsgPartialQr[] =
    "您的檔案部分頁面沒有QR Code，\n請點選左上方「檢視簽章資訊」，\n可確認每一頁驗章結果，驗章成功。";

// Every page with QR codes carries the first page's document identifier.
bool checkSameDocument(int pageCount) {
    // With no first page there is nothing to compare against, so this check passes.
    cQRPage* first = getPage(0);
    if (first == nullptr) {
        return true;
    }
    bool same = true;
    for (int i = 1; i < pageCount; ++i) {
        cQRPage* page = getPage(i);
        // Pages without QR codes (qrState -1) carry no identifier and are skipped.
        if (page == nullptr || page->qrState == -1) {
            continue;
        }
        // Two empty identifiers are the same identifier.
        bool bothEmpty = page->documentId.bytesLen == 0 && first->documentId.bytesLen == 0;
        if (!bothEmpty && !page->documentId.equals(first->documentId)) {
            same = false;
        }
    }
    return same;
}

// Every attachment that a page's table lists is in the document, with the same digest text.
bool checkAttachments(int pageCount) {
    bool unchanged = true;
    for (int i = 0; i < pageCount; ++i) {
        cQRPage* page = getPage(i);
        if (page == nullptr || page->qrState == -1 || page->attachments.empty()) {
            continue;
        }
        // A table with more entries than the document holds fails at once, without any lookups.
        if (gAttachmentMap.size() < page->attachments.size()) {
            return false;
        }
        for (const auto& entry : page->attachments) {
            auto found = gAttachmentMap.find(entry.first);
            if (found == gAttachmentMap.end() || found->second != entry.second) {
                unchanged = false;
            }
        }
    }
    return unchanged;
}

// Fails on the first built page that has no QR codes; null pages are ignored.
bool checkAllPagesHaveQr(int pageCount) {
    for (int i = 0; i < pageCount; ++i) {
        cQRPage* page = getPage(i);
        if (page != nullptr && page->qrState == -1) {
            return false;
        }
    }
    return true;
}

void setMessage(std::string* message, const char* text) {
    if (message != nullptr) {
        *message = text;
    }
}

// Offset of the first case-insensitive occurrence of tag in text, or -1.
int findTagForm(const char* text, const char* tag) {
    size_t tagLen = std::strlen(tag);
    // Compares tagLen bytes at each offset, and strncasecmp stops at the end of text, so a short
    // tail never matches. Example: text "a<HTML>" with tag "<html>" gives 1.
    for (const char* p = text; *p != '\0'; ++p) {
        if (strncasecmp(p, tag, tagLen) == 0) {
            return static_cast<int>(p - text);
        }
    }
    return -1;
}

// Tries firstForm before secondForm, so in "<html a><html>" the plain "<html>" at offset 8 wins.
// Null or empty text gives -1.
int findTag(const char* text, const char* firstForm, const char* secondForm) {
    if (text == nullptr || text[0] == '\0') {
        return -1;
    }
    int at = findTagForm(text, firstForm);
    return at >= 0 ? at : findTagForm(text, secondForm);
}

}  // namespace

bool verifyDocument(const char* pdf, int len, int* qrCount, int* pageCount, bool encrypted,
                    std::string* message) {
    // The scratch counters let callers pass null for counts they don't need.
    int qrScratch = 0;
    int pageScratch = 0;
    if (qrCount == nullptr) {
        qrCount = &qrScratch;
    }
    if (pageCount == nullptr) {
        pageCount = &pageScratch;
    }
    *qrCount = 0;
    *pageCount = 0;
    clearDocument();
    if (!collectQrImages(pdf, len, qrCount, encrypted)) {
        return false;
    }
    // This map is shared with checkAttachments and is emptied so that digests from an earlier
    // document cannot match.
    gAttachmentMap.clear();
    // Its result is not checked; if no attachments are found, any page that lists attachments
    // fails checkAttachments.
    collectAttachmentHashes(pdf, len, encrypted);
    if (!buildPages(pageCount)) {
        return false;
    }
    int n = *pageCount;
    // Once collection and page building succeed, the return value is true whatever the checks
    // find; a failed check shows only in message.
    if (!verifyPageSignatures(n)) {
        setMessage(message, kMsgSignatureFailed);
        return true;
    }
    cQRPage* first = getPage(0);
    // Example: the first page claims 5 total pages but 4 were built, so the page-count message is
    // set.
    if (first == nullptr || first->totalPages != n) {
        setMessage(message, kMsgPageCount);
        return true;
    }
    if (!checkSameDocument(n)) {
        setMessage(message, kMsgPagesReplaced);
        return true;
    }
    if (!checkAttachments(n)) {
        setMessage(message, kMsgAttachmentsReplaced);
        return true;
    }
    if (!checkAllPagesHaveQr(n)) {
        setMessage(message, kMsgPartialQr);
        return true;
    }
    // All checks passed, so message keeps whatever the caller put in it.
    return true;
}

// Each finder accepts the bare tag, or the tag followed by a space that begins its attributes.
int findHtmlOpenTag(const char* text) {
    return findTag(text, "<html>", "<html ");
}

int findHtmlCloseTag(const char* text) {
    return findTag(text, "</html>", "</html ");
}

int findBodyCloseTag(const char* text) {
    return findTag(text, "</body>", "</body ");
}

// A "<body " tag that no ">" closes counts as absent: there is no place where the body's content begins.
int findBodyOpenTag(const char* text, unsigned* closeOffset) {
    int at = findTag(text, "<body>", "<body ");
    if (at < 0) {
        return -1;
    }
    // The search starts at the tag, so closeOffset is relative to the tag: for "<body class=x>" it
    // is 13.
    const char* close = std::strchr(text + at, '>');
    if (close == nullptr) {
        return -1;
    }
    if (closeOffset != nullptr) {
        *closeOffset = static_cast<unsigned>(close - (text + at));
    }
    return at;
}
