// The signed certificate query: the request text that asks the certificate query web service for a signer
// certificate, and the authentication of its answer. Both directions carry an HMAC-SHA256 under a fixed
// key, written as 64 upper-case hex digits.
#pragma once

#include <ctime>

class cBytes;

// The HMAC key of both directions: its 32 ASCII characters are the key bytes.
extern const char CERTSVC_HMAC_KEY[];
constexpr int CERTSVC_HMAC_KEY_LEN = 32;

constexpr int CERT_QUERY_SIZE = 1000;      // room for a request text and its NUL
constexpr int CERT_TEXT_SIZE = 4096;       // room for a certificate text and its NUL
constexpr int CERT_ISSUER_MAX_LEN = 1023;  // longest issuer distinguished name accepted

// Writes the signed request for the certificate of this serial number, issued by the issuer's common name,
// into out (CERT_QUERY_SIZE bytes), stamped with the current local time. CERTSVC_OK, or CERTSVC_ERR_INPUT
// with out unchanged when an argument is null, the issuer is longer than CERT_ISSUER_MAX_LEN, has no
// component that contains "CN=" or "cn=", or the request would not fit.
int buildCertQuery(const char* issuerDn, int serial, char* out);

// The same, stamped with the local time of now.
int buildCertQueryAt(const char* issuerDn, int serial, time_t now, char* out);

// True when the answer text (up to its first NUL) carries a key value equal to the HMAC of its rebuilt
// single-quoted form and a certificate element; out (CERT_TEXT_SIZE bytes) then holds the certificate text
// and the cache holds it under serial. False, writing neither out nor the cache, for everything else,
// including attribute values longer than their bounds (status code 9, time 29, key value 99, certificate
// 4,095 characters).
bool checkCertResponse(const char* response, cBytes* serial, char* out);
