// Whole files through the steps the document window takes after the user picks a file: the encryption
// test, the password step with a fixed password, the reader update check and the verification, with an
// empty certificate cache and a certificate service that refuses every connection.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzzSupport.h"
#include "fuzz/isolatedEngine.h"
#include "util/cBytes.h"
#include "verify/encryptionStep.h"
#include "verify/verifyDocument.h"

namespace {
// The test kit's encrypted documents use this user password, so the seeds get past the password step.
const char kPassword[] = "user";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFFF) return 0;
    fuzzSupport::resetDocumentState();
    // The shell hands the engine the file's bytes in a cBytes, which keeps four zero bytes past the end.
    cBytes pdf(data, static_cast<int>(size));
    if (pdf.bytesLen < 7 || memcmp(pdf.bytesBuf, "%PDF-1.", 7) != 0) return 0;
    std::string message;
    bool encrypted = isPdfEncrypted(pdf.bytesBuf, pdf.bytesLen);
    if (encrypted && !openPdfSecurity(pdf.bytesBuf, pdf.bytesLen, kPassword, &message)) {
        fuzzSupport::resetDocumentState();
        return 0;
    }
    checkUpdateOffer(pdf.bytesBuf, pdf.bytesLen, "1.0.0", encrypted);
    int qrCount = 0;
    int pageCount = 0;
    message.clear();
    verifyDocument(pdf.bytesBuf, pdf.bytesLen, &qrCount, &pageCount, encrypted, &message);
    fuzzSupport::resetDocumentState();
    return 0;
}
