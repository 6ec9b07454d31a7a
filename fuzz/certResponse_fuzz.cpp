// checkCertResponse: the authentication of the certificate service's answer and, for an authentic one,
// the certificate entry it writes to the cache.
//
// Input: either the answer text as it comes off the wire, or (first byte 'S') three fields separated by
// zero bytes (status code, time, certificate text) that the target turns into an authentic answer with the
// service's key, so that the accepted path and the cache write are reached too.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "certservice/certCache.h"
#include "certservice/certQuery.h"
#include "certservice/hmacSha256.h"
#include "fuzz/isolatedEngine.h"
#include "util/cBytes.h"

namespace {
std::string field(const std::string& text, size_t* pos) {
    size_t end = text.find('\0', *pos);
    if (end == std::string::npos) end = text.size();
    std::string value = text.substr(*pos, end - *pos);
    *pos = end < text.size() ? end + 1 : end;
    return value;
}

std::string authenticAnswer(const std::string& fields) {
    size_t pos = 1;
    std::string status = field(fields, &pos);
    std::string time = field(fields, &pos);
    std::string cert = field(fields, &pos);
    std::string signedText =
        "<Key time='" + time + "'/><Status code='" + status + "'/><Certificate>" + cert + "</Certificate>";
    unsigned char digest[32];
    hmacSha256(signedText.data(), static_cast<int>(signedText.size()), CERTSVC_HMAC_KEY, CERTSVC_HMAC_KEY_LEN,
               digest);
    cBytes hex;
    hex.setHex(digest, sizeof digest);
    return "<QueryCertificateResponse><Key time=\"" + time + "\" value=\"" + std::string(hex.bytesBuf) +
           "\"/><Status code=\"" + status + "\"/><Certificate>" + cert + "</Certificate></QueryCertificateResponse>";
}

const unsigned char kSerial[] = {0x4B, 0x1D, 0x20, 0x26};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    std::string answer = size > 0 && data[0] == 'S' ? authenticAnswer(input) : input;
    cBytes serial(kSerial, sizeof kSerial);
    static char out[CERT_TEXT_SIZE];
    if (checkCertResponse(answer.c_str(), &serial, out)) {
        // The accepted text is now a cache entry: read it back the way the verification does, then remove
        // it so that the next input starts from an empty cache.
        static char cached[CERT_TEXT_SIZE];
        cBytes issuer("CN=KIVO", 7);
        loadCachedCert(&issuer, &serial, cached);
        unlink(certCachePath(&serial).c_str());
    }
    return 0;
}
