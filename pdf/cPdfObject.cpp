#include "pdf/cPdfObject.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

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
// text ends first. This is the one rule for where a literal string ends, used alike by the entry parser
// and by the search for the dictionary's end, so that the two never read a string differently:
// backslashes are not considered, parentheses do not nest.
// When steps is given, it grows by the bytes passed plus one for each ')' examined: at most twice the
// bytes from `from` up to the result (or to the end of the text).
int literalStringEnd(const char* text, int length, int from, long long* steps = nullptr) {
    for (int at = from; at < length; at++) {
        const char* paren = static_cast<const char*>(memchr(text + at, ')', static_cast<size_t>(length - at)));
        if (!paren) {
            if (steps) *steps += length - at;
            return -1;
        }
        const int next = static_cast<int>(paren - text);
        if (steps) *steps += next - at + 2;
        at = next;
        if (closesString(text, length, at)) return at + 1;
    }
    return -1;
}

// True when the dictionary's close, whose ">>" ends just before `at`, is followed, after white space, by
// the keyword "stream" or by the end of the object ("endobj" or the end of the text).
bool closeIsFollowedByStreamOrEnd(const char* text, int length, int at) {
    while (at < length && pdfText::isSpace(text[at])) at++;
    if (at >= length) return true;
    return length - at >= 6 && (memcmp(text + at, "stream", 6) == 0 || memcmp(text + at, "endobj", 6) == 0);
}

// The offset just past the ">>" that closes the object's own dictionary, whose content starts at `from`:
// literal strings are skipped as the entry parser reads them (literalStringEnd), hex strings skipped,
// nested dictionaries counted. -1, so that the object keeps the cut at the first "stream" after "<<", when
// the text ends first (a dictionary or a literal string that never closes), when the word "stream" stands
// outside every string before that ">>" (in a name such as /streamX), and when that ">>" is not followed,
// after white space, by the keyword "stream" or by the end of the object: a close found anywhere else lies
// in what the first "stream" starts (the stream data, where a ")" and a ">>" may stand), and is not taken.
//
// Linear in the text: the scan only moves forward. A literal string is passed by one call of
// literalStringEnd, which looks at the bytes up to its closing ')' and at most three after it, and the scan
// resumes just past that ')'; a '(' inside a string is content and starts nothing. A string that never
// closes ends the scan, so the rest of the text is looked at once. *steps grows by at most twice the
// length of the text (the bytes passed, plus one for each ')' examined), which the tests bound.
int dictionaryClose(const char* text, int length, int from, long long* steps) {
    int depth = 1;
    int at = from;
    while (at >= 0 && at < length) {
        const char c = text[at];
        const bool pair = at + 1 < length && text[at + 1] == c;
        if (c == '(') {
            *steps += 1;
            at = literalStringEnd(text, length, at + 1, steps);
        } else if (c == '<' && pair) {
            *steps += 2;
            depth++;
            at += 2;
        } else if (c == '<') {
            const char* close = static_cast<const char*>(memchr(text + at, '>', static_cast<size_t>(length - at)));
            *steps += (close ? static_cast<int>(close - text) + 1 : length) - at;
            at = close ? static_cast<int>(close - text) + 1 : -1;
        } else if (c == '>' && pair) {
            *steps += 2;
            at += 2;
            if (--depth == 0) return closeIsFollowedByStreamOrEnd(text, length, at) ? at : -1;
        } else if (c == 's' && length - at >= 6 && memcmp(text + at, "stream", 6) == 0) {
            return -1;
        } else {
            *steps += 1;
            at++;
        }
    }
    return -1;
}

// The canonical escape form of a string's raw bytes, which are handed over in pieces (an escape may
// span two): simple escapes resolved, printable bytes as they are, any other byte as a backslash and its
// three octal digits' raw values 0..7. Writes at most limit bytes to out when out is given; length is the
// form's full length.
class cCanonicalWriter {
public:
    cCanonicalWriter(char* out, long long limit) : out(out), limit(limit) {}

    void write(const char* data, size_t len) {
        for (size_t i = 0; i < len; i++) writeByte(static_cast<unsigned char>(data[i]));
    }
    // A backslash at the very end stays.
    long long finish() {
        if (backslash) put('\\');
        backslash = false;
        return length;
    }

private:
    void writeByte(unsigned char c) {
        if (backslash) {
            backslash = false;
            int simple = pdfText::simpleEscape(static_cast<char>(c));
            if (simple >= 0) {
                put(static_cast<char>(simple));
                return;
            }
            put('\\');
        }
        if (c == '\\') {
            backslash = true;
        } else if (c >= 0x20 && c <= 0x7E) {
            put(static_cast<char>(c));
        } else {
            put('\\');
            put(static_cast<char>(c >> 6));
            put(static_cast<char>((c >> 3) & 7));
            put(static_cast<char>(c & 7));
        }
    }
    void put(char c) {
        if (out && length < limit) out[length] = c;
        length++;
    }

    char* out;
    long long limit;
    long long length = 0;
    bool backslash = false;  // a backslash whose escape depends on the next byte
};

// The canonical escape form of bytes given by writeAll(writer), in a buffer of exactly its size: one pass
// measures it, the second writes it. Null when the form grows the bytes (of length rawLen) by more than
// *growthLeft, which is reduced by the growth otherwise.
template <typename WriteAll>
cBytes* canonicalOf(WriteAll writeAll, long long rawLen, long long* growthLeft) {
    cCanonicalWriter measure(nullptr, 0);
    writeAll(measure);
    long long length = measure.finish();
    if (growthLeft) {
        long long growth = length > rawLen ? length - rawLen : 0;
        if (growth > *growthLeft) return nullptr;
        *growthLeft -= growth;
    }
    cBytes* result = new cBytes(static_cast<int>(length));
    cCanonicalWriter writer(result->bytesBuf, result->bytesLen);
    if (result->bytesBuf) {
        writeAll(writer);
        writer.finish();
    }
    return result;
}

// The length of a label that a stored form, read as text up to its first zero byte, holds from offset
// `from` on without its last `dropLast` bytes; 0 when the text is shorter.
size_t labelLength(const cBytes& stored, size_t from, size_t dropLast) {
    size_t len = stored.bytesBuf ? strnlen(stored.bytesBuf, static_cast<size_t>(stored.bytesLen)) : 0;
    return len > from + dropLast ? len - from - dropLast : 0;
}

// A "QR-Code" value written as a name keeps its last byte.
bool startsWithSlash(const cBytes& stored) { return stored.bytesBuf && stored.bytesBuf[0] == '/'; }

// The bytes as a string, with the buffer released as they are copied: a text of many megabytes is
// copied in slices, and the pages of each copied slice are handed back to the system at once, so that
// the text is not held twice over. The buffer is empty afterwards.
std::string drainToString(cBytes* bytes) {
    const size_t kSlice = 4u << 20;
    size_t len = bytes->bytesBuf ? static_cast<size_t>(bytes->bytesLen) : 0;
    if (len < 2 * kSlice) {
        std::string text(bytes->bytesBuf ? bytes->bytesBuf : "", len);
        bytes->clear();
        return text;
    }
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t base = reinterpret_cast<uintptr_t>(bytes->bytesBuf);
    uintptr_t released = (base + page - 1) & ~(page - 1);  // the first whole page not yet handed back
    std::string text;
    text.reserve(len);
    for (size_t at = 0; at < len; at += kSlice) {
        size_t n = std::min(kSlice, len - at);
        text.append(bytes->bytesBuf + at, n);
        uintptr_t copied = (base + at + n) & ~(page - 1);
        if (copied > released) {
            // The pages lie wholly inside the buffer, which is not read again: they may read as zero.
            madvise(reinterpret_cast<void*>(released), copied - released, MADV_DONTNEED);
            released = copied;
        }
    }
    bytes->clear();
    return text;
}

// The leading decimal integer of text as strtol reads it, limited to the int range.
int readInt(const char* text) {
    long value = strtol(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}
}  // namespace

// A text as a sequence of pieces that lie elsewhere: spans of the object text, or constant texts. A nested
// value is gathered this way at every level and copied once, when the top-level value is stored.
struct cPdfObject::cTextPieces {
    std::vector<std::pair<const char*, size_t>> pieces;
    size_t total = 0;
    bool nameArray = false;  // a top-level name array, whose stored form is transformed

    void add(const char* data, size_t len) {
        if (len == 0) return;
        pieces.emplace_back(data, len);
        total += len;
    }
    void add(const cTextPieces& other) {
        pieces.insert(pieces.end(), other.pieces.begin(), other.pieces.end());
        total += other.total;
    }
    // The text in one buffer of the text's length taken as an int (as a byte buffer is sized).
    cBytes join() const {
        cBytes out(static_cast<int>(total));
        size_t at = 0;
        for (const auto& piece : pieces) {
            if (at >= static_cast<size_t>(out.bytesLen)) break;
            size_t n = std::min(piece.second, static_cast<size_t>(out.bytesLen) - at);
            memcpy(out.bytesBuf + at, piece.first, n);
            at += n;
        }
        return out;
    }
};

std::atomic<long long> cPdfObject::digestCount{0};
std::atomic<long long> cPdfObject::streamDecryptCount{0};
std::atomic<long long> cPdfObject::dictionaryScanSteps{0};

cPdfObject::cPdfObject() : stream(new cBytes()) {}

cPdfObject::~cPdfObject() { delete stream; }

const char* cPdfObject::findBytes(const void* data, int length, const char* pattern, int patternLength) {
    return ::findBytes(data, length, pattern, patternLength);
}

void cPdfObject::parse(const cBytes& text, bool encrypted) { parse(text.bytesBuf, text.bytesLen, encrypted); }

void cPdfObject::parse(const char* t, int len, bool encrypted) {
    if (!t || len < 1) return;
    int pos = 0;
    objectNumber = pdfText::readDigits(t, len, &pos);
    pos++;  // the blank between the two numbers
    if (pos >= len) return;
    generation = pdfText::readDigits(t, len, &pos);
    const char* open = findBytes(t + pos, len - pos, "<<", 2);
    if (!open) return;
    int dictStart = static_cast<int>(open - t) + 2;
    // "stream" and "endstream" are looked for after the dictionary's own ">>", so that the words inside a
    // string of the dictionary (a label such as "livestream") do not cut it; without that ">>" (or when it
    // is not followed by "stream" or the end of the object), from "<<", as the producer's format reads.
    long long steps = 0;
    int close = dictionaryClose(t, len, dictStart, &steps);
    dictionaryScanSteps.fetch_add(steps, std::memory_order_relaxed);
    int after = close >= 0 ? close : dictStart;
    const char* streamWord = findBytes(t + after, len - after, "stream", 6);
    // Without "stream" the dictionary runs to the end of the object text (an object without a stream).
    int dictEnd = streamWord ? static_cast<int>(streamWord - t) : len;
    // The dictionary is read where it stands: each value is copied once, into dict.
    cTextPieces unused;
    damaged = !parseEntries(t + dictStart, dictEnd - dictStart, encrypted, 0, &unused);
    if (!streamWord) return;
    int start = dictEnd + 7;
    if (dictEnd + 7 < len && t[dictEnd + 6] == '\r' && t[dictEnd + 7] == '\n') start++;
    const char* from = close >= 0 ? t + close : open;
    const char* endWord = findBytes(from, len - static_cast<int>(from - t), "endstream", 9);
    if (!endWord) return;
    int end = static_cast<int>(endWord - t) - 1;  // the end-of-line before "endstream" is not stream data
    stream->clear();
    if (end > start) stream->append(t + start, end - start);
}

cBytes* cPdfObject::parseDictionary(const cBytes& text, bool topLevel, bool encrypted) {
    cTextPieces canonical;
    bool closed = parseEntries(text.bytesBuf, text.bytesBuf ? text.bytesLen : 0, encrypted, topLevel ? 0 : 1,
                               &canonical);
    if (topLevel) damaged = !closed;
    if (topLevel || !closed) return nullptr;
    return new cBytes(canonical.join());
}

// Reads the entries from the cursors on; depth 0 is the object's own dictionary, which fills dict, and a
// nested dictionary appends its canonical entries to *canonical. True when a '>' or ']' closed the
// dictionary; false when the text ended first or the nesting or entry bound was reached, in which case the
// entry being read is dropped and every enclosing dictionary ends as well. A key given again replaces its
// value and counts once.
bool cPdfObject::parseEntries(const char* text, int length, bool encrypted, int depth, cTextPieces* canonical) {
    std::map<std::string, cTextPieces> nested;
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
        cTextPieces form;
        if (!readValue(text, length, encrypted, depth, &form)) break;
        if (depth == 0) {
            if (!storeValue(std::move(key), form, encrypted)) break;
            continue;
        }
        auto slot = nested.try_emplace(std::move(key));
        if (slot.second && !countEntry()) break;
        slot.first->second = std::move(form);
    }
    for (auto& entry : nested) canonical->add(entry.second);
    return closed;
}

// Reads the value whose terminator stands at scanPos into *form, as pieces of the text (the stored form at
// depth 0, the entry text in a nested dictionary), and leaves the cursors on the next entry boundary.
bool cPdfObject::readValue(const char* text, int length, bool encrypted, int depth, cTextPieces* form) {
    const char terminator = text[scanPos];
    // In a nested dictionary the entry text of a dictionary or simple value starts with '/' and the key, as
    // they stand in the text; that of a name array does not.
    const char* slashKey = text + keyPos - 1;
    size_t slashKeyLen = depth > 0 ? static_cast<size_t>(scanPos - keyPos + 1) : 0;
    if (terminator == '<') {
        form->add(slashKey, slashKeyLen);
        return readNestedDictionary(text, length, encrypted, depth, form);
    }
    if (terminator == '[' && scanPos + 1 < length && text[scanPos + 1] == '/') {
        valueStart = scanPos;
        form->nameArray = depth == 0;
        if (!readNameArray(text, length, encrypted, depth, form)) return false;
        keyPos = scanPos;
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
    form->add(slashKey, slashKeyLen);
    form->add(text + from, static_cast<size_t>(stop - from));
    keyPos = scanPos = stop;
    return true;
}

// One more entry or nested dictionary of this object; false once there are more than kMaxEntries.
bool cPdfObject::countEntry() { return ++entryCount <= kMaxEntries; }

// Stores a top-level value: its pieces joined into one buffer, the only copy of the value that the parse
// makes. At the top level a name array is kept unescaped for decryption, else in canonical escape form.
// False, with nothing stored, when a new key would exceed the entry bound or a name array the growth
// bound.
bool cPdfObject::storeValue(std::string key, const cTextPieces& form, bool encrypted) {
    auto slot = dict.try_emplace(std::move(key));
    if (slot.second && !countEntry()) {
        dict.erase(slot.first);
        return false;
    }
    if (!form.nameArray) {
        slot.first->second = form.join();
        return true;
    }
    // The array is read from its pieces where they stand: unescaped in its one copy, or written straight
    // into its canonical form.
    if (encrypted) {
        cBytes& stored = slot.first->second;
        stored = form.join();
        if (stored.bytesBuf) stored.shrink(pdfText::unescapeInto(stored.bytesBuf, stored.bytesLen, stored.bytesBuf));
        return true;
    }
    std::unique_ptr<cBytes> stored(canonicalOf(
        [&form](cCanonicalWriter& writer) {
            for (const auto& piece : form.pieces) writer.write(piece.first, piece.second);
        },
        static_cast<long long>(form.total), &escapeGrowthLeft));
    if (!stored) {
        if (slot.second) dict.erase(slot.first);
        return false;
    }
    slot.first->second = std::move(*stored);
    return true;
}

// A nested dictionary whose "<<" starts at scanPos: its canonical entries between "<<" and ">>", after '/'
// and the key inside an enclosing nested dictionary. The cursors end two bytes past the byte that closed it.
bool cPdfObject::readNestedDictionary(const char* text, int length, bool encrypted, int depth, cTextPieces* form) {
    if (depth + 1 > kMaxDepth || scanPos + 2 > length || !countEntry()) return false;
    keyPos = scanPos = scanPos + 2;
    form->add("<<", 2);
    if (!parseEntries(text, length, encrypted, depth + 1, form)) return false;
    form->add(">>", 2);
    keyPos = scanPos = scanPos + 2 < length ? scanPos + 2 : length;
    return true;
}

// Takes a name array raw from its '[' through the first ']' that a '/' follows, with nested dictionaries
// made canonical; scanPos ends on that '/'.
bool cPdfObject::readNameArray(const char* text, int length, bool encrypted, int depth, cTextPieces* copied) {
    int run = scanPos;  // start of the raw bytes not yet taken
    int at = scanPos + 2;
    while (at < length) {
        if (text[at] == ']' && at + 1 < length && text[at + 1] == '/') {
            copied->add(text + run, static_cast<size_t>(at + 1 - run));
            scanPos = at + 1;
            return true;
        }
        if (text[at] == '<' && at + 1 < length && text[at + 1] == '<') {
            if (depth + 1 > kMaxDepth || !countEntry()) return false;
            copied->add(text + run, static_cast<size_t>(at + 2 - run));
            keyPos = scanPos = at + 2;
            if (!parseEntries(text, length, encrypted, depth + 1, copied)) return false;
            at = run = scanPos;
            continue;
        }
        at++;
    }
    return false;
}

cBytes* cPdfObject::unescapeString(const cBytes& data) { return pdfText::unescape(data.bytesBuf, data.bytesLen); }

cBytes* cPdfObject::canonicalizeString(const cBytes& data) { return canonicalize(data.bytesBuf, data.bytesLen); }

// Two passes over the data: the first measures the result, the second writes it into a buffer of exactly
// that size, so that the result is not copied again.
cBytes* cPdfObject::canonicalize(const char* data, int len) {
    size_t n = data && len > 0 ? static_cast<size_t>(len) : 0;
    return canonicalOf([data, n](cCanonicalWriter& writer) { writer.write(data, n); }, len, nullptr);
}

// The canonical text is gathered in one growing string and copied out once: appending entry by entry to a
// buffer that is reallocated at its exact length would copy it again for every entry.
cBytes* cPdfObject::serialize() const {
    std::string out;
    writeCanonical([&out](const char* data, size_t len) { out.append(data, len); });
    return new cBytes(out.data(), static_cast<int>(out.size()));
}

// Hands the canonical text to write piece by piece, in order.
template <typename Write>
void cPdfObject::writeCanonical(Write write) const {
    write("obj\n<<", 6);
    for (const auto& entry : dict) {
        if (entry.first == "SMask") continue;
        write("/", 1);
        write(entry.first.data(), entry.first.size());
        if (entry.second.bytesBuf) write(entry.second.bytesBuf, static_cast<size_t>(entry.second.bytesLen));
    }
    write(">>stream\n", 9);
    if (stream->bytesBuf) write(stream->bytesBuf, static_cast<size_t>(stream->bytesLen));
    write("\nendstream\nobj", 14);
}

// The digest is taken over the canonical text as it is written, without holding the text itself. It
// covers the bytes that a byte buffer of the text's length, as an int, would hold: none when that length
// is not positive.
std::string cPdfObject::computeDigestHex() const {
    digestCount++;
    size_t total = 0;
    writeCanonical([&total](const char*, size_t len) { total += len; });
    int held = static_cast<int>(total);
    size_t left = held > 0 ? static_cast<size_t>(held) : 0;
    cSha256 sha;
    sha.init();
    writeCanonical([&sha, &left](const char* data, size_t len) {
        if (len > left) len = left;
        left -= len;
        for (size_t done = 0; done < len;) {
            uint32_t part = len - done > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(len - done);
            sha.update(data + done, part);
            done += part;
        }
    });
    sha.final();
    unsigned char info[51];
    memcpy(info, kDigestInfoPrefix, 19);
    memcpy(info + 19, sha.bytesBuf, 32);
    cBytes hex;
    hex.setHex(info, 51);
    return std::string(hex.bytesBuf, static_cast<size_t>(hex.bytesLen));
}

// The stored form of key read as text up to its first zero byte, from offset `from` and without its last
// `dropLast` bytes, in place; empty when the entry is absent or shorter.
std::string_view cPdfObject::storedText(const char* key, size_t from, size_t dropLast) const {
    auto it = dict.find(key);
    size_t len = it == dict.end() ? 0 : labelLength(it->second, from, dropLast);
    return len > 0 ? std::string_view(it->second.bytesBuf + from, len) : std::string_view();
}

std::string cPdfObject::getAttachImageLabel() const { return std::string(viewAttachImageLabel()); }

std::string_view cPdfObject::viewAttachImageLabel() const { return storedText("Attach-Image", 1, 1); }

std::string cPdfObject::getQrCodeLabel() const {
    auto it = dict.find("QR-Code");
    return std::string(storedText("QR-Code", 1, it != dict.end() && startsWithSlash(it->second) ? 0 : 1));
}

// Moves the entry of key out of dict and turns its storage into the label that the accessors read (the
// text from its second byte on, without the last byte unless nameAllowed and the stored form is a name),
// in place. False, with label empty, when the entry is absent or its label empty.
bool cPdfObject::takeLabel(const char* key, bool nameAllowed, cBytes* label) {
    label->clear();
    auto it = dict.find(key);
    if (it == dict.end()) return false;
    *label = std::move(it->second);
    dict.erase(it);
    size_t len = labelLength(*label, 1, nameAllowed && startsWithSlash(*label) ? 0 : 1);
    if (len > 0) memmove(label->bytesBuf, label->bytesBuf + 1, len);
    label->shrink(static_cast<int>(len));
    return len > 0;
}

void cPdfObject::takeQrCodeLabel(cString* out) {
    cBytes label;
    if (takeLabel("QR-Code", true, &label)) out->adopt(&label);
    else out->clear();
}

std::string cPdfObject::takeAttachImageLabel() {
    cBytes label;
    takeLabel("Attach-Image", false, &label);
    return drainToString(&label);
}

cBytes* cPdfObject::takeStream() {
    cBytes* taken = stream;
    stream = new cBytes();
    return taken;
}

int cPdfObject::getWidth() const { return readNumberEntry("Width"); }

int cPdfObject::getHeight() const { return readNumberEntry("Height"); }

// The number that follows the first byte (the key's terminator) of an entry's stored form, or 0 when the
// entry is missing or empty.
int cPdfObject::readNumberEntry(const char* key) const {
    auto it = dict.find(key);
    return it == dict.end() || !it->second.bytesBuf || !it->second.bytesBuf[0] ? 0 : readInt(it->second.bytesBuf + 1);
}

void cPdfObject::reset() {
    dict.clear();
    keyPos = scanPos = valueStart = 0;
    entryCount = 0;
    escapeGrowthLeft = kMaxEscapeGrowth;
    damaged = false;
}

void cPdfObject::copyBytes(char** destination, char** source, int n) {
    if (!destination || !source || !*destination || !*source || n < 1) return;
    memcpy(*destination, *source, static_cast<size_t>(n));
}
