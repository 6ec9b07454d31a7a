// Small helpers shared by the PDF records: character classes of the producer's syntax, the literal-string
// unescape, and MD5 from mbed TLS.
#pragma once

#include "util/cBytes.h"

namespace pdfText {

bool isDigit(char c);
bool isHexDigit(char c);
bool isLetter(char c);
bool isSpace(char c);  // blank, tab, line feed, vertical tab, form feed, carriage return

// The byte that a backslash and c stand for (\( \) \\ \b \f \n \r \t), or -1 when c starts no such escape.
int simpleEscape(char c);

// Resolves the escapes of a literal string's content: \( \) \\ \b \f \n \r \t and one to three octal
// digits (modulo 256); a backslash before any other byte, or at the very end, is kept as it stands.
cBytes* unescape(const char* data, int len);

// MD5 of len bytes into the 16 bytes of digest.
void md5(const void* data, int len, unsigned char digest[16]);

}  // namespace pdfText
