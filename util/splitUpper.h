// splitUpper: the tokens of a text cut at any of the delimiter characters, ASCII letters upper-cased.
#pragma once

#include <string>
#include <vector>

// Runs of delimiters count as one; leading and trailing delimiters give no empty token. Bytes other than
// a..z stay as they are. Returns a newly allocated vector that the caller owns and deletes; a null or empty
// text gives it empty. The caller's text is not changed.
std::vector<std::string>* splitUpper(const char* text, const char* delimiters);
