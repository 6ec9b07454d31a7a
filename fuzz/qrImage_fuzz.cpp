// cQRImage::decode: the inflation of a QR image object's stream into grey pixels and the decoding of the
// QR symbol they show.
//
// Input: width and height (two bytes each, big-endian), then the image stream (zlib or gzip).
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzzSupport.h"
#include "util/cBytes.h"
#include "verify/cQRImage.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzSupport::isolateEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > 0x7FFFFFFF) return 0;
    const int width = data[0] << 8 | data[1];
    const int height = data[2] << 8 | data[3];
    // The engine hands the stream over in a cBytes copy of the object's stream.
    cBytes stream(data + 4, static_cast<int>(size - 4));
    cQRImage image("QR-Code", "001-1", width, height);
    image.decode(stream.bytesBuf, stream.bytesLen);
    return 0;
}
