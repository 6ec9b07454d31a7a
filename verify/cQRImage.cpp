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
    if (!stream || len <= 0) return false;
    long long capacity = static_cast<long long>(len) * kInflateRatio;
    if (capacity > INT32_MAX) return false;
    // The decoder reads width x height bytes of the work buffer: the image must fit in it.
    if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > capacity) return false;
    // The work buffer is not cleared as a whole: inflation writes what it produces, and only the pixels
    // that the decoder reads beyond that are set to 0 (black). Clearing 20 times the stream for every
    // image would cost far more than the image itself.
    std::unique_ptr<char[]> work(new char[static_cast<size_t>(capacity)]);
    int produced = inflateWhole(stream, static_cast<uint32_t>(len), work.get(), static_cast<uint32_t>(capacity));
    if (produced <= 0) return false;
    pixels = cBytes(work.get(), produced);
    long long imageSize = static_cast<long long>(width) * height;
    if (imageSize > produced) memset(work.get() + produced, 0, static_cast<size_t>(imageSize - produced));
    char* decoded = nullptr;
    int decodedLen = 0;
    if (!decodeQrImage(width, height, work.get(), &decoded, &decodedLen)) return false;
    text = cBytes(decoded, decodedLen);
    textLen = decodedLen;
    delete[] decoded;
    return true;
}
