// base64Encode: Base64 text (standard alphabet, "=" padding, no line breaks) of a byte run.
#pragma once

#include <string>

// len 0 (or below) gives the empty text.
std::string base64Encode(const unsigned char* data, int len);
