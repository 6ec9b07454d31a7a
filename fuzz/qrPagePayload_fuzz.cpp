// cQRPage::parsePayload: the decompression and element walk of one page's payload, as page assembly hands
// it the joined pieces of the page's QR texts.
//
// Input: one mode byte, then the payload. Mode 0: the payload is the compressed stream as it stands.
// Mode 1 (or 2): the payload is the run of elements, which the target compresses with zlib (or gzip)
// first, so that mutations reach the element walk instead of breaking the stream.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "util/cBytes.h"
#include "verify/cQRPage.h"

namespace {
// The stream of the elements in zlib (windowBits 15) or gzip (15 + 16) form.
bool compressElements(const uint8_t* data, size_t size, bool gzip, cBytes* out) {
    z_stream zs = {};
    if (deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, gzip ? 31 : 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    std::vector<Bytef> stream(deflateBound(&zs, static_cast<uLong>(size)) + 32);
    zs.next_in = const_cast<Bytef*>(data);
    zs.avail_in = static_cast<uInt>(size);
    zs.next_out = stream.data();
    zs.avail_out = static_cast<uInt>(stream.size());
    int status = deflate(&zs, Z_FINISH);
    size_t produced = stream.size() - zs.avail_out;
    deflateEnd(&zs);
    if (status != Z_STREAM_END) return false;
    *out = cBytes(stream.data(), static_cast<int>(produced));
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 0x1000000) return 0;
    const int mode = data[0] % 3;
    cBytes joined;
    if (mode == 0) {
        joined = cBytes(data + 1, static_cast<int>(size - 1));
    } else if (!compressElements(data + 1, size - 1, mode == 2, &joined)) {
        return 0;
    }
    cQRPage page;
    page.parsePayload(joined.bytesBuf, joined.bytesLen);
    // A second payload on the same record, as when a page is parsed again.
    page.parsePayload(joined.bytesBuf, joined.bytesLen / 2);
    return 0;
}
