// Small helpers shared by the PDF records: character classes of the producer's syntax, the key-by-key
// scanning steps, the literal-string unescape, and MD5 from mbed TLS.
#pragma once

#include "util/cBytes.h"

namespace pdfText {

bool isDigit(char c);
bool isHexDigit(char c);
bool isLetter(char c);
bool isSpace(char c);  // blank, tab, line feed, vertical tab, form feed, carriage return

// Offset of the byte after the first occurrence of key in [from, length) of the text, or -1.
int valueOffset(const char* text, int length, const char* key, int from = 0);
// The first offset from pos on that holds a digit, or length.
int skipToDigit(const char* text, int length, int pos);
// The first offset from pos on that holds no digit, or length.
int digitRunEnd(const char* text, int length, int pos);
// The run of decimal digits at *pos as an int (saturating at INT_MAX); *pos moves past it.
int readDigits(const char* text, int length, int* pos);

// The byte that a backslash and c stand for (\( \) \\ \b \f \n \r \t), or -1 when c starts no such escape.
int simpleEscape(char c);

// Resolves the escapes of a literal string's content: \( \) \\ \b \f \n \r \t and one to three octal
// digits (modulo 256); a backslash before any other byte, or at the very end, is kept as it stands.
cBytes* unescape(const char* data, int len);
// The same into out, which may be data itself or lie before it (escapes only shorten the text, so each
// byte is written no later than it is read); returns the length written.
int unescapeInto(const char* data, int len, char* out);

// MD5 of len bytes into the 16 bytes of digest.
void md5(const void* data, int len, unsigned char digest[16]);

}  // namespace pdfText
