#include "verify/cQRImage.h"

#include "util/inflateBounded.h"
#include "util/inflateStream.h"
#include "verify/decodeQrImage.h"

#include <cstdint>
#include <utility>

namespace {
// A stream may inflate to at most this many bytes per stream byte.
const int kInflateRatio = 20;
}  // namespace

cQRImage::cQRImage(const char* label, const char* name, int width, int height)
    : label(label), name(name), width(width), height(height), textLen(0) {}

cQRImage::~cQRImage() {}

bool cQRImage::decode(const char* stream, int len) {
    cQrReading reading;
    bool ok = decodeQuietly(stream, len, reading);
    writeQrReading(reading);
    return ok;
}

bool cQRImage::decodeQuietly(const char* stream, int len, cQrReading& reading) {
    reading = cQrReading();
    if (!stream || len <= 0) return false;
    if (!fitsStream(len)) return false;
    // Only the image's own bytes are kept, zero-filled where inflation falls short (those pixels read as
    // black); the output past them is counted and dropped, so the stream still fails when it inflates
    // to more than 20 times its length. An image too large to decode keeps nothing: the reader refuses it.
    int kept = static_cast<int>(pixelsKept(len));
    cBytes image(kept);
    int produced = inflateBounded(stream, static_cast<uint32_t>(len), image.bytesBuf, static_cast<uint32_t>(kept),
                                  static_cast<uint32_t>(len * kInflateRatio));
    if (produced <= 0) return false;
    // pixels holds exactly the bytes the decoder reads; nothing reads them after the decode.
    pixels = std::move(image);
    if (!readQrText(width, height, pixels.bytesBuf, reading)) return false;
    text = cBytes(reading.text.data(), static_cast<int>(reading.text.size()));
    textLen = text.bytesLen;
    return true;
}

bool cQRImage::needsReading(const char* stream, int len) const {
    return stream && len > 0 && pixelsKept(len) > 0 && startsAsInflatable(stream, static_cast<uint32_t>(len));
}

bool cQRImage::fitsStream(int len) const {
    long long capacity = static_cast<long long>(len) * kInflateRatio;
    return len > 0 && capacity <= INT32_MAX && width > 0 && height > 0 &&
           static_cast<long long>(width) * height <= capacity;
}

long long cQRImage::pixelsKept(int len) const {
    long long size = static_cast<long long>(width) * height;
    return fitsStream(len) && size <= kMaxQrImagePixels ? size : 0;
}
