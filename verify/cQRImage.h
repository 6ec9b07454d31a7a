// cQRImage: one QR-code image of a document, named by page and index ("%03d-%d"). It inflates the image
// object's stream into grey pixels and keeps the text of the QR symbol decoded from them.
#pragma once

#include "util/cBytes.h"
#include "util/cString.h"

#include <cstdint>

struct cQrReading;

class cQRImage {
public:
    cBytes pixels;   // the width x height bytes the decoder reads: the inflated stream, cut to the image
                     // and zero-filled where inflation fell short; empty for an image too large to decode
    cString label;   // the first text given to the constructor
    cString name;    // the QR name, "%03d-%d" (page number, QR index on the page)
    int width;       // image width in pixels
    int height;      // image height in pixels
    cBytes text;     // the decoded QR text, byte for byte; empty until a decode succeeds
    int textLen;     // the length of text, set by a successful decode

    // Copies both texts (null or empty leaves that string empty) and keeps the size.
    cQRImage(const char* label, const char* name, int width, int height);
    cQRImage(const cQRImage&) = delete;
    cQRImage& operator=(const cQRImage&) = delete;
    ~cQRImage();

    // Inflates the stream (zlib or gzip, at most 20 times its length) into pixels and decodes the QR
    // symbol into text and textLen. False, with the record's text unchanged, when the stream is missing
    // or does not inflate, when width x height is not positive or exceeds 20 times the stream length, or
    // when no symbol decodes (an image above the decoder's size limit included).
    bool decode(const char* stream, int len);

    // How many pixel bytes decode keeps for a stream of len bytes: width x height when the image lies within
    // the 20-fold inflation limit and the decoder's size limit, else 0.
    long long pixelsKept(int len) const;

    // decode without output: the reader's outcome is left in reading for writeQrReading. Touches nothing
    // but this record, so records may decode on several threads at once.
    bool decodeQuietly(const char* stream, int len, cQrReading& reading);

    // How far decodeIfLight took a decode.
    enum class cLightStep {
        finished,  // the outcome is known: as decodeQuietly would have left it
        inflated,  // the stream has inflated into pixels; readInflated finishes the decode
        untouched  // nothing changed: the decode needs more inflation, with decodeQuietly
    };

    // decodeQuietly's first step when it takes little: inflates at most inLimit bytes of the stream into at
    // most outLimit bytes. Finished when that decides the outcome with no work for the reader (the stream
    // is missing, does not fit the image, fails or inflates to nothing within the limits, or inflates
    // within them for an image too large to read, which the reader refuses at once): then ok and reading
    // hold decodeQuietly's result and outcome. Inflated when the stream ends within the limits for an image
    // of at most outLimit pixels, which only the reader's step is left for. Otherwise untouched.
    cLightStep decodeIfLight(const char* stream, int len, uint32_t inLimit, uint32_t outLimit, cQrReading& reading,
                             bool& ok);
    // The reader's step after decodeIfLight inflated the pixels: decodeQuietly's result and outcome.
    bool readInflated(cQrReading& reading);

    // Live records in the process: each constructed and not yet destroyed.
    static long liveRecords();

private:
    // Inflates the stream into image (its first bytes, as many as it holds) within the 20-fold limit and
    // the trial's limits: inflateTrial's result.
    int inflateInto(const char* stream, int len, cBytes& image, uint32_t inLimit, uint32_t outLimit) const;
    // The step after inflation: keeps the inflated image as pixels and reads its symbol.
    bool readPixels(cBytes image, cQrReading& reading);
    // Whether width x height is positive and within 20 times len, the most a stream may inflate to.
    bool fitsStream(int len) const;
};
