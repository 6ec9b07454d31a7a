// decodeQrImage: decodes the one QR symbol of a grey image into its text, segment by segment.
#pragma once

#include "verify/qrSegments.h"

#include <string>
#include <vector>

// The outcome of reading one image's symbol, held so that it can be written out later (documents decode
// their images on several threads but write the outcomes in file order).
struct cQrReading {
    bool ran = false;  // the symbol reader ran: the outcome has a line to write
    bool ok = false;   // a text was decoded
    std::string text;  // the decoded text when ok, else the reason it failed
};

// The largest image the reader decodes, in pixels (4096 x 4096). Generated QR images are far smaller: the
// largest symbol (version 40, 177 modules and a quiet zone of 4 on each side) at 22 pixels per module is
// 4070 x 4070 pixels. Reading an image takes its pixels and a matrix of as many bytes again, so at this
// limit one decode holds 32 MiB.
const long long kMaxQrImagePixels = 4096LL * 4096;

// Decodes one QR symbol from width x height grey bytes (0 black, 255 white; pixels must hold at least
// width x height bytes; more than kMaxQrImagePixels pixels fail as an invalid size). On success writes
// the text and a line end to standard output, stores a new buffer of textLen + 1 bytes (the text and a
// zero byte; release it with delete[]) in *text and the text's length in *textLen, and returns true. On
// failure writes "Error: " and the reason to standard error, leaves *text and *textLen untouched and
// returns false.
bool decodeQrImage(int width, int height, const char* pixels, char** text, int* textLen);

// decodeQrImage without output and without the text buffer: reads the symbol and joins the text of its
// segments into reading. Safe to call on several threads at once.
bool readQrText(int width, int height, const char* pixels, cQrReading& reading);

// Writes what decodeQrImage writes for a reading: the text and a line end on standard output, or
// "Error: " and the reason on standard error. Nothing when the reader did not run.
void writeQrReading(const cQrReading& reading);

// The step behind readQrText: finds and reads the symbol and splits its data into
// segments. On failure error holds the reason.
bool scanQrSymbol(int width, int height, const char* pixels, std::vector<cQRSegment>& segments,
                  std::string& error);
