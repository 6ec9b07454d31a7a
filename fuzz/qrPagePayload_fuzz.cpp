// cQRPage::parsePayload: the decompression and element walk of one page's payload, as page assembly hands
// it the joined pieces of the page's QR texts.
//
// Input: the compressed payload (zlib or gzip).
#include <cstddef>
#include <cstdint>

#include "util/cBytes.h"
#include "verify/cQRPage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFFF) return 0;
    cBytes joined(data, static_cast<int>(size));
    cQRPage page;
    page.parsePayload(joined.bytesBuf, joined.bytesLen);
    // A second payload on the same record, as when a page is parsed again.
    page.parsePayload(joined.bytesBuf, joined.bytesLen / 2);
    return 0;
}
