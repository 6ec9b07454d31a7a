// cDerCertificate: the in-place decode of an X.509 certificate, its DER encoding, the dotted texts of its
// algorithm identifiers and the items of its names.
//
// Input: the certificate's encoding.
#include <cstddef>
#include <cstdint>

#include "util/cBytes.h"
#include "util/cDerBlob.h"
#include "util/cDerCertificate.h"

namespace {
void visitName(const cDerName& name) {
    cDerBlob item;
    for (int i = 0; i < name.items.listCount; ++i) name.getItem(i, &item);
}

void visitOid(cDerOid* oid) {
    const char* text = oid->toText();
    cDerOid again;
    again.fromText(text);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFFF) return 0;
    cBytes der(data, static_cast<int>(size));
    cDerCertificate certificate;
    if (!certificate.decode(der.bytesBuf, der.bytesLen, cDerAny::kTagSequence, cDerAny::kClassConstructed)) {
        return 0;
    }
    visitOid(&certificate.signatureAlgorithm.algorithm);
    visitOid(&certificate.tbsCertificate.signature.algorithm);
    visitName(certificate.tbsCertificate.issuer);
    visitName(certificate.tbsCertificate.subject);
    if (certificate.tbsCertificate.hasExtensions) visitName(certificate.tbsCertificate.extensions);

    cDerBlob encoded;
    if (certificate.encode(&encoded, cDerAny::kTagSequence, cDerAny::kClassConstructed)) {
        // The encoding is a certificate again.
        cDerCertificate again;
        again.decode(encoded.blobBuf, encoded.blobLen, cDerAny::kTagSequence, cDerAny::kClassConstructed);
    }
    return 0;
}
