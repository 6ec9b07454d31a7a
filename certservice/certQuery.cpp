#include "certservice/certQuery.h"

#include "certservice/certCache.h"
#include "certservice/certServiceResult.h"
#include "certservice/hmacSha256.h"
#include "util/cBytes.h"

#include <cstdio>
#include <cstring>
#include <string>

const char CERTSVC_HMAC_KEY[] = "Lamp904Harbor217Tide638Quill52Vx";

namespace {

constexpr size_t kStatusMaxLen = 9;
constexpr size_t kTimeMaxLen = 29;
constexpr size_t kKeyValueMaxLen = 99;
constexpr size_t kCertMaxLen = CERT_TEXT_SIZE - 1;

std::string hmacHex(const std::string& text) {
    unsigned char digest[32];
    hmacSha256(text.data(), static_cast<int>(text.size()), CERTSVC_HMAC_KEY, CERTSVC_HMAC_KEY_LEN, digest);
    cBytes hex;
    hex.setHex(digest, sizeof digest);
    return hex.bytesBuf;
}

// The first comma-separated component (runs of commas count as one) that contains "cn=" or "CN=".
bool findCommonName(const char* issuerDn, std::string* component) {
    std::string copy(issuerDn);
    char* position = nullptr;
    for (char* token = strtok_r(&copy[0], ",", &position); token; token = strtok_r(nullptr, ",", &position)) {
        if (strstr(token, "cn=") || strstr(token, "CN=")) {
            *component = token;
            return true;
        }
    }
    return false;
}

// The 14-digit local time text "20YYMMDDhhmmss".
std::string queryTimeText(time_t now) {
    struct tm local = {};
    localtime_r(&now, &local);
    char text[64];
    snprintf(text, sizeof text, "20%02d%02d%02d%02d%02d%02d", local.tm_year + 1900 - 2000, local.tm_mon + 1,
             local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// The value after the first occurrence of marker (which ends with its opening double quote), up to the next
// double quote or the end of the text. False when the marker is missing or the value is over maxLen.
bool attributeValue(const std::string& text, const char* marker, size_t maxLen, std::string* value) {
    size_t at = text.find(marker);
    if (at == std::string::npos) return false;
    size_t start = at + strlen(marker);
    size_t end = text.find('"', start);
    if (end == std::string::npos) end = text.size();
    if (end - start > maxLen) return false;
    *value = text.substr(start, end - start);
    return true;
}

// The text after the first "<Certificate>" up to the first "</Certificate>", or to the end of the text when
// that is missing or stands before it. False without a certificate element or when the text is over
// kCertMaxLen characters.
bool certificateElement(const std::string& text, std::string* cert) {
    const std::string open = "<Certificate>";
    size_t certAt = text.find(open);
    if (certAt == std::string::npos) return false;
    size_t start = certAt + open.size();
    size_t end = text.find("</Certificate>");
    if (end == std::string::npos || end < start) end = text.size();
    if (end - start > kCertMaxLen) return false;
    *cert = text.substr(start, end - start);
    return true;
}

}  // namespace

int buildCertQuery(const char* issuerDn, int serial, char* out) {
    return buildCertQueryAt(issuerDn, serial, time(nullptr), out);
}

int buildCertQueryAt(const char* issuerDn, int serial, time_t now, char* out) {
    if (!issuerDn || !out || strlen(issuerDn) > CERT_ISSUER_MAX_LEN) return CERTSVC_ERR_INPUT;
    std::string component;
    if (!findCommonName(issuerDn, &component)) return CERTSVC_ERR_INPUT;

    std::string time = queryTimeText(now);
    std::string serialText = std::to_string(serial);
    std::string keyPart = "<CertificateKey issuer='" + component + "' serial='" + serialText + "'/>";
    std::string signedText = "<Key time='" + time + "'/>" + keyPart;
    std::string request = "<QueryCertificate><Key value='" + hmacHex(signedText) + "' time='" + time + "'/>" +
                          keyPart + "</QueryCertificate>";
    if (request.size() >= CERT_QUERY_SIZE) return CERTSVC_ERR_INPUT;
    memcpy(out, request.c_str(), request.size() + 1);
    return CERTSVC_OK;
}

bool checkCertResponse(const char* response, cBytes* serial, char* out) {
    if (!response || !*response || !out) return false;
    std::string text(response);

    std::string status, time, keyValue;
    if (!attributeValue(text, "Status code=\"", kStatusMaxLen, &status)) return false;
    if (!attributeValue(text, "Key time=\"", kTimeMaxLen, &time)) return false;
    if (!attributeValue(text, "value=\"", kKeyValueMaxLen, &keyValue)) return false;

    // An answer without a certificate is refused whether or not it authenticates, so its reason is never read.
    std::string cert;
    if (!certificateElement(text, &cert)) return false;

    std::string rebuilt = "<Key time='" + time + "'/><Status code='" + status + "'/><Certificate>" + cert +
                          "</Certificate>";
    if (hmacHex(rebuilt) != keyValue) return false;

    memcpy(out, cert.c_str(), cert.size() + 1);
    storeCachedCert(out, serial);
    return true;
}
