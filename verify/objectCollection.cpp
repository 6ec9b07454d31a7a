#include "verify/objectCollection.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "pdf/cPdfObject.h"
#include "pdf/pdfText.h"
#include "util/cBytes.h"
#include "util/findBytes.h"
#include "verify/cQRImage.h"
#include "verify/cQrDecodeQueue.h"
#include "verify/documentState.h"

namespace {
// Walks the indirect objects of the file that hold `marker` and hands each, parsed where it stands in the
// file, to visit; the visitor decrypts what it needs of an encrypted document's object.
template <typename Visit>
void walkObjects(const char* pdf, int len, const char* marker, bool encrypted, Visit visit) {
    int cur = 0;
    int objPos = 0;
    while (findMarkedObject(pdf, len, &cur, marker, &objPos, nullptr)) {
        int start = findObjectStart(pdf, objPos);
        cPdfObject object;
        object.parse(pdf + start, cur - start, encrypted);
        visit(object);
    }
}

// The objects of an encrypted document are decrypted with the key of its password step.
bool decrypting(bool encrypted) { return encrypted && gPdfFileKey; }

// The characters of text from `from` up to the next "/" (or the end) as a new cString.
void copyUpToSlash(cString* text, int from, cString* out) {
    int slash = text->find("/", from);
    int n = slash < 0 ? text->strLen - from : slash;
    text->mid(out, from, n);
}

int readNumberAfter(cString* objectText, const char* key) {
    if (!objectText || !objectText->strBuf) return -1;
    int at = objectText->find(key, 0);
    if (at <= 0) return -1;
    int from = at + static_cast<int>(strlen(key));
    if (from > objectText->strLen) return -1;
    cString digits;
    copyUpToSlash(objectText, from, &digits);
    if (!digits.strBuf) return 0;
    // Read as atoi reads it (leading blanks, a sign, digits), kept within int.
    long value = strtol(digits.strBuf, nullptr, 10);
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}
}  // namespace

bool findMarkedObject(const char* pdf, int len, int* cur, const char* marker, int* objPos, int* markerPos) {
    if (!pdf || !marker || *cur < 0) return false;
    const int markerLen = static_cast<int>(strlen(marker));
    while (*cur < len) {
        const char* obj = findBytes(pdf + *cur, len - *cur, " obj", 4);
        if (!obj) return false;
        int o = static_cast<int>(obj - pdf);
        const char* endobj = findBytes(obj, len - o, "endobj", 6);
        if (!endobj) return false;
        *cur = static_cast<int>(endobj - pdf) + 6;
        const char* found = findBytes(obj, *cur - o, marker, markerLen);
        if (found) {
            *objPos = o;
            if (markerPos) *markerPos = static_cast<int>(found - pdf);
            return true;
        }
    }
    return false;
}

int findObjectStart(const char* pdf, int objPos) {
    using pdfText::isDigit;
    if (!pdf || objPos <= 0) return 0;
    int g = objPos;
    while (g > 0 && isDigit(pdf[g - 1])) g--;
    if (g == 0 || !pdfText::isSpace(pdf[g - 1])) return g;
    int space = g - 1;
    int start = space;
    while (start > 0 && isDigit(pdf[start - 1])) start--;
    return start;
}

bool collectQrImages(const char* pdf, int len, int* qrCount, bool encrypted) {
    int count = 0;
    // The images decode on worker threads; the queue hands them back in file order.
    cQrDecodeQueue queue([&count](cQRImage* image, bool decoded) {
        if (decoded) {
            gQrImageList.append(image);
            count++;
        } else {
            delete image;
        }
    });
    const bool decrypt = decrypting(encrypted);
    walkObjects(pdf, len, "QR-Code", encrypted, [&queue, decrypt](cPdfObject& object) {
        if (decrypt) object.decrypt(*gPdfFileKey, gPdfAesV2);
        std::unique_ptr<cQRImage> image(new cQRImage("", nullptr, object.getWidth(), object.getHeight()));
        // The name is moved out of the object, not copied: a name of any size is held once.
        object.takeQrCodeLabel(&image->name);
        // The queue takes the stream over; the object, which ends with this step, keeps an empty one.
        queue.add(std::move(image), std::unique_ptr<cBytes>(object.takeStream()));
    });
    queue.finish();
    if (qrCount) *qrCount = count;
    return count > 0;
}

// Only the first object of a label counts: a later one is looked up by its label in place and left before
// its stream is decrypted or its digest taken, so that many objects of one label cost no more than reading.
void collectAttachmentHashes(const char* pdf, int len, bool encrypted) {
    const bool decrypt = decrypting(encrypted);
    walkObjects(pdf, len, "Attach-Image", encrypted, [decrypt](cPdfObject& object) {
        if (decrypt) object.decryptLabels(*gPdfFileKey, gPdfAesV2);
        if (gAttachmentMap.find(object.viewAttachImageLabel()) != gAttachmentMap.end()) return;
        if (decrypt) object.decryptContent(*gPdfFileKey, gPdfAesV2);
        // An object whose dictionary was not read to its end has no digest: the empty text equals no hash
        // of a page's table, so nothing rests on the unread bytes. The digest is taken while the label is
        // still part of the object; then the label is moved out of it into the map.
        std::string digest = object.damaged ? std::string() : object.computeDigestHex();
        gAttachmentMap.try_emplace(object.takeAttachImageLabel(), std::move(digest));
    });
}

void appendWithoutBreaks(cString* out, const char* from, const char* end) {
    // The range is checked before its first character is read: an empty range may end at its buffer's end.
    if (!out || !from || !end || from >= end || *from == 0) return;
    // Gathered first and appended once: appending character by character copies the text each time.
    std::string kept;
    kept.reserve(static_cast<size_t>(end - from));
    for (const char* at = from; at < end; at++) {
        if (*at != 0 && *at != '\r' && *at != '\n') kept.push_back(*at);
    }
    // Character by character the text would stop growing where the string's size limit is reached.
    size_t room = static_cast<size_t>(cString::kMaxLength - out->strLen);
    if (kept.size() > room) kept.resize(room);
    if (!kept.empty()) out->append(kept.c_str());
}

bool readQrCodeName(cString* out, cString* objectText) {
    if (!out || !objectText || !objectText->strBuf) return false;
    int at = objectText->find("QR-Code", 0);
    if (at <= 0) return false;
    int from = at + 8;
    if (from > objectText->strLen) return false;
    cString name;
    copyUpToSlash(objectText, from, &name);
    out->clear();
    if (name.strLen < 1) return false;
    out->assign(name.strBuf);
    return true;
}

int readObjectWidth(cString* objectText) { return readNumberAfter(objectText, "Width "); }

int readObjectHeight(cString* objectText) { return readNumberAfter(objectText, "Height "); }
