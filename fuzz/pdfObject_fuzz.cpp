// cPdfObject: the parse of one indirect object's text, its canonical text and attachment digest, the
// entries the engine reads, and the decryption of an AESV2 document's object.
//
// Input: one option byte (bit 0: the document is encrypted, bit 1: its crypt filter is AESV2, bits 4-7:
// the file key's length, 5 + (bits mod 12) bytes), the file key, then the object text.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "pdf/cPdfObject.h"
#include "util/cBytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 0x7FFFFFFF) return 0;
    const bool encrypted = (data[0] & 1) != 0;
    const bool aesV2 = (data[0] & 2) != 0;
    const size_t keyLen = 5 + (data[0] >> 4) % 12;
    if (size < 1 + keyLen) return 0;
    cBytes fileKey(data + 1, static_cast<int>(keyLen));
    // The engine hands the parser a cBytes copy of the object's bytes.
    cBytes text(data + 1 + keyLen, static_cast<int>(size - 1 - keyLen));

    cPdfObject object;
    object.parse(text, encrypted);
    std::unique_ptr<cBytes> canonical(object.serialize());
    object.computeDigestHex();
    object.getAttachImageLabel();
    object.getQrCodeLabel();
    object.getWidth();
    object.getHeight();
    if (encrypted) {
        object.decrypt(fileKey, aesV2);
        std::unique_ptr<cBytes> plainCanonical(object.serialize());
        object.getQrCodeLabel();
        // The update record's value goes through the string decryption on its own.
        std::unique_ptr<cBytes> plain(cPdfObject::decryptString(text.bytesBuf, text.bytesLen, fileKey, aesV2,
                                                                object.objectNumber, object.generation));
    }
    return 0;
}
