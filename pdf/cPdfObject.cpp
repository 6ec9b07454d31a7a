#include "pdf/cPdfObject.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "pdf/pdfText.h"
#include "util/cSha256.h"
#include "util/findBytes.h"

namespace {
const unsigned char kDigestInfoPrefix[19] = {0x30, 0x31, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                             0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};

bool isKeyTerminator(char c) { return c == ' ' || c == '(' || c == '/' || c == '<' || c == '['; }

// A literal string closes at a ')' followed by '/' and two letters, or by ">>".
bool closesString(const char* text, int length, int at) {
    if (at + 3 < length && text[at + 1] == '/' && pdfText::isLetter(text[at + 2]) && pdfText::isLetter(text[at + 3])) {
        return true;
    }
    return at + 2 < length && text[at + 1] == '>' && text[at + 2] == '>';
}

// The offset of the first '/' or '>' from `from` on, which ends a simple value or another array; -1 when
// the text ends first.
int valueEnd(const char* text, int length, int from) {
    for (int at = from; at < length; at++) {
        if (text[at] == '/' || text[at] == '>') return at;
    }
    return -1;
}

// The offset just past the ')' that closes a literal string whose content starts at `from`; -1 when the
// text ends first. Backslashes are not considered.
int literalStringEnd(const char* text, int length, int from) {
    for (int at = from; at < length; at++) {
        if (text[at] == ')' && closesString(text, length, at)) return at + 1;
    }
    return -1;
}

cBytes toBytes(const std::string& s) { return cBytes(s.data(), static_cast<int>(s.size())); }

// The leading decimal integer of text as strtol reads it, limited to the int range.
int readInt(const std::string& text) {
    long value = strtol(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}
}  // namespace

cPdfObject::cPdfObject() : stream(new cBytes()) {}

cPdfObject::~cPdfObject() { delete stream; }

const char* cPdfObject::findBytes(const void* data, int length, const char* pattern, int patternLength) {
    return ::findBytes(data, length, pattern, patternLength);
}

void cPdfObject::parse(const cBytes& text, bool encrypted) {
    const char* t = text.bytesBuf;
    int len = text.bytesLen;
    if (!t || len < 1) return;
    int pos = 0;
    objectNumber = pdfText::readDigits(t, len, &pos);
    pos++;  // the blank between the two numbers
    if (pos >= len) return;
    generation = pdfText::readDigits(t, len, &pos);
    const char* open = findBytes(t + pos, len - pos, "<<", 2);
    if (!open) return;
    int dictStart = static_cast<int>(open - t) + 2;
    const char* streamWord = findBytes(t + dictStart, len - dictStart, "stream", 6);
    // Without "stream" the dictionary runs to the end of the object text (an object without a stream).
    int dictEnd = streamWord ? static_cast<int>(streamWord - t) : len;
    cBytes dictText(t + dictStart, dictEnd - dictStart);
    delete parseDictionary(dictText, true, encrypted);
    if (!streamWord) return;
    int start = dictEnd + 7;
    if (dictEnd + 7 < len && t[dictEnd + 6] == '\r' && t[dictEnd + 7] == '\n') start++;
    const char* endWord = findBytes(open, len - static_cast<int>(open - t), "endstream", 9);
    if (!endWord) return;
    int end = static_cast<int>(endWord - t) - 1;  // the end-of-line before "endstream" is not stream data
    stream->clear();
    if (end > start) stream->append(t + start, end - start);
}

cBytes* cPdfObject::parseDictionary(const cBytes& text, bool topLevel, bool encrypted) {
    std::string canonical;
    bool closed = parseEntries(text.bytesBuf, text.bytesBuf ? text.bytesLen : 0, encrypted, topLevel ? 0 : 1,
                               &canonical);
    if (topLevel || !closed) return nullptr;
    return new cBytes(canonical.data(), static_cast<int>(canonical.size()));
}

// Reads the entries from the cursors on; depth 0 is the object's own dictionary, which fills dict, and a
// nested dictionary appends its canonical entries to *canonical. True when a '>' or ']' closed the
// dictionary; false when the text ended first or the nesting bound was reached, in which case the entry
// being read is dropped and every enclosing dictionary ends as well.
bool cPdfObject::parseEntries(const char* text, int length, bool encrypted, int depth, std::string* canonical) {
    std::map<std::string, std::string> nested;
    bool closed = false;
    for (;;) {
        while (scanPos < length && text[scanPos] != '/' && text[scanPos] != '>' && text[scanPos] != ']') scanPos++;
        keyPos = scanPos;
        if (scanPos >= length) break;
        if (text[scanPos] != '/') {
            closed = true;
            break;
        }
        keyPos = ++scanPos;
        while (scanPos < length && !isKeyTerminator(text[scanPos])) scanPos++;
        if (scanPos >= length) break;
        std::string key(text + keyPos, static_cast<size_t>(scanPos - keyPos));
        std::string form;
        if (!readValue(text, length, encrypted, depth, key, &form)) break;
        if (depth == 0) dict[key] = toBytes(form);
        else nested[key] = std::move(form);
    }
    size_t total = canonical->size();
    for (const auto& entry : nested) total += entry.second.size();
    canonical->reserve(total);
    for (const auto& entry : nested) canonical->append(entry.second);
    return closed;
}

// Reads the value whose terminator stands at scanPos into *form (the stored form at depth 0, the entry text
// in a nested dictionary) and leaves the cursors on the next entry boundary. Only the form in use is built,
// so a nested dictionary's text is copied a fixed number of times for each level that holds it.
bool cPdfObject::readValue(const char* text, int length, bool encrypted, int depth, const std::string& key,
                           std::string* form) {
    const char terminator = text[scanPos];
    if (terminator == '<') return readNestedDictionary(text, length, encrypted, depth, key, form);
    if (terminator == '[' && scanPos + 1 < length && text[scanPos + 1] == '/') {
        valueStart = scanPos;
        if (!readNameArray(text, length, encrypted, depth, form)) return false;
        keyPos = scanPos;
        if (depth > 0) return true;
        // At the top level a name array is kept unescaped for decryption, else in canonical escape form.
        cBytes raw = toBytes(*form);
        std::unique_ptr<cBytes> stored(encrypted ? unescapeString(raw) : canonicalizeString(raw));
        form->assign(stored->bytesBuf ? stored->bytesBuf : "", static_cast<size_t>(stored->bytesLen));
        return true;
    }
    // A simple value and a literal string are stored from their terminator on; another array from the byte
    // after its '[', while its nested entry text keeps the '['.
    int entryFrom = scanPos;
    valueStart = terminator == '[' ? scanPos + 1 : scanPos;
    int stop = terminator == '(' ? literalStringEnd(text, length, scanPos + 1)
                                 : valueEnd(text, length, terminator == '[' ? scanPos + 2 : scanPos + 1);
    if (stop < 0) return false;
    int from = depth == 0 ? valueStart : entryFrom;
    if (depth > 0) form->append("/").append(key);
    form->append(text + from, static_cast<size_t>(stop - from));
    keyPos = scanPos = stop;
    return true;
}

// A nested dictionary whose "<<" starts at scanPos: its canonical entries between "<<" and ">>", after '/'
// and the key inside an enclosing nested dictionary. The cursors end two bytes past the byte that closed it.
bool cPdfObject::readNestedDictionary(const char* text, int length, bool encrypted, int depth, const std::string& key,
                                      std::string* form) {
    if (depth + 1 > kMaxDepth || scanPos + 2 > length) return false;
    keyPos = scanPos = scanPos + 2;
    std::string inner;
    if (!parseEntries(text, length, encrypted, depth + 1, &inner)) return false;
    form->reserve(key.size() + inner.size() + 5);
    if (depth > 0) form->append("/").append(key);
    form->append("<<").append(inner).append(">>");
    keyPos = scanPos = scanPos + 2 < length ? scanPos + 2 : length;
    return true;
}

// Copies a name array raw from its '[' through the first ']' that a '/' follows, with nested dictionaries
// made canonical; scanPos ends on that '/'.
bool cPdfObject::readNameArray(const char* text, int length, bool encrypted, int depth, std::string* copied) {
    copied->assign(text + scanPos, 2);
    int at = scanPos + 2;
    while (at < length) {
        if (text[at] == ']' && at + 1 < length && text[at + 1] == '/') {
            copied->push_back(']');
            scanPos = at + 1;
            return true;
        }
        if (text[at] == '<' && at + 1 < length && text[at + 1] == '<') {
            if (depth + 1 > kMaxDepth) return false;
            copied->append("<<");
            keyPos = scanPos = at + 2;
            std::string inner;
            if (!parseEntries(text, length, encrypted, depth + 1, &inner)) return false;
            copied->append(inner);
            at = scanPos;
            continue;
        }
        copied->push_back(text[at++]);
    }
    return false;
}

cBytes* cPdfObject::unescapeString(const cBytes& data) { return pdfText::unescape(data.bytesBuf, data.bytesLen); }

cBytes* cPdfObject::canonicalizeString(const cBytes& data) {
    std::string out;
    for (int i = 0; i < data.bytesLen; i++) {
        unsigned char c = static_cast<unsigned char>(data.bytesBuf[i]);
        int simple = c == '\\' && i + 1 < data.bytesLen ? pdfText::simpleEscape(data.bytesBuf[i + 1]) : -1;
        if (simple >= 0) {
            out.push_back(static_cast<char>(simple));
            i++;
        } else if (c >= 0x20 && c <= 0x7E) {
            out.push_back(static_cast<char>(c));
        } else {
            // The three values after the backslash are raw 0..7, not ASCII digits.
            const char four[4] = {'\\', static_cast<char>(c >> 6), static_cast<char>((c >> 3) & 7),
                                  static_cast<char>(c & 7)};
            out.append(four, 4);
        }
    }
    return new cBytes(out.data(), static_cast<int>(out.size()));
}

// The canonical text is gathered in one growing string and copied out once: appending entry by entry to a
// buffer that is reallocated at its exact length would copy it again for every entry.
cBytes* cPdfObject::serialize() const {
    std::string out = "obj\n<<";
    for (const auto& entry : dict) {
        if (entry.first == "SMask") continue;
        out += '/';
        out += entry.first;
        if (entry.second.bytesBuf) out.append(entry.second.bytesBuf, static_cast<size_t>(entry.second.bytesLen));
    }
    out += ">>stream\n";
    if (stream->bytesBuf) out.append(stream->bytesBuf, static_cast<size_t>(stream->bytesLen));
    out += "\nendstream\nobj";
    return new cBytes(out.data(), static_cast<int>(out.size()));
}

std::string cPdfObject::computeDigestHex() const {
    std::unique_ptr<cBytes> text(serialize());
    cSha256 sha;
    sha.hash(text->bytesBuf, text->bytesLen);
    unsigned char info[51];
    memcpy(info, kDigestInfoPrefix, 19);
    memcpy(info + 19, sha.bytesBuf, 32);
    cBytes hex;
    hex.setHex(info, 51);
    return std::string(hex.bytesBuf, static_cast<size_t>(hex.bytesLen));
}

// The stored form of key read as text up to its first zero byte; empty when the entry is absent.
std::string cPdfObject::storedText(const char* key) const {
    auto it = dict.find(key);
    if (it == dict.end() || !it->second.bytesBuf) return std::string();
    return std::string(it->second.bytesBuf);
}

std::string cPdfObject::getAttachImageLabel() const {
    std::string text = storedText("Attach-Image");
    return text.size() < 2 ? std::string() : text.substr(1, text.size() - 2);
}

std::string cPdfObject::getQrCodeLabel() const {
    std::string text = storedText("QR-Code");
    if (!text.empty() && text[0] == '/') return text.substr(1);
    return text.size() < 2 ? std::string() : text.substr(1, text.size() - 2);
}

int cPdfObject::getWidth() const {
    std::string text = storedText("Width");
    return text.empty() ? 0 : readInt(text.substr(1));
}

int cPdfObject::getHeight() const {
    std::string text = storedText("Height");
    return text.empty() ? 0 : readInt(text.substr(1));
}

void cPdfObject::reset() {
    dict.clear();
    keyPos = scanPos = valueStart = 0;
}

void cPdfObject::copyBytes(char** destination, char** source, int n) {
    if (!destination || !source || !*destination || !*source || n < 1) return;
    memcpy(*destination, *source, static_cast<size_t>(n));
}
