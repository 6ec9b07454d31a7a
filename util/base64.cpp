/*
 * Encodes each full three-byte group as four kAlphabet characters of six bits each, then writes a
 * one- or two-byte remainder with '=' padding.
 */
#include "util/base64.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string base64Encode(const unsigned char* data, int len) {
    std::string text;
    if (!data || len < 1) return text;
    // Four characters for each started group: len 4 reserves (6/3)*4 = 8.
    text.reserve(static_cast<size_t>(len + 2) / 3 * 4);
    int i = 0;
    for (; i + 3 <= len; i += 3) {
        unsigned group = (unsigned{data[i]} << 16) | (unsigned{data[i + 1]} << 8) | data[i + 2];
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += kAlphabet[(group >> 6) & 63];
        text += kAlphabet[group & 63];
    }
    int rest = len - i;
    // One leftover byte gives two characters and "==" (0x4D gives "TQ=="); two leftover bytes give
    // three characters and one '='.
    if (rest > 0) {
        unsigned group = unsigned{data[i]} << 16;
        if (rest == 2) group |= unsigned{data[i + 1]} << 8;
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}
