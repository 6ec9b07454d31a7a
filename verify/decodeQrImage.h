// decodeQrImage: decodes the one QR symbol of a grey image into its text, segment by segment.
#pragma once

#include "verify/qrSegments.h"

#include <string>
#include <vector>

// Decodes one QR symbol from width x height grey bytes (0 black, 255 white; pixels must hold at least
// width x height bytes). On success writes the text and a line end to standard output, stores a new
// buffer of textLen + 1 bytes (the text and a zero byte; release it with delete[]) in *text and the text's
// length in *textLen, and returns true. On failure writes "Error: " and the reason to standard error,
// leaves *text and *textLen untouched and returns false.
bool decodeQrImage(int width, int height, const char* pixels, char** text, int* textLen);

// The step behind decodeQrImage, with no output: finds and reads the symbol (one attempt: global
// histogram binarizer, try harder, QR only, no rotation or downscaling) and splits its data into
// segments. On failure error holds the reason.
bool scanQrSymbol(int width, int height, const char* pixels, std::vector<cQRSegment>& segments,
                  std::string& error);
