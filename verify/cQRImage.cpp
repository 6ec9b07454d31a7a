#include "verify/cQRImage.h"

#include "util/inflateBounded.h"
#include "verify/decodeQrImage.h"

#include <atomic>
#include <cstdint>
#include <utility>

namespace {
// A stream may inflate to at most this many bytes per stream byte.
const int kInflateRatio = 20;

std::atomic<long> gLiveRecords{0};
}  // namespace

cQRImage::cQRImage(const char* label, const char* name, int width, int height)
    : label(label), name(name), width(width), height(height), textLen(0) {
    gLiveRecords.fetch_add(1, std::memory_order_relaxed);
}

cQRImage::~cQRImage() { gLiveRecords.fetch_sub(1, std::memory_order_relaxed); }

long cQRImage::liveRecords() { return gLiveRecords.load(std::memory_order_relaxed); }

bool cQRImage::decode(const char* stream, int len) {
    cQrReading reading;
    bool ok = decodeQuietly(stream, len, reading);
    writeQrReading(reading);
    return ok;
}

bool cQRImage::decodeQuietly(const char* stream, int len, cQrReading& reading) {
    reading = cQrReading();
    if (!stream || !fitsStream(len)) return false;
    // Only the image's own bytes are kept, zero-filled where inflation falls short (those pixels read as
    // black); the output past them is counted and dropped, so the stream still fails when it inflates
    // to more than 20 times its length. An image too large to decode keeps nothing: the reader refuses it.
    cBytes image(static_cast<int>(pixelsKept(len)));
    if (inflateInto(stream, len, image, UINT32_MAX, UINT32_MAX) <= 0) return false;
    return readPixels(std::move(image), reading);
}

cQRImage::cLightStep cQRImage::decodeIfLight(const char* stream, int len, uint32_t inLimit, uint32_t outLimit,
                                              cQrReading& reading, bool& ok) {
    int produced = 0;
    if (stream && fitsStream(len)) {
        // A small image inflates into its pixels within the trial; a larger one keeps nothing here. The
        // outcome of an image too large to read rests, as every other, on whether its whole stream inflates.
        long long kept = pixelsKept(len);
        cBytes image(static_cast<int>(kept <= outLimit ? kept : 0));
        produced = inflateInto(stream, len, image, inLimit, outLimit);
        if (produced == kInflateUndecided) return cLightStep::untouched;
        if (produced > 0 && kept > 0) {
            if (image.bytesLen == 0) return cLightStep::untouched;
            pixels = std::move(image);
            return cLightStep::inflated;
        }
    }
    reading = cQrReading();
    ok = produced > 0 && readPixels(cBytes(), reading);
    return cLightStep::finished;
}

bool cQRImage::readInflated(cQrReading& reading) {
    reading = cQrReading();
    return readPixels(std::move(pixels), reading);
}

int cQRImage::inflateInto(const char* stream, int len, cBytes& image, uint32_t inLimit, uint32_t outLimit) const {
    return inflateTrial(stream, static_cast<uint32_t>(len), image.bytesBuf, static_cast<uint32_t>(image.bytesLen),
                        static_cast<uint32_t>(len * kInflateRatio), inLimit, outLimit);
}

bool cQRImage::readPixels(cBytes image, cQrReading& reading) {
    // pixels holds exactly the bytes the decoder reads; nothing reads them after the decode.
    pixels = std::move(image);
    if (!readQrText(width, height, pixels.bytesBuf, reading)) return false;
    text = cBytes(reading.text.data(), static_cast<int>(reading.text.size()));
    textLen = text.bytesLen;
    return true;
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
