// The password step's records: the trailer dictionary, the /Encrypt dictionary and the standard security
// handler that reads both from the whole file and authenticates a fixed password.
//
// Input: a whole file. The trailer and /Encrypt parsers also get the input on its own, as the text between
// the trailer's brackets and as the /Encrypt object's text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pdf/cPdfEncryptDict.h"
#include "pdf/cPdfSecurityHandler.h"
#include "pdf/cPdfTrailer.h"
#include "util/cBytes.h"

namespace {
// The test kit's encrypted documents use these passwords.
const char kUserPassword[] = "user";
const char kOwnerPassword[] = "owner";

void openWith(const cBytes& file, const char* password) {
    cPdfSecurityHandler handler;
    try {
        handler.open(file.bytesBuf, file.bytesLen, password);
    } catch (const char*) {
        // A refused password or an unknown revision is an answer, not a fault.
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFFF) return 0;
    cBytes file(data, static_cast<int>(size));

    cPdfTrailer trailer;
    trailer.parse(file.bytesBuf, file.bytesLen);
    cPdfEncryptDict encryptDict;
    encryptDict.parse(file);

    openWith(file, kUserPassword);
    openWith(file, kOwnerPassword);
    return 0;
}
