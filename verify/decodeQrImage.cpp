#define ZX_USE_UTF8
#include "verify/decodeQrImage.h"

#include "verify/BufferBitmapSource.h"
#include "verify/appendSegmentText.h"

#include <ZXing/ReadBarcode.h>

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

ZXing::DecodeHints qrHints(bool pure) {
    ZXing::DecodeHints hints;
    // The pure pass reads the symbol off its bounding box instead of searching the image for it: no
    // harder search to try, and a fixed threshold suffices for generated black-and-white pixels.
    hints.setFormats(ZXing::BarcodeFormat::QRCode)
        .setBinarizer(pure ? ZXing::Binarizer::FixedThreshold : ZXing::Binarizer::GlobalHistogram)
        .setTryHarder(!pure)
        .setTryRotate(false)
        .setTryDownscale(false)
        .setIsPure(pure);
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

// One pass of the reader over the image, up to the symbol's segments.
bool scanPass(const BufferBitmapSource& source, bool pure, std::vector<cQRSegment>& segments,
              std::string& error) {
    segments.clear();
    ZXing::Result result = ZXing::ReadBarcode(source, qrHints(pure));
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
                  std::string& error, eQrScan scan) {
    segments.clear();
    if (!pixels || width <= 0 || height <= 0 || static_cast<long long>(width) * height > kMaxQrImagePixels) {
        error = "invalid image size";
        return false;
    }
    // The reader reads the caller's pixels where they are.
    BufferBitmapSource source(width, height, pixels, static_cast<long long>(width) * height);
    // Whatever the pure pass does not read whole is left to the general pass, so that an image reads
    // (or fails, with the same reason) as it does with the general pass alone.
    if (scan != QR_SCAN_GENERAL && scanPass(source, true, segments, error)) return true;
    if (scan == QR_SCAN_PURE) return false;
    return scanPass(source, false, segments, error);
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
