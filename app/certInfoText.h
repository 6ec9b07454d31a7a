// The texts of the signature-information sheet, built from one signature record of a page: the signing
// time, the multi-line signature text with the verdict line, the common names, serial number and end of
// validity of the certificate, and the serial number field. Pure functions of the record (and of the
// local time zone for the signing time).
#pragma once

#include <ctime>
#include <string>

class cDerQRInfo;

// Fixed capacities, terminating zero included; longer texts are cut at a UTF-8 character boundary.
const int kCertPemCapacity = 4096;        // PEM text of a certificate (up to 2982 bytes of DER)
const int kCertNameCapacity = 1024;       // one distinguished name
const int kSignatureTextCapacity = 500;   // the signature text

// text cut to at most maxBytes bytes, never inside a UTF-8 character.
std::string cutAtCharacter(const std::string& text, size_t maxBytes);

// "%04d/%02d/%02d/ %02d:%02d:%02d" of the record's signing time (milliseconds since 1970 UTC, unsigned
// big-endian, low 64 bits) in the local time zone; empty without a signing time or with an empty one.
std::string signingTimeText(const cDerQRInfo& record);

// The PEM text of DER bytes: the marker lines around their Base64 text in lines of 64 characters; cut to
// the PEM capacity.
std::string certificatePemText(const char* der, int len);

// The common names of a distinguished name text: split at the delimiters and upper-cased; each token
// that begins with "CN" adds what follows its first '=' (the whole token without one), with no separator.
std::string commonNamesOf(const char* name, const char* delimiters);

// "\r\n憑證效期: YYYY/MM/DD/ hh:mm:ss (GMT + 0)" of a time value broken down in UTC.
std::string validityLine(time_t notAfter);

// The DER bytes of the certificate that the record's texts describe: the signer certificate of a verified
// page (userBytes, when userFlag is set), else the record's own certificate (5F53); false without either.
bool recordCertificateBytes(const cDerQRInfo& record, const char** der, int* len);

// The signature text (UTF-8, at most 499 bytes).
std::string signatureText(const cDerQRInfo& record);

// The serial number field: the upper-case hex of the record's serial number (5F55); for a record whose
// own certificate (5F53) decodes, the value octets of that certificate's serial number instead.
std::string serialFieldText(const cDerQRInfo& record);
