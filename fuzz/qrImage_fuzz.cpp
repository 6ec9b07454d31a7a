// cQRImage::decode: a QR image object's stream inflated into grey pixels and the QR symbol they show
// decoded into its text, segment by segment; and the light decode of the same stream, which must end as
// the whole decode does.
//
// Input: width and height (two bytes each, big-endian), then the grey pixels, one byte each, row by row.
// The target compresses the pixels into the zlib stream that an image object holds, so that mutations act
// on the picture the decoder sees; the stream's own damage is the inflate target's part.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/isolatedEngine.h"
#include "verify/cQRImage.h"
#include "verify/decodeQrImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > 0x1000000) return 0;
    const int width = data[0] << 8 | data[1];
    const int height = data[2] << 8 | data[3];
    const uLong pixelCount = static_cast<uLong>(size - 4);
    uLongf streamLen = compressBound(pixelCount);
    std::vector<Bytef> stream(streamLen);
    if (compress2(stream.data(), &streamLen, data + 4, pixelCount, Z_BEST_SPEED) != Z_OK) return 0;
    const char* bytes = reinterpret_cast<const char*>(stream.data());
    const int len = static_cast<int>(streamLen);
    cQRImage image("QR-Code", "001-1", width, height);
    cQrReading whole;
    const bool wholeOk = image.decodeQuietly(bytes, len, whole);
    writeQrReading(whole);

    cQRImage light("QR-Code", "001-1", width, height);
    cQrReading reading;
    bool ok = false;
    cQRImage::cLightStep step = light.decodeIfLight(bytes, len, 4096, 4096, reading, ok);
    if (step == cQRImage::cLightStep::inflated) ok = light.readInflated(reading);
    if (step == cQRImage::cLightStep::untouched) ok = light.decodeQuietly(bytes, len, reading);
    if (ok != wholeOk || reading.ran != whole.ran || reading.ok != whole.ok || reading.text != whole.text)
        __builtin_trap();
    return 0;
}
