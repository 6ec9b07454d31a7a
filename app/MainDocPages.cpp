// MainDoc: page display, navigation, toolbar validation and printing.
#include <cstring>
#include <string>

#include "app/MainDoc.h"
#include "app/cToolbarItem.h"
#include "app/cWebView.h"
#include "app/mainDocActions.h"
#include "app/utf8Text.h"
#include "util/cString.h"
#include "verify/cQRPage.h"
#include "verify/documentState.h"
#include "verify/verifyDocument.h"

namespace {
const char kPageBreak[] = "<div style='page-break-after: always;'></div>";

bool hasQr(const cQRPage* page) { return page && page->qrState != -1; }

const char* textOf(const cString& text) { return text.strBuf ? text.strBuf : ""; }

bool sameItem(const cToolbarItem* item, const cToolbarItem* outlet) {
    return outlet && item->itemIdentifier == outlet->itemIdentifier;
}

// Where the body content starts: just after the body open tag's ">", or 0 without a body open tag.
int bodyContentStart(const cString& page) {
    unsigned closeOffset = 0;
    int open = findBodyOpenTag(textOf(page), &closeOffset);
    if (open < 0) return 0;
    long long start = static_cast<long long>(open) + closeOffset + 1;
    return start > page.strLen ? page.strLen : static_cast<int>(start);
}

// Where the body content ends: at the body close tag, or the end of the text without one.
int bodyContentEnd(const cString& page) {
    int close = findBodyCloseTag(textOf(page));
    return close < 0 ? page.strLen : close;
}

// Appends text as a text string of at most 1 GiB takes it: whole, or not at all when the result would
// be longer.
void appendText(std::string* joined, const char* text) {
    size_t len = strlen(text);
    if (len == 0 || len > static_cast<size_t>(cString::kMaxLength) - joined->size()) return;
    joined->append(text, len);
}

// Appends one page's piece of the joined text. The first page brings the document start, head and body;
// the last one the closing tags; a middle page its body content only. Every cut stays within the text.
void appendPagePiece(std::string* joined, const cString& page, int index, int pageCount) {
    cString piece;
    if (index == 0) {
        page.left(&piece, bodyContentEnd(page));
    } else {
        appendText(joined, kPageBreak);
        int start = bodyContentStart(page);
        if (index == pageCount - 1) {
            page.rest(&piece, start);
        } else {
            int end = bodyContentEnd(page);
            page.mid(&piece, start, end > start ? end - start : 0);
        }
    }
    if (piece.strBuf) appendText(joined, piece.strBuf);
}
}  // namespace

// The pieces are gathered in one growing string: a text reallocated at its exact length for every
// append would be copied again for every page.
std::string joinPagesForPrinting(int pageCount) {
    std::string joined;
    for (int i = 0; i < pageCount; i++) {
        cQRPage* record = getPage(i);
        if (!hasQr(record)) continue;  // a page without QR code contributes nothing, not even a break
        cString page;
        if (record->pageHtml.bytesBuf) page.append(record->pageHtml.bytesBuf);
        appendPagePiece(&joined, page, i, pageCount);
    }
    return joined;
}

void MainDoc::presetCurrentPage(int index) {
    currentPage = index < 0 ? 0 : index;
    if (currentPage > kivoPages - 1) currentPage = kivoPages - 1;
    setCurrentPageIndex(currentPage);
}

void MainDoc::showCurrentPage() {
    if (!htmlView) return;
    cQRPage* page = getPage(currentPage);
    std::string html;
    // A page that is not valid UTF-8 shows as the empty page.
    if (hasQr(page) && page->pageHtml.bytesLen > 0) textFromUtf8(page->pageHtml.bytesBuf, &html);
    htmlView->loadHtmlString(html);
}

bool MainDoc::validateToolbarItem(cToolbarItem* item) {
    if (!item) return false;
    if (sameItem(item, btnViewCert)) return kivoPages > 0;
    if (sameItem(item, btnPrintPage)) return kivoPages > 0;
    if (sameItem(item, btnBack)) return kivoPages >= 2 && currentPage > 0;
    if (sameItem(item, btnForward)) return kivoPages >= 2 && currentPage < kivoPages - 1;
    if (sameItem(item, btnOpenKivo)) return true;
    return false;
}

void MainDoc::onBack(void*) {
    if (kivoPages <= 0) return;
    presetCurrentPage(currentPage - 1);
    showCurrentPage();
}

void MainDoc::onForward(void*) {
    if (kivoPages <= 0) return;
    presetCurrentPage(currentPage + 1);
    showCurrentPage();
}

void MainDoc::onPrintPage(void*) {
    if (kivoPages > 0 && htmlView) htmlView->print();
}

void MainDoc::onPrintAll(void* sender) {
    if (kivoPages == 1) {
        onPrintPage(sender);
    } else if (kivoPages > 1) {
        preparePrintAll();
    }
}

void MainDoc::preparePrintAll() {
    if (kivoPages < 2 || !htmlPrint) return;
    std::string joined = joinPagesForPrinting(kivoPages);
    htmlPrint->loadHtmlString("");
    std::string text;
    textFromUtf8(joined.c_str(), &text);
    htmlPrint->setFrameLoadDelegate(mainDocLoadFinished, this);
    htmlPrint->loadHtmlString(text);
}

void MainDoc::webViewDidFinishLoad(cWebView* view) {
    if (view) view->runPrintOperation();
}
