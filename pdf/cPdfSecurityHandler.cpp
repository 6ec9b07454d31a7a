/*
 * Checks a password against a document's standard security handler and derives the file key that
 * the objects' decryption uses. open reads the trailer and the encryption dictionary from the file
 * text, takes the document ID from the trailer's first ID hex, and then has authenticate try the
 * password first as the user password and then as the owner password. An owner password is turned
 * back into the user password by recoverUserPassword. computeFileKey hashes the padded password,
 * the owner entry, the permissions and the ID; computeUserEntry rebuilds the user entry from that
 * key so it can be compared with the stored one. Failures are reported by throwing one of the
 * three message strings below.
 */
#include "pdf/cPdfSecurityHandler.h"

#include <cstring>
#include <memory>

#include "pdf/pdfText.h"
#include "util/findBytes.h"
#include "util/hexText.h"

// Thrown by authenticate when the password matches neither the user entry nor the owner entry.
const char* const kPdfWrongPassword = "輸入的密碼不正確";
// Thrown by checkUserPassword for a revision other than 2, 3 or 4.
const char* const kPdfUnknownRevision = "Unknown Encryption Revision ";
// Thrown by requireKeyLength when the key length gives a byte count that its revision does not
// allow.
const char* const kPdfUnexpectedLength = "Unexpected length";

namespace {
// padPassword appends these bytes to a password shorter than 32 bytes, and computeUserEntry builds
// the user entry from them.
const unsigned char kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                    0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                    0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// The first 32 bytes of an entry; bytes that a short entry lacks read as zero.
void first32(const cBytes* entry, unsigned char out[32]) {
    memset(out, 0, 32);
    if (!entry || !entry->bytesBuf) return;
    memcpy(out, entry->bytesBuf, static_cast<size_t>(entry->bytesLen < 32 ? entry->bytesLen : 32));
}

// There is no null check here: the callers pass keys from the compute methods, which always return
// a new object.
const unsigned char* bytesOf(const cBytes* b) { return reinterpret_cast<const unsigned char*>(b->bytesBuf); }
}  // namespace

cPdfSecurityHandler::cPdfSecurityHandler() {}

cPdfSecurityHandler::~cPdfSecurityHandler() {
    delete documentId;
    delete fileKey;
}

const char* cPdfSecurityHandler::findBytes(const void* data, int length, const char* pattern, int patternLength) {
    return ::findBytes(data, length, pattern, patternLength);
}

// The key length in bits, divided by 8 and rounded down: 40 gives 5 and 128 gives 16, while any
// value below 8 gives 0, which requireKeyLength rejects.
int cPdfSecurityHandler::keyBytes() const { return encryptDict.keyLength / 8; }

// Revision 2 needs a 40-bit key; revisions 3 and 4 a key of 1 to 16 bytes (an MD5 digest holds 16).
void cPdfSecurityHandler::requireKeyLength() const {
    int n = keyBytes();
    if (encryptDict.revision == 2 && n != 5) throw kPdfUnexpectedLength;
    if (n < 1 || n > 16) throw kPdfUnexpectedLength;
}

// The member cipher is keyed again on every call, and the data is transformed in place.
void cPdfSecurityHandler::rc4Crypt(const unsigned char* key, int keyLen, unsigned char* data, int len) {
    rc4.setKey(key, keyLen);
    rc4.crypt(data, data, len);
}

// The document ID that the key derivation hashes, into out16; returns its length. That is the first 16 bytes
// of the first /ID string; a shorter string is hashed whole, as ISO 32000-1 does.
int cPdfSecurityHandler::copyDocumentId(unsigned char* out16) const {
    int len = documentId && documentId->bytesBuf ? (documentId->bytesLen < 16 ? documentId->bytesLen : 16) : 0;
    if (len > 0) memcpy(out16, documentId->bytesBuf, static_cast<size_t>(len));
    return len;
}

cBytes* cPdfSecurityHandler::padPassword(const char* password, int length) {
    cBytes* out = new cBytes(32);
    // A null password or a negative length counts as an empty password, which is padded with all
    // 32 padding bytes.
    if (length < 0 || !password) length = 0;
    int take = length < 32 ? length : 32;
    if (take > 0) memcpy(out->bytesBuf, password, static_cast<size_t>(take));
    // For example, a 5-byte password keeps its 5 bytes and is followed by the first 27 padding
    // bytes.
    memcpy(out->bytesBuf + take, kPadding, static_cast<size_t>(32 - take));
    return out;
}

int cPdfSecurityHandler::hexDigitValue(char c) { return ::hexDigitValue(c); }

cBytes* cPdfSecurityHandler::hexToBytes(const std::string& hex) {
    // An odd final hex digit is ignored: "abc" gives one byte.
    int n = static_cast<int>(hex.size() / 2);
    cBytes* out = new cBytes(n);
    for (int i = 0; i < n; i++) {
        out->bytesBuf[i] = static_cast<char>(16 * hexDigitValue(hex[2 * i]) + hexDigitValue(hex[2 * i + 1]));
    }
    return out;
}

cBytes* cPdfSecurityHandler::computeFileKey(const char* password, int length) {
    requireKeyLength();
    int n = keyBytes();
    std::unique_ptr<cBytes> padded(padPassword(password, length));
    // Room for 32 padded password bytes, 32 owner-entry bytes, 4 permission bytes, up to 16 ID
    // bytes and the optional four 0xFF bytes.
    unsigned char input[32 + 32 + 4 + 16 + 4];
    memcpy(input, padded->bytesBuf, 32);
    first32(encryptDict.ownerEntry, input + 32);
    unsigned int p = static_cast<unsigned int>(encryptDict.permissions);
    // The permissions are written low byte first.
    for (int i = 0; i < 4; i++) input[64 + i] = static_cast<unsigned char>(p >> (8 * i));
    int len = 68 + copyDocumentId(input + 68);
    if (encryptDict.revision == 4 && !encryptDict.encryptMetadata) {
        memset(input + len, 0xFF, 4);
        len += 4;
    }
    unsigned char digest[16];
    pdfText::md5(input, len, digest);
    if (encryptDict.revision == 3 || encryptDict.revision == 4) {
        // Each of the 50 rounds hashes only the first n bytes of the previous digest, and writes
        // the result over it.
        for (int i = 0; i < 50; i++) pdfText::md5(digest, n, digest);
    }
    return new cBytes(digest, n);
}

cBytes* cPdfSecurityHandler::computeOwnerKey(const char* password, int length) {
    requireKeyLength();
    std::unique_ptr<cBytes> padded(padPassword(password, length));
    unsigned char digest[16];
    // Unlike the file key, every round here hashes all 16 bytes of the digest; the result is cut
    // to the key length only at the end.
    pdfText::md5(padded->bytesBuf, 32, digest);
    if (encryptDict.revision == 3 || encryptDict.revision == 4) {
        for (int i = 0; i < 50; i++) pdfText::md5(digest, 16, digest);
    }
    return new cBytes(digest, keyBytes());
}

cBytes* cPdfSecurityHandler::computeUserEntry(const char* password, int length) {
    std::unique_ptr<cBytes> key(computeFileKey(password, length));
    cBytes* out = new cBytes(kPadding, 32);
    unsigned char* data = reinterpret_cast<unsigned char*>(out->bytesBuf);
    // For revision 2, the user entry is the padding encrypted once with the file key.
    if (encryptDict.revision == 2) {
        rc4Crypt(bytesOf(key.get()), key->bytesLen, data, 32);
        return out;
    }
    unsigned char input[48];
    memcpy(input, kPadding, 32);
    // For revisions 3 and 4, the MD5 of the padding and the ID gives 16 bytes, which are then
    // encrypted 20 times; the last 16 bytes of the entry are padding and are never compared.
    pdfText::md5(input, 32 + copyDocumentId(input + 32), data);
    unsigned char roundKey[16];
    for (int i = 0; i < 20; i++) {
        // The round key is each key byte XORed with the round number, so round 0 uses the file key
        // itself.
        for (int k = 0; k < key->bytesLen; k++) roundKey[k] = static_cast<unsigned char>(bytesOf(key.get())[k] ^ i);
        rc4Crypt(roundKey, key->bytesLen, data, 16);
    }
    memcpy(data + 16, kPadding, 16);
    return out;
}

bool cPdfSecurityHandler::checkUserPassword(const char* password, int length) {
    int revision = encryptDict.revision;
    if (revision != 2 && revision != 3 && revision != 4) throw kPdfUnknownRevision;
    std::unique_ptr<cBytes> entry(computeUserEntry(password, length));
    unsigned char stored[32];
    first32(encryptDict.userEntry, stored);
    // Revisions 3 and 4 compare only the 16 bytes that computeUserEntry derives.
    int compared = revision == 2 ? 32 : 16;
    return memcmp(entry->bytesBuf, stored, static_cast<size_t>(compared)) == 0;
}

cBytes* cPdfSecurityHandler::recoverUserPassword(const char* password, int length) {
    std::unique_ptr<cBytes> key(computeOwnerKey(password, length));
    cBytes* out = new cBytes(32);
    unsigned char* data = reinterpret_cast<unsigned char*>(out->bytesBuf);
    first32(encryptDict.ownerEntry, data);
    if (encryptDict.revision == 2) {
        rc4Crypt(bytesOf(key.get()), key->bytesLen, data, 32);
        return out;
    }
    unsigned char roundKey[16];
    // This undoes the owner entry's 20 encryptions in reverse order, from round 19 down to 0, and
    // it decrypts all 32 bytes.
    for (int i = 19; i >= 0; i--) {
        for (int k = 0; k < key->bytesLen; k++) roundKey[k] = static_cast<unsigned char>(bytesOf(key.get())[k] ^ i);
        rc4Crypt(roundKey, key->bytesLen, data, 32);
    }
    return out;
}

bool cPdfSecurityHandler::checkOwnerPassword(const char* password, int length) {
    std::unique_ptr<cBytes> user(recoverUserPassword(password, length));
    // The recovered bytes are checked as a 32-byte user password with the padding already
    // included, so padPassword adds nothing to them.
    return checkUserPassword(user->bytesBuf, 32);
}

cBytes* cPdfSecurityHandler::authenticate(const char* password, int length) {
    // Both checks run before either result is used, so an unknown revision or a bad key length
    // throws even when the user password matches.
    bool user = checkUserPassword(password, length);
    bool owner = checkOwnerPassword(password, length);
    cBytes* key = nullptr;
    if (user) {
        key = computeFileKey(password, length);
    } else if (owner) {
        std::unique_ptr<cBytes> recovered(recoverUserPassword(password, length));
        key = computeFileKey(recovered->bytesBuf, 32);
    } else {
        throw kPdfWrongPassword;
    }
    // aesV2 is only ever set here and never cleared.
    if ((encryptDict.version == 4 || encryptDict.version == 5) && encryptDict.cryptFilterMethod == "AESV2") {
        aesV2 = true;
    }
    return key;
}

void cPdfSecurityHandler::readRecords(const char* file, int fileLength) {
    const char* end = file + fileLength;
    // The trailer dictionary is the text between the first "<<" after "trailer" and the first ">>"
    // after that.
    const char* tr = findBytes(file, fileLength, "trailer", 7);
    const char* open = tr ? findBytes(tr, static_cast<int>(end - tr), "<<", 2) : nullptr;
    const char* close = open ? findBytes(open, static_cast<int>(end - open), ">>", 2) : nullptr;
    if (close) trailer.parse(open + 2, static_cast<int>(close - open) - 2);

    cBytes encryptText;
    const char* key = trailer.encryptObjKey.data();
    int keyLen = trailer.encryptObjKeyLen;
    const char* at = file;
    // A match that directly follows a digit is skipped, and the search resumes one byte later.
    while (keyLen > 0 && (at = findBytes(at, static_cast<int>(end - at), key, keyLen)) != nullptr) {
        if (at == file || !pdfText::isDigit(at[-1])) break;
        at++;
    }
    // The text from the match up to "endobj" is what the encryption dictionary parses; when there
    // is no match, or no "endobj" after it, the parse gets empty text.
    const char* endobj = at && keyLen > 0 ? findBytes(at, static_cast<int>(end - at), "endobj", 6) : nullptr;
    if (endobj) encryptText.append(at, static_cast<int>(endobj - at));
    encryptDict.parse(encryptText);
}

void cPdfSecurityHandler::open(const char* file, int fileLength, const std::string& password) {
    // When there is no file text, the records read by an earlier open are kept.
    if (file && fileLength > 0) readRecords(file, fileLength);
    delete documentId;
    documentId = hexToBytes(trailer.idFirstHex);
    delete fileKey;
    // While authenticate runs, fileKey holds an empty key, so if it throws, the handler is left
    // with an empty key instead of a deleted one.
    fileKey = new cBytes();
    cBytes* key = authenticate(password.data(), static_cast<int>(password.size()));
    delete fileKey;
    fileKey = key;
}
