/*
 * Presents a caller's luminance buffer, one byte per pixel with rows back to back, as a ZXing
 * image view by keeping a pointer to it, so the buffer must outlive the source. Both constructors
 * check that width x height bytes fit and otherwise make an empty 0 x 0 source. getRow copies one
 * row into a caller's buffer, and getMatrix hands back the whole buffer.
 */
#include "verify/BufferBitmapSource.h"

#include <cstdio>
#include <cstring>

namespace {
// The size itself when width x height bytes fit in the buffer, else 0: the source is then empty.
int sizeWithin(int size, int width, int height, const char* buffer, long long bufferLen) {
    // The product is taken in long long so large sizes such as 50000 x 50000 do not overflow int.
    bool fits = width > 0 && height > 0 && buffer && static_cast<long long>(width) * height <= bufferLen;
    return fits ? size : 0;
}
}  // namespace

BufferBitmapSource::BufferBitmapSource(int width, int height, const cBytes& buffer)
    : BufferBitmapSource(width, height, buffer.bytesBuf, buffer.bytesLen) {}

// Every dimension passes through sizeWithin, so a buffer too small zeroes width, height and the
// view's size together.
BufferBitmapSource::BufferBitmapSource(int width, int height, const char* buffer, long long bufferLen)
    : ZXing::ImageView(reinterpret_cast<const uint8_t*>(buffer), sizeWithin(width, width, height, buffer, bufferLen),
                       sizeWithin(height, width, height, buffer, bufferLen), ZXing::ImageFormat::Lum),
      width(sizeWithin(width, width, height, buffer, bufferLen)),
      height(sizeWithin(height, width, height, buffer, bufferLen)),
      buffer(buffer) {}

BufferBitmapSource::~BufferBitmapSource() {}

const char* BufferBitmapSource::getRow(int y, cBytes& row) const {
    if (y < 0 || y >= height) {
        fprintf(stderr, "ERROR, attempted to read row %d of a %d height image.\n", y, height);
        return nullptr;
    }
    // row is enlarged only when shorter than width, so a reused row may hold more bytes than one
    // image row.
    if (row.bytesLen < width) row.allocate(width);
    // Row y starts y * width bytes in: width 640, y 2 reads from offset 1280.
    memcpy(row.bytesBuf, buffer + static_cast<size_t>(y) * width, static_cast<size_t>(width));
    return row.bytesBuf;
}

// An empty source gives null rather than its buffer.
const char* BufferBitmapSource::getMatrix() const { return width > 0 ? buffer : nullptr; }
