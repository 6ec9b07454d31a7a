// The print-all joining of the shell: the pages' HTML cut at their body tags and joined into one text,
// then read as UTF-8 the way the print view loads it.
//
// Input: the pages' HTML texts separated by zero bytes (at most 255 pages, as a document has); a text that
// begins with the byte 0x01 stands for a page without QR code.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/MainDoc.h"
#include "app/utf8Text.h"
#include "fuzz/fuzzSupport.h"
#include "fuzz/isolatedEngine.h"
#include "verify/cQRPage.h"
#include "verify/documentState.h"

namespace {
const int kMaxPages = 255;

void addPage(const uint8_t* text, size_t len) {
    cQRPage* page = new cQRPage();
    if (len > 0 && text[0] == 0x01) {
        page->setNoQr();
    } else {
        page->qrState = 1;
        page->pageHtml = cBytes(text, static_cast<int>(len));
    }
    gPageList.append(page);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFFF) return 0;
    fuzzSupport::resetDocumentState();
    size_t start = 0;
    for (size_t i = 0; i <= size && gPageList.listCount < kMaxPages; ++i) {
        if (i == size || data[i] == 0) {
            addPage(data + start, i - start);
            start = i + 1;
        }
    }
    std::string joined = joinPagesForPrinting(getPageCount());
    std::string text;
    textFromUtf8(joined.c_str(), &text);
    fuzzSupport::resetDocumentState();
    return 0;
}
