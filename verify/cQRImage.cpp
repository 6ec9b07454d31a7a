#include "verify/cQRImage.h"

#include "util/inflateWhole.h"
#include "verify/decodeQrImage.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace {
// The work buffer holds at most this many bytes per stream byte.
const long long kInflateRatio = 20;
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
    long long capacity = static_cast<long long>(len) * kInflateRatio;
    if (capacity > INT32_MAX) return false;
    // The decoder reads width x height bytes of the work buffer: the image must fit in it.
    if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > capacity) return false;
    // Only the bytes that inflation writes and the image's missing pixels are ever read: the rest of the
    // 20-fold buffer is left untouched rather than zeroed.
    std::unique_ptr<char[]> work(new char[static_cast<size_t>(capacity)]);
    int produced = inflateWhole(stream, static_cast<uint32_t>(len), work.get(), static_cast<uint32_t>(capacity));
    if (produced <= 0) return false;
    pixels = cBytes(work.get(), produced);
    // Pixels past the inflated bytes read as 0 (black).
    int imageSize = width * height;
    if (produced < imageSize) memset(work.get() + produced, 0, static_cast<size_t>(imageSize - produced));
    if (!readQrText(width, height, work.get(), reading)) return false;
    text = cBytes(reading.text.data(), static_cast<int>(reading.text.size()));
    textLen = text.bytesLen;
    return true;
}
