/*
 * Checks UTF-8 strictly by walking the bytes one sequence at a time: validSequenceAt takes the
 * length from the lead byte, checks the second byte against the narrowed range for that lead, then
 * checks the remaining continuation bytes. isValidUtf8 fails at the first position with no valid
 * sequence, while withReplacementCharacters writes U+FFFD for that one byte and resumes at the
 * next.
 */
#include "app/utf8Text.h"

#include <cstring>

namespace {
// Length of the sequence that starts with lead, 0 for a byte that cannot start one.
int sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    // Leads 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

bool continuationOk(unsigned char lead, unsigned char second) {
    if ((second & 0xC0) != 0x80) return false;
    if (lead == 0xE0) return second >= 0xA0;  // overlong
    if (lead == 0xED) return second <= 0x9F;  // surrogates
    if (lead == 0xF0) return second >= 0x90;  // overlong
    if (lead == 0xF4) return second <= 0x8F;  // above U+10FFFF
    return true;
}

// Length of the valid sequence at p (len bytes left), 0 when none starts there.
size_t validSequenceAt(const unsigned char* p, size_t len) {
    int n = sequenceLength(p[0]);
    if (n == 0 || static_cast<size_t>(n) > len) return 0;
    if (n > 1 && !continuationOk(p[0], p[1])) return 0;
    for (int k = 2; k < n; k++) {
        if ((p[k] & 0xC0) != 0x80) return 0;
    }
    return static_cast<size_t>(n);
}
}  // namespace

bool isValidUtf8(const char* text, size_t len) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (i < len) {
        size_t n = validSequenceAt(p + i, len - i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string withReplacementCharacters(const std::string& text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        size_t n = validSequenceAt(p + i, text.size() - i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped: E2 82 41 gives U+FFFD for E2 (its third byte fails),
            // U+FFFD for the stray 82, then A.
            i++;
        } else {
            out.append(text, i, n);
            i += n;
        }
    }
    return out;
}

bool textFromUtf8(const char* bytes, std::string* out) {
    out->clear();
    if (!bytes) return false;
    size_t len = strlen(bytes);
    if (!isValidUtf8(bytes, len)) return false;
    out->assign(bytes, len);
    return true;
}
