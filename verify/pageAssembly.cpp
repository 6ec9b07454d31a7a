#include "verify/pageAssembly.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// One image that a page can claim: the image named "%03d-%d" for this page and index.
struct cNamedImage {
    int page;
    int index;
    int order;  // position in gQrImageList: the first image of a name wins
    cQRImage* image;
};

// Reads a run of 1 to 10 decimal digits from *at; false when there is none or it is longer.
bool readNumberField(const char** at, long long* value) {
    const char* p = *at;
    long long v = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        if (++digits > 10) return false;
        v = v * 10 + (*p - '0');
    }
    *at = p;
    *value = v;
    return digits > 0;
}

// The page and index that page assembly would form this exact name from ("%03d-%d" with both in
// 1..limit); false for every other name. A name is read as two numbers and accepted only when printing
// them gives the name back, so leading zeros, signs and other spellings are left out as before.
bool readImageName(const char* name, int limit, int* page, int* index) {
    if (!name) return false;
    const char* at = name;
    long long p = 0;
    long long i = 0;
    if (!readNumberField(&at, &p) || *at++ != '-' || !readNumberField(&at, &i) || *at != 0) return false;
    if (p < 1 || p > limit || i < 1 || i > limit) return false;
    char printed[32];
    snprintf(printed, sizeof printed, "%03d-%d", static_cast<int>(p), static_cast<int>(i));
    if (strcmp(printed, name) != 0) return false;
    *page = static_cast<int>(p);
    *index = static_cast<int>(i);
    return true;
}

// The images that pages 1..imageCount can claim, in (page, index) order, one per name: the first image
// of gQrImageList with that name. One walk of the list and one sort, instead of a walk of the list for
// every page and index tried.
std::vector<cNamedImage> indexImagesByName(int imageCount) {
    std::vector<cNamedImage> named;
    int order = 0;
    for (cListNode* node = gQrImageList.listHead; node; node = node->nodeNext, order++) {
        cQRImage* image = static_cast<cQRImage*>(node->nodeData);
        cNamedImage entry = {0, 0, order, image};
        if (image && readImageName(image->name.strBuf, imageCount, &entry.page, &entry.index)) {
            named.push_back(entry);
        }
    }
    std::sort(named.begin(), named.end(), [](const cNamedImage& a, const cNamedImage& b) {
        if (a.page != b.page) return a.page < b.page;
        return a.index != b.index ? a.index < b.index : a.order < b.order;
    });
    auto sameName = [](const cNamedImage& a, const cNamedImage& b) {
        return a.page == b.page && a.index == b.index;
    };
    named.erase(std::unique(named.begin(), named.end(), sameName), named.end());
    return named;
}

// Appends the payload piece of one QR text. A piece that runs past its text contributes only the
// bytes that lie inside the text.
void appendPiece(std::string* payload, const char* text, int textLen) {
    int offset = getPayloadOffset(text, textLen);
    int length = getPieceLength(text, textLen);
    if (length < 1 || offset < 0 || offset >= textLen) return;
    if (length > textLen - offset) length = textLen - offset;
    // A piece that would take the payload past what a byte buffer holds is left out.
    if (static_cast<long long>(length) > INT_MAX - 4 - static_cast<long long>(payload->size())) return;
    payload->append(text + offset, static_cast<size_t>(length));
}

// Joins the pieces of page p in index order; counts the images matched.
struct cPageMatch {
    std::string payload;  // grows by doubling: a buffer of exact length would be copied for every piece
    int matched = 0;
    bool missingText = false;
};

// Takes the images of page `page` from *next on, in index order.
void matchPage(int page, const std::vector<cNamedImage>& named, size_t* next, cPageMatch* match) {
    for (; *next < named.size() && named[*next].page == page; ++*next) {
        cQRImage* image = named[*next].image;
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
    const char* payload = match.payload.empty() ? nullptr : match.payload.data();
    if (page->parsePayload(payload, static_cast<int>(match.payload.size()))) {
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
    const std::vector<cNamedImage> named = indexImagesByName(imageCount);
    size_t next = 0;
    // Page p + 1 is tried while images remain unassigned and p < n, so n images can fill up to n pages
    // and a single image builds its page. (Stopping once p + 1 reaches n would drop the last page of a
    // document with one QR code per page.) A page number without images between pages with images
    // becomes a page without QR code.
    for (int page = 1; page <= imageCount && matchedOverall < imageCount; page++) {
        cPageMatch match;
        matchPage(page, named, &next, &match);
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
