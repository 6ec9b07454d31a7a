// BufferBitmapSource: the image source handed to the QR decoder, a view of width x height grey bytes
// (0 black, 255 white), row-major without gaps. It shares the pixel buffer it is given, which must
// outlive it. The only class of the system with virtual functions: rows and the whole matrix are the
// source's overridable accesses, the decoding library reads the pixels through the image view base.
#pragma once

#include "util/cBytes.h"

#include <ZXing/ImageView.h>

class BufferBitmapSource : public ZXing::ImageView {
public:
    // A buffer shorter than width x height bytes, or a size that is not positive, gives an empty
    // source (width and height 0) so that nothing reads past the buffer.
    BufferBitmapSource(int width, int height, const cBytes& buffer);
    // The same over bufferLen bytes at buffer.
    BufferBitmapSource(int width, int height, const char* buffer, long long bufferLen);
    virtual ~BufferBitmapSource();

    // Copies row y into row, allocating width zero bytes for it first when it holds fewer; returns the
    // row's bytes. A row outside the image writes an error line to standard error and returns null.
    virtual const char* getRow(int y, cBytes& row) const;
    // The whole pixel buffer itself, not a copy; null for an empty source.
    virtual const char* getMatrix() const;

    int getWidth() const { return width; }
    int getHeight() const { return height; }

private:
    int width;
    int height;
    const char* buffer;
};
