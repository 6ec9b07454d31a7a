#include "verify/pageAssembly.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "util/cBytes.h"
#include "util/cString.h"
#include "verify/cQRImage.h"
#include "verify/cQRPage.h"
#include "verify/documentState.h"

namespace {
const int kHeaderScanLen = 60;     // the header fields lie within the first 60 bytes of a QR text
const int kOtherPieceOffset = 24;  // piece offset of a text that does not begin with "KIVO2"
const size_t kHashWindow = 200;    // "attach_hash" must lie within this many characters of the label

bool startsWithKivo2(const char* text, int len) {
    return text && len >= 5 && memcmp(text, "KIVO2", 5) == 0;
}

// atoi of a field: leading white space, a sign, then digits up to the first other character; kept
// within int instead of overflowing.
int leadingNumber(const char* field) {
    long value = strtol(field, nullptr, 10);
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

// The first image of gQrImageList whose name is exactly `name`.
cQRImage* findImageByName(const char* name) {
    for (cListNode* node = gQrImageList.listHead; node; node = node->nodeNext) {
        cQRImage* image = static_cast<cQRImage*>(node->nodeData);
        if (image && image->name.strBuf && strcmp(image->name.strBuf, name) == 0) return image;
    }
    return nullptr;
}

// Appends the payload piece of one QR text. A piece that runs past its text contributes only the
// bytes that lie inside the text.
void appendPiece(cBytes* payload, const char* text, int textLen) {
    int offset = getPayloadOffset(text, textLen);
    int length = getPieceLength(text, textLen);
    if (length < 1 || offset < 0 || offset >= textLen) return;
    if (length > textLen - offset) length = textLen - offset;
    payload->append(text + offset, length);
}

// Joins the pieces of page p in index order; counts the images matched.
struct cPageMatch {
    cBytes payload;
    int matched = 0;
    bool missingText = false;
};

void matchPage(int page, int imageCount, cPageMatch* match) {
    char name[32];
    for (int index = 1; index <= imageCount; index++) {
        snprintf(name, sizeof name, "%03d-%d", page, index);
        cQRImage* image = findImageByName(name);
        if (!image) continue;
        match->matched++;
        if (!image->text.bytesBuf || image->textLen < 1) {
            match->missingText = true;
            continue;
        }
        int textLen = image->textLen < image->text.bytesLen ? image->textLen : image->text.bytesLen;
        appendPiece(&match->payload, image->text.bytesBuf, textLen);
    }
}

cQRPage* makePage(const cPageMatch& match) {
    cQRPage* page = new cQRPage;
    if (match.missingText) return page;
    if (match.matched == 0) {
        page->setNoQr();
        return page;
    }
    if (page->parsePayload(match.payload.bytesBuf, match.payload.bytesLen)) {
        char text[96];
        snprintf(text, sizeof text, "分頁內容無誤! 本頁有 %d 個 QR Code 圖形資料!", match.matched);
        page->message.assign(text);
        readAttachmentTable(page->pageHtml.bytesBuf, page->pageHtml.bytesLen, &page->attachments);
    }
    return page;
}
}  // namespace

bool buildPages(int* pageCount) {
    int built = 0;
    if (pageCount) *pageCount = 0;
    int imageCount = gQrImageList.listCount;
    if (imageCount < 1) return false;
    int matchedOverall = 0;
    // Page p + 1 is tried while images remain unassigned and p < n, so n images can fill up to n pages
    // and a single image builds its page. (Stopping once p + 1 reaches n would drop the last page of a
    // document with one QR code per page.) A page number without images between pages with images
    // becomes a page without QR code.
    for (int page = 1; page <= imageCount && matchedOverall < imageCount; page++) {
        cPageMatch match;
        matchPage(page, imageCount, &match);
        matchedOverall += match.matched;
        gPageList.append(makePage(match));
        built++;
    }
    if (pageCount) *pageCount = built;
    return built > 0;
}

int getPayloadOffset(const char* text, int len) {
    if (!startsWithKivo2(text, len)) return kOtherPieceOffset;
    int colons = 0;
    for (int i = 0; i < len; i++) {
        if (text[i] == ':' && ++colons == 6) return i + 1;
    }
    return len + 1;
}

int getPieceLength(const char* text, int len) {
    if (!text || len < 1) return 0;
    char header[kHeaderScanLen + 1] = {};
    memcpy(header, text, static_cast<size_t>(len < kHeaderScanLen ? len : kHeaderScanLen));
    // Fields as strtok gives them: runs of ':' separate, empty fields do not count.
    int field = 0;
    const char* at = header;
    while (*at) {
        while (*at == ':') at++;
        if (!*at) break;
        if (++field == 6) return leadingNumber(at);  // the number ends at the field's ':' or NUL
        while (*at && *at != ':') at++;
    }
    return 0;
}

bool isHexDigit(unsigned ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f');
}

void readAttachmentTable(const char* html, int len, std::map<std::string, std::string>* attachments) {
    if (!html || len < 1 || !attachments) return;
    const std::string text(html, strnlen(html, static_cast<size_t>(len)));
    size_t table = text.find("attached_table");
    if (table == std::string::npos) return;
    size_t cur = table + 16;
    for (;;) {
        size_t attach = text.find("attach", cur);
        if (attach == std::string::npos) return;
        size_t label = text.find("label", attach + 8);
        if (label == std::string::npos) return;
        size_t equals = text.find('=', label + 5);
        if (equals == std::string::npos) return;
        size_t open = text.find_first_of("'\"", equals + 1);
        if (open == std::string::npos) return;
        size_t close = text.find_first_of("'\"", open + 1);
        if (close == std::string::npos) return;
        size_t hashTag = text.find("attach_hash", close);
        if (hashTag == std::string::npos || hashTag + 11 > close + kHashWindow) return;
        size_t gt = text.find('>', hashTag + 11);
        if (gt == std::string::npos) return;
        size_t hashStart = gt + 1;
        while (hashStart < text.size() && !isHexDigit(static_cast<unsigned char>(text[hashStart]))) {
            hashStart++;
        }
        if (hashStart >= text.size()) return;
        size_t hashEnd = hashStart;
        while (hashEnd < text.size() && isHexDigit(static_cast<unsigned char>(text[hashEnd]))) hashEnd++;
        attachments->emplace(text.substr(open + 1, close - open - 1),
                             text.substr(hashStart, hashEnd - hashStart));
        cur = hashEnd + 1;
    }
}
