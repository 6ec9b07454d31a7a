/*
 * Converts OID content octets to dotted text and back. toText reads base-128 subidentifiers,
 * splits the first into the first two arcs and appends the rest in decimal into dottedText.
 * fromText parses decimal arcs, folds the first two into one subidentifier and hands the base-128
 * octets to setContent with tag 6.
 */
#include "util/cDerOid.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Reads one base-128 subidentifier starting at *pos; stops at the end of the value.
uint32_t readSubidentifier(const unsigned char* value, int len, int* pos) {
    // Takes seven bits per octet until an octet without the top bit: 86 48 gives (6 << 7) | 0x48 =
    // 840.
    uint32_t v = 0;
    while (*pos < len) {
        unsigned char octet = value[(*pos)++];
        v = (v << 7) | (octet & 0x7F);
        if (!(octet & 0x80)) break;
    }
    return v;
}

void appendBase128(std::string* out, uint32_t v) {
    char groups[5];
    int n = 0;
    // Groups come out lowest first and are written highest first, with 0x80 on all but the last.
    // 840 gives 86 48, and 0 gives a single 00 octet.
    do {
        groups[n++] = static_cast<char>(v & 0x7F);
        v >>= 7;
    } while (v);
    while (n > 1) *out += static_cast<char>(groups[--n] | 0x80);
    *out += groups[0];
}

// Decimal arc at text[*pos]; false for no digits or a value beyond 32 bits.
bool readArc(const char* text, int* pos, uint32_t* arc) {
    uint64_t v = 0;
    int start = *pos;
    while (text[*pos] >= '0' && text[*pos] <= '9') {
        v = v * 10 + static_cast<uint64_t>(text[*pos] - '0');
        if (v > 0xFFFFFFFFull) return false;
        (*pos)++;
    }
    *arc = static_cast<uint32_t>(v);
    return *pos > start;
}

bool isSeparator(char c) { return c == '.' || c == ' '; }

}  // namespace

const char* cDerOid::toText() {
    const unsigned char* value = reinterpret_cast<const unsigned char*>(valueData);
    int len = valueData ? valueLen : 0;
    int pos = 0;
    uint32_t v = readSubidentifier(value, len, &pos);
    // The first arc is v / 40, capped at 2: 42 gives 1.2 and 100 gives 2.20.
    uint32_t first = v / 40 < 2 ? v / 40 : 2;
    int used = snprintf(dottedText, sizeof(dottedText), "%u.%lu", first, static_cast<unsigned long>(v - 40 * first));
    if (used < 0 || used >= kTextCapacity) {
        dottedText[0] = 0;
        return dottedText;
    }
    while (pos < len) {
        char arc[16];
        int arcLen = snprintf(arc, sizeof(arc), ".%lu", static_cast<unsigned long>(readSubidentifier(value, len, &pos)));
        if (used + arcLen >= kTextCapacity) break;
        memcpy(dottedText + used, arc, static_cast<size_t>(arcLen) + 1);
        used += arcLen;
    }
    return dottedText;
}

bool cDerOid::fromText(const char* text) {
    if (!text || !text[0] || !text[1]) return false;
    if (text[0] < '0' || text[0] > '2') return false;
    uint32_t first = static_cast<uint32_t>(text[0] - '0');
    std::string octets;
    int pos = 1;
    int arcs = 1;
    while (text[pos]) {
        uint32_t arc = 0;
        if (!isSeparator(text[pos])) return false;
        pos++;
        if (!readArc(text, &pos, &arc)) return false;
        if (++arcs == 2) {
            // First arcs 0 and 1 allow a second arc of at most 39. The next check keeps arc + 40 *
            // first within 32 bits.
            if (first < 2 && arc > 39) return false;
            if (arc > 0xFFFFFFFFu - 40 * first) return false;
            arc += 40 * first;
        }
        appendBase128(&octets, arc);
    }
    if (arcs < 2) return false;
    tagClass = 0;
    return setContent(octets.data(), static_cast<int>(octets.size()), kTagOid, false);
}
