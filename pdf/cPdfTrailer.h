// cPdfTrailer: the entries of a trailer dictionary that the standard security handler needs, read from the
// producer's layout by fixed key texts (no PDF parsing).
#pragma once

#include <string>

class cPdfTrailer {
public:
    std::string idFirstHex;     // hex digits of the first /ID string, as written
    std::string idSecondHex;    // up to 32 bytes where the second /ID string's digits stand
    std::string rootRef;        // "/Root" reference without its R: "12 0"
    std::string encryptObjKey;  // header of the /Encrypt object: "7 0 obj"
    std::string infoObjKey;     // header of the /Info object
    std::string sizeText;       // digits of /Size
    int encryptObjKeyLen = 0;   // byte length of encryptObjKey

    // text covers the bytes strictly between the trailer's "<<" and the first ">>" after it.
    void parse(const char* text, int length);
    static const char* findBytes(const void* data, int length, const char* pattern, int patternLength);
};
