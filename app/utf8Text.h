// Strict UTF-8 validation: the shell turns the engine's texts into displayed text only when they are
// well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
#pragma once

#include <string>

bool isValidUtf8(const char* text, size_t len);
// The text with every byte that does not belong to a valid UTF-8 sequence replaced by U+FFFD (file names
// are bytes, and a name that is not UTF-8 is still shown).
std::string withReplacementCharacters(const std::string& text);
// Reads a NUL-terminated UTF-8 text; false (and an empty out) when it is not valid UTF-8.
bool textFromUtf8(const char* bytes, std::string* out);
