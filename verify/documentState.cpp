#include "verify/documentState.h"

#include "verify/cQRImage.h"
#include "verify/cQRPage.h"

cList gPageList;
cList gQrImageList;
std::map<std::string, std::string, std::less<>> gAttachmentMap;
cBytes* gPdfFileKey = nullptr;
bool gPdfAesV2 = false;
std::string gUpdateUrl;
int gCurrentPage = 0;

namespace {
// Releases the records and the file key that the state still holds when the process ends, right before
// the lists themselves go (it is constructed after them), so that nothing is left behind unowned.
struct cStateRelease {
    ~cStateRelease() {
        clearDocument();
        delete gPdfFileKey;
        gPdfFileKey = nullptr;
    }
} gStateRelease;
}  // namespace

int getPageCount() { return gPageList.listCount; }

cQRPage* getPage(int index) {
    if (index < 0 || index >= gPageList.listCount) return nullptr;
    cListNode* node = gPageList.nodeAt(index);
    return node ? static_cast<cQRPage*>(node->nodeData) : nullptr;
}

int getCurrentPageIndex() { return gCurrentPage; }

void setCurrentPageIndex(int index) { gCurrentPage = index; }

void clearDocument() {
    for (cListNode* node = gQrImageList.listHead; node; node = node->nodeNext) {
        delete static_cast<cQRImage*>(node->nodeData);
    }
    gQrImageList.clear();
    for (cListNode* node = gPageList.listHead; node; node = node->nodeNext) {
        delete static_cast<cQRPage*>(node->nodeData);
    }
    gPageList.clear();
}
