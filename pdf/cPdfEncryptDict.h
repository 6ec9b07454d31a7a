// cPdfEncryptDict: the entries of an /Encrypt dictionary of the standard security handler, read from the
// producer's layout by fixed key texts (no PDF parsing).
#pragma once

#include <string>

#include "util/cBytes.h"

class cPdfEncryptDict {
public:
    bool encryptMetadata = true;      // /EncryptMetadata
    cBytes* userEntry;                // /U, unescaped; owned
    cBytes* ownerEntry;               // /O, unescaped; owned
    int keyLength = 0;                // /Length in bits (the first value of 40 or more)
    int version = 0;                  // /V
    int permissions = 0;              // /P
    int revision = 0;                 // /R
    std::string cryptFilterMethod;    // /CFM without its slash, such as "AESV2"

    cPdfEncryptDict();
    cPdfEncryptDict(const cPdfEncryptDict&) = delete;
    cPdfEncryptDict& operator=(const cPdfEncryptDict&) = delete;
    ~cPdfEncryptDict();

    // text holds the /Encrypt object from its header up to, not including, its "endobj".
    void parse(const cBytes& text);
    // Resolves the escapes of a literal string's content; the caller owns the result.
    static cBytes* unescapeString(const cBytes& content);
    static bool equalsText(const cBytes& bytes, const char* text);
    static const char* findBytes(const void* data, int length, const char* pattern, int patternLength);

private:
    void readLiteral(const char* text, int length, const char* key, cBytes* entry);
    void readKeyLength(const char* text, int length);
};
