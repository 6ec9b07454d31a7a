#define ZX_USE_UTF8
#include "verify/decodeQrImage.h"

#include "verify/BufferBitmapSource.h"
#include "verify/appendSegmentText.h"

#include <ZXing/ReadBarcode.h>

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// One attempt of the reader: QR codes only, global histogram binarizer, try harder, no rotation or
// downscaling. The library's pure-symbol mode is not used: the packaged zxing-cpp 1.4 stops the process
// with a failed assertion on some crafted images in that mode, and every generated symbol reads without it.
ZXing::DecodeHints qrHints() {
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode)
        .setBinarizer(ZXing::Binarizer::GlobalHistogram)
        .setTryHarder(true)
        .setTryRotate(false)
        .setTryDownscale(false)
        .setIsPure(false);
    return hints;
}

// The symbol's error-corrected data codewords. The library marks the accessor as superseded by the
// joined content bytes, which lose the segment boundaries that the text step needs.
const ZXing::ByteArray& dataCodewords(const ZXing::Result& result) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return result.rawBytes();
#pragma GCC diagnostic pop
}

std::string failureReason(const ZXing::Result& result) {
    const ZXing::Error& error = result.error();
    if (!error) return "no QR code found";
    return error.msg().empty() ? ZXing::ToString(error) : error.msg();
}

// The reader's attempt over the image, up to the symbol's segments.
bool scanSource(const BufferBitmapSource& source, std::vector<cQRSegment>& segments, std::string& error) {
    ZXing::Result result = ZXing::ReadBarcode(source, qrHints());
    if (!result.isValid() || result.format() != ZXing::BarcodeFormat::QRCode) {
        error = failureReason(result);
        return false;
    }
    const ZXing::ByteArray& codewords = dataCodewords(result);
    std::string ecLevel = result.ecLevel();
    int count = static_cast<int>(codewords.size());
    int version = qrVersionFromCodewords(count, ecLevel.size() == 1 ? ecLevel[0] : 0);
    if (version == 0) {
        error = "unexpected symbol layout";
        return false;
    }
    return readQrSegments(codewords.data(), count, version, segments, error);
}

}  // namespace

bool scanQrSymbol(int width, int height, const char* pixels, std::vector<cQRSegment>& segments,
                  std::string& error) {
    segments.clear();
    if (!pixels || width <= 0 || height <= 0 || static_cast<long long>(width) * height > kMaxQrImagePixels) {
        error = "invalid image size";
        return false;
    }
    // The reader reads the caller's pixels where they are.
    BufferBitmapSource source(width, height, pixels, static_cast<long long>(width) * height);
    return scanSource(source, segments, error);
}

bool readQrText(int width, int height, const char* pixels, cQrReading& reading) {
    std::vector<cQRSegment> segments;
    reading = cQrReading();
    reading.ran = true;
    if (!scanQrSymbol(width, height, pixels, segments, reading.text)) return false;
    std::string decoded;
    for (const cQRSegment& segment : segments)
        appendSegmentText(decoded, segment.bytes.data(), segment.bytes.size(), segment.charset);
    if (decoded.size() >= INT_MAX) {
        reading.text = "text too long";
        return false;
    }
    reading.text.swap(decoded);
    reading.ok = true;
    return true;
}

void writeQrReading(const cQrReading& reading) {
    if (!reading.ran) return;
    if (reading.ok) {
        fwrite(reading.text.data(), 1, reading.text.size(), stdout);
        fputc('\n', stdout);
        fflush(stdout);
    } else {
        fprintf(stderr, "Error: %s\n", reading.text.c_str());
        fflush(stderr);
    }
}

bool decodeQrImage(int width, int height, const char* pixels, char** text, int* textLen) {
    cQrReading reading;
    if (!text || !textLen) {
        reading.ran = true;
        reading.text = "no place for the text";
    } else {
        readQrText(width, height, pixels, reading);
    }
    writeQrReading(reading);
    if (!reading.ok) return false;
    int len = static_cast<int>(reading.text.size());
    char* buffer = new char[static_cast<size_t>(len) + 1];
    memcpy(buffer, reading.text.data(), reading.text.size());
    buffer[len] = 0;
    *text = buffer;
    *textLen = len;
    return true;
}
