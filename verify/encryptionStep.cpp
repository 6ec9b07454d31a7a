/*
 * Detects whether a PDF is encrypted, opens its security handler with a password, and reads the
 * update offer that the file carries. openPdfSecurity stores the handler's file key and AES flag
 * in the document state. checkUpdateOffer uses them to decrypt the update record's string, with an
 * empty key when none was stored. It then splits that string into a version and a URL, and keeps
 * the URL for downloadUpdate.
 */
#include "verify/encryptionStep.h"

#include <cstring>
#include <string>

#include "certservice/certServiceResult.h"
#include "certservice/certTransport.h"
#include "pdf/cPdfObject.h"
#include "pdf/cPdfSecurityHandler.h"
#include "pdf/pdfText.h"
#include "util/cBytes.h"
#include "util/findBytes.h"
#include "verify/documentState.h"
#include "verify/objectCollection.h"

namespace {

const char kMsgWrongPassword[] = "輸入的密碼不正確";
const char kUpdateMarker[] = "/vazivez";

// Reads the decimal number at pdf[*pos], moving *pos past it; false when no digit stands there.
bool readNumber(const char* pdf, int len, int* pos, int* value) {
    int start = *pos;
    *value = pdfText::readDigits(pdf, len, pos);
    return *pos > start;
}

// The literal string after the marker: from the first "(" to the first ")" not preceded by a backslash.
bool readRecordValue(const char* pdf, int len, int markerPos, std::string* value) {
    const char* open = findBytes(pdf + markerPos, len - markerPos, "(", 1);
    if (open == nullptr) {
        return false;
    }
    int begin = static_cast<int>(open - pdf) + 1;
    for (int q = begin; q < len; ++q) {
        // begin is at least 1, so pdf[q - 1] stays inside the buffer. Escapes are kept as they
        // stand: "(a\)b)" yields a\)b.
        if (pdf[q] == ')' && pdf[q - 1] != '\\') {
            value->assign(pdf + begin, q - begin);
            return true;
        }
    }
    return false;
}

// Splits the way strtok does at ',' (empty fields skipped); the text ends at its first NUL.
void splitFields(const std::string& value, std::string* version, std::string* url) {
    std::string text(value.c_str());
    int field = 0;
    size_t pos = 0;
    // Only the first two non-empty fields are kept, and later fields are ignored: "2.0,,u,x" gives
    // version "2.0" and url "u".
    while (pos < text.size() && field < 2) {
        size_t comma = text.find(',', pos);
        size_t end = comma == std::string::npos ? text.size() : comma;
        if (end > pos) {
            (field == 0 ? version : url)->assign(text, pos, end - pos);
            ++field;
        }
        pos = end + 1;
    }
}

}  // namespace

bool isPdfEncrypted(const char* pdf, int len) {
    const char* trailer = findBytes(pdf, len, "trailer", 7);
    if (trailer == nullptr) {
        return false;
    }
    // Only the bytes from the first "trailer" to the end are searched, so an "Encrypt" before it
    // does not count.
    return findBytes(trailer, len - static_cast<int>(trailer - pdf), "Encrypt", 7) != nullptr;
}

bool openPdfSecurity(const char* pdf, int len, std::string password, std::string* message) {
    cPdfSecurityHandler handler;
    // The previous key is replaced on every call, even when opening fails.
    delete gPdfFileKey;
    gPdfFileKey = new cBytes();
    bool opened = true;
    try {
        handler.open(pdf, len, password);
    } catch (...) {
        opened = false;
    }
    if (!opened && message != nullptr) {
        *message = kMsgWrongPassword;
    }
    // The AES flag and any key the handler holds are copied whether or not open threw.
    gPdfAesV2 = handler.aesV2;
    if (handler.fileKey != nullptr) {
        *gPdfFileKey = *handler.fileKey;
    }
    return opened;
}

bool checkUpdateOffer(const char* pdf, int len, const char* appVersion, bool encrypted) {
    if (pdf == nullptr || len <= 0) {
        return false;
    }
    // The first object that holds the marker is the update record.
    int cur = 0;
    int objPos = 0;
    int markerPos = 0;
    if (!findMarkedObject(pdf, len, &cur, kUpdateMarker, &objPos, &markerPos)) {
        return false;
    }
    int pos = findObjectStart(pdf, objPos);
    int objectNumber = 0;
    int generation = 0;
    if (!readNumber(pdf, len, &pos, &objectNumber)) {
        return false;
    }
    // Skips the one byte between the object number and the generation.
    ++pos;
    if (!readNumber(pdf, len, &pos, &generation)) {
        return false;
    }
    std::string value;
    if (!readRecordValue(pdf, len, markerPos, &value)) {
        return false;
    }
    if (encrypted) {
        cBytes emptyKey;
        cBytes* plain = cPdfObject::decryptString(value.data(), static_cast<int>(value.size()),
                                                  gPdfFileKey != nullptr ? *gPdfFileKey : emptyKey, gPdfAesV2,
                                                  objectNumber, generation);
        // The decrypted copy is owned here and deleted once its bytes are taken.
        if (plain == nullptr) {
            return false;
        }
        value.assign(plain->bytesBuf, plain->bytesLen);
        delete plain;
    }
    std::string version;
    std::string url;
    splitFields(value, &version, &url);
    if (version.empty() || url.empty()) {
        return false;
    }
    gUpdateUrl = url;
    // The versions are compared byte by byte, not as numbers: "1.10" against "1.9" gives false
    // because '1' sorts before '9'.
    return std::strcmp(version.c_str(), appVersion != nullptr ? appVersion : "") > 0;
}

bool downloadUpdate(const char* path) {
    return downloadToFile(gUpdateUrl.c_str(), path) != CERTSVC_OK;
}
