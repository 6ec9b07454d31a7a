#define ZX_USE_UTF8
#include "verify/decodeQrImage.h"

#include "util/cBytes.h"
#include "verify/BufferBitmapSource.h"
#include "verify/appendSegmentText.h"

#include <ZXing/ReadBarcode.h>

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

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

}  // namespace

bool scanQrSymbol(int width, int height, const char* pixels, std::vector<cQRSegment>& segments,
                  std::string& error) {
    segments.clear();
    if (!pixels || width <= 0 || height <= 0 || static_cast<long long>(width) * height > INT_MAX) {
        error = "invalid image size";
        return false;
    }
    cBytes array(pixels, width * height);
    BufferBitmapSource source(width, height, array);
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

bool decodeQrImage(int width, int height, const char* pixels, char** text, int* textLen) {
    std::vector<cQRSegment> segments;
    std::string error;
    if (!text || !textLen) {
        error = "no place for the text";
    } else if (scanQrSymbol(width, height, pixels, segments, error)) {
        std::string decoded;
        for (const cQRSegment& segment : segments)
            appendSegmentText(decoded, segment.bytes.data(), segment.bytes.size(), segment.charset);
        if (decoded.size() < INT_MAX) {
            fwrite(decoded.data(), 1, decoded.size(), stdout);
            fputc('\n', stdout);
            fflush(stdout);
            int len = static_cast<int>(decoded.size());
            char* buffer = new char[static_cast<size_t>(len) + 1];
            memcpy(buffer, decoded.data(), decoded.size());
            buffer[len] = 0;
            *text = buffer;
            *textLen = len;
            return true;
        }
        error = "text too long";
    }
    fprintf(stderr, "Error: %s\n", error.c_str());
    fflush(stderr);
    return false;
}
