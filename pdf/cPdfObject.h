// cPdfObject: one indirect object of a KIVO document (an image object or the update record) read from the
// producer's compact syntax: its numbers, its dictionary as raw value texts keyed by name, its stream.
// It computes the canonical text of the object and its attachment digest, answers the entries that the
// verification engine reads, and decrypts the private entries and the stream of an AESV2 document.
#pragma once

#include <atomic>
#include <map>
#include <string>
#include <string_view>

#include "util/cBytes.h"
#include "util/cString.h"

class cPdfObject {
public:
    // Key (the name without its '/') to the value's stored form; byte-wise key order.
    std::map<std::string, cBytes> dict;
    cBytes* stream;          // owned, never null
    int generation = 0;
    int objectNumber = 0;
    int keyPos = 0;          // parse cursors: offsets into the dictionary text
    int scanPos = 0;
    int valueStart = 0;
    // The parse of the object's dictionary ended before its closing '>' (a bound below was reached or the
    // text ended inside an entry), or decryption left a value as it was read. Not all of the object was
    // read, so nothing may rest on its digest.
    bool damaged = false;

    // Nested dictionaries deeper than this end the parse (a producer writes two or three levels).
    static constexpr int kMaxDepth = 32;
    // So do more entries than this in one object: the distinct keys of its dictionary and of every nested
    // dictionary, and each nested dictionary itself. A producer writes about twenty; the bound keeps the
    // bookkeeping of a hostile object within a megabyte.
    static constexpr int kMaxEntries = 4096;
    // And so does a name array whose canonical escape form (four bytes for each byte outside the printable
    // range) would make the object's stored forms this much longer than their text, together. An indexed
    // palette of 256 colours grows by at most 3 KiB; the bound keeps a hostile object near its size.
    static constexpr int kMaxEscapeGrowth = 1 << 20;
    // An indexed colour space whose stored form is longer than this is not decrypted, and the object is
    // damaged: a palette holds at most 256 colours of 32 components, and its canonical escape form takes
    // up to four times the space.
    static constexpr int kMaxPaletteForm = 64 << 10;

    cPdfObject();
    cPdfObject(const cPdfObject&) = delete;
    cPdfObject& operator=(const cPdfObject&) = delete;
    ~cPdfObject();

    // text runs from the first digit of the object number through "endobj". encrypted selects how name
    // arrays at the top level are stored (unescaped for decryption, else in canonical escape form).
    void parse(const cBytes& text, bool encrypted);
    // The same on text held elsewhere (such as the file itself), which is only read.
    void parse(const char* text, int length, bool encrypted);
    // Top level: fills dict and returns null. Nested: returns the canonical entries (caller owns), or null
    // when the text ended before the dictionary closed.
    cBytes* parseDictionary(const cBytes& text, bool topLevel, bool encrypted);
    static const char* findBytes(const void* data, int length, const char* pattern, int patternLength);

    static cBytes* unescapeString(const cBytes& data);      // caller owns the result
    static cBytes* canonicalizeString(const cBytes& data);  // caller owns the result
    cBytes* serialize() const;                               // canonical text; caller owns it
    std::string computeDigestHex() const;                    // 102 upper-case hex digits

    std::string getAttachImageLabel() const;
    // The same label read in place, without a copy; valid while the entry stays as it is.
    std::string_view viewAttachImageLabel() const;
    std::string getQrCodeLabel() const;
    int getWidth() const;
    int getHeight() const;
    // The labels as the accessors above give them, moved out of the record instead of copied: the entry
    // is removed and its storage handed over, so a label of any size is held once.
    void takeQrCodeLabel(cString* out);
    std::string takeAttachImageLabel();
    // The stream bytes, handed over to the caller (who owns them from now on); the record keeps an empty
    // stream.
    cBytes* takeStream();

    void reset();
    static void copyBytes(char** destination, char** source, int n);

    // Decryption of an AESV2 document (file key and flag from cPdfSecurityHandler).
    static cBytes* makeObjectKey(const cBytes& fileKey, int objectNumber, int generation);
    static cBytes* aesDecrypt(const cBytes& key, const cBytes& data, bool aesV2);
    void decrypt(const cBytes& fileKey, bool aesV2);
    // The two steps of decrypt, for a caller that decides from the labels whether the rest is wanted: the
    // private entries; then the stream, "Length" and the colour space's palette.
    void decryptLabels(const cBytes& fileKey, bool aesV2);
    void decryptContent(const cBytes& fileKey, bool aesV2);
    // Plaintext of a literal string's content (escapes as written) or null when it is empty; the result
    // is zero-terminated and owned by the caller.
    static cBytes* decryptString(const char* bytes, int length, const cBytes& fileKey, bool aesV2,
                                 int objectNumber, int generation);

    // Work done by all records so far, which tests read to bound it: digests computed, streams decrypted,
    // and the steps of the search for the dictionaries' ends (bytes passed and ')' examined; at most twice
    // the length of each object's text).
    static std::atomic<long long> digestCount;
    static std::atomic<long long> streamDecryptCount;
    static std::atomic<long long> dictionaryScanSteps;

private:
    struct cTextPieces;
    bool parseEntries(const char* text, int length, bool encrypted, int depth, cTextPieces* canonical);
    bool readValue(const char* text, int length, bool encrypted, int depth, cTextPieces* form);
    bool readNestedDictionary(const char* text, int length, bool encrypted, int depth, cTextPieces* form);
    bool readNameArray(const char* text, int length, bool encrypted, int depth, cTextPieces* copied);
    bool storeValue(std::string key, const cTextPieces& form, bool encrypted);
    bool countEntry();
    static cBytes* canonicalize(const char* data, int len);
    template <typename Write>
    void writeCanonical(Write write) const;
    std::string_view storedText(const char* key, size_t from, size_t dropLast) const;
    bool takeLabel(const char* key, bool nameAllowed, cBytes* label);
    int readNumberEntry(const char* key) const;

    int entryCount = 0;  // entries and nested dictionaries read so far, against kMaxEntries
    long long escapeGrowthLeft = kMaxEscapeGrowth;
};
