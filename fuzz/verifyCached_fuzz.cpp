// Whole files through the open sequence with the test kit's signer certificate in the cache, so that the
// authority's signature on each page is checked with a real key and a document whose signatures hold goes
// on to the document checks (page count, same document, attachments, pages without QR code). The
// certificate service still refuses every connection.
//
// Input: a whole file.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "certservice/certCache.h"
#include "fuzz/fuzzSupport.h"
#include "util/cBytes.h"

namespace {
// The serial number of the signer whose certificate text fuzz/testSigner.txt holds.
const unsigned char kSignerSerial[] = {0x4B, 0x1D, 0x20, 0x26};
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzSupport::isolateEngine();
    cBytes text;
    if (!text.loadFile(KIVO_FUZZ_DIR "/testSigner.txt")) {
        fprintf(stderr, "verifyCached_fuzz: cannot read %s\n", KIVO_FUZZ_DIR "/testSigner.txt");
        return 0;
    }
    cBytes serial(kSignerSerial, sizeof kSignerSerial);
    storeCachedCert(text.bytesBuf, &serial);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzSupport::runOpenSequence(data, size);
    return 0;
}
