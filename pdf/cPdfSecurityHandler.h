// cPdfSecurityHandler: the standard security handler of an encrypted PDF (revisions 2, 3 and 4): checks a
// user or owner password and derives the file encryption key. Failures are thrown as plain texts
// (const char*): "輸入的密碼不正確", "Unknown Encryption Revision ", "Unexpected length".
#pragma once

#include <string>

#include "pdf/cPdfEncryptDict.h"
#include "pdf/cPdfTrailer.h"
#include "util/cBytes.h"
#include "util/cRc4.h"

extern const char* const kPdfWrongPassword;       // "輸入的密碼不正確"
extern const char* const kPdfUnknownRevision;     // "Unknown Encryption Revision "
extern const char* const kPdfUnexpectedLength;    // "Unexpected length"

class cPdfSecurityHandler {
public:
    cPdfTrailer trailer;
    cPdfEncryptDict encryptDict;
    cBytes* fileKey = nullptr;     // the n-byte file key after open; owned
    cBytes* documentId = nullptr;  // the first /ID string as bytes; owned
    bool aesV2 = false;            // the document's crypt filter is AESV2
    cRc4 rc4;

    cPdfSecurityHandler();
    cPdfSecurityHandler(const cPdfSecurityHandler&) = delete;
    cPdfSecurityHandler& operator=(const cPdfSecurityHandler&) = delete;
    ~cPdfSecurityHandler();

    // Reads the trailer and the /Encrypt object of the whole file and authenticates the password (its
    // bytes as given). Throws one of the texts above on failure; fileKey then holds an empty buffer.
    void open(const char* file, int fileLength, const std::string& password);

    // The steps of open, on the values that the two records and documentId hold.
    cBytes* authenticate(const char* password, int length);
    bool checkUserPassword(const char* password, int length);
    bool checkOwnerPassword(const char* password, int length);
    cBytes* computeFileKey(const char* password, int length);
    cBytes* computeOwnerKey(const char* password, int length);
    cBytes* recoverUserPassword(const char* password, int length);
    cBytes* computeUserEntry(const char* password, int length);
    static cBytes* padPassword(const char* password, int length);
    static cBytes* hexToBytes(const std::string& hex);
    static int hexDigitValue(char c);
    static const char* findBytes(const void* data, int length, const char* pattern, int patternLength);

private:
    int keyBytes() const;
    void requireKeyLength() const;
    void rc4Crypt(const unsigned char* key, int keyLen, unsigned char* data, int len);
    void readRecords(const char* file, int fileLength);
    int copyDocumentId(unsigned char* out16) const;
};
