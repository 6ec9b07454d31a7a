/*
 * Builds the texts of the signature-information sheet from one signature record. The record's
 * certificate bytes are wrapped as PEM and read with OpenSSL. The subject and issuer names, serial
 * number and end of validity then become the lines of the signature text. A record without
 * certificate bytes gets a failure text from its own issuer and serial fields instead. Every text
 * is cut to a fixed capacity at a UTF-8 character boundary, and lines are joined with CR LF.
 */
#include "app/certInfoText.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "util/asn1Time.h"
#include "util/base64.h"
#include "util/cBytes.h"
#include "util/cDerCertificate.h"
#include "util/hexText.h"
#include "util/splitUpper.h"
#include "verify/cDerQRInfo.h"

namespace {
const char kCrLf[] = "\r\n";

// Upper-case hex of a byte run ("" for none).
std::string hexOf(const void* bytes, int len) {
    cBytes hex;
    // A byte run that setHex cannot convert gives an empty text rather than a partial one.
    if (!hex.setHex(bytes, len)) return "";
    return std::string(hex.bytesBuf, hex.bytesLen);
}

std::string valueHex(const cDerAny& element) { return hexOf(element.valueData, element.valueLen); }

std::string valueText(const cDerAny& element) {
    // A missing value or a zero or negative length gives the empty text.
    if (!element.valueData || element.valueLen <= 0) return "";
    return std::string(element.valueData, element.valueLen);
}

std::string dateTimeText(const struct tm& t) {
    char text[80];
    // struct tm counts years from 1900 and months from 0, hence the two offsets.
    snprintf(text, sizeof text, "%04d/%02d/%02d/ %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
             t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

// The one-line form of a name as OpenSSL writes it, within the name capacity.
std::string oneLineName(const X509_NAME* name) {
    char text[kCertNameCapacity] = {0};
    // A null name, or a failure of X509_NAME_oneline, gives the empty text.
    if (!name || !X509_NAME_oneline(name, text, sizeof text)) return "";
    return text;
}

struct cX509Free {
    void operator()(X509* x) const { X509_free(x); }
};

// The certificate that the PEM text describes, or null when OpenSSL does not read one from it.
std::unique_ptr<X509, cX509Free> readPem(const std::string& pem) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio) return nullptr;
    X509* certificate = nullptr;
    // Only a text written in full is parsed. The memory BIO is freed on both paths, and a null
    // result means no certificate was read.
    if (BIO_puts(bio, pem.c_str()) > 0) certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return std::unique_ptr<X509, cX509Free>(certificate);
}

std::string certificateText(const cDerQRInfo& record, X509* certificate) {
    std::string text;
    // userFlag takes precedence over caCovered. A record with neither gets no verdict line and
    // starts with the signer line.
    if (record.userFlag) {
        text += "Delvaro簽章資訊: 驗證成功";
        text += kCrLf;
    } else if (record.caCovered) {
        text += "本頁簽章資訊: 驗證成功";
        text += kCrLf;
    }
    text += "簽署單位: " + commonNamesOf(oneLineName(X509_get_subject_name(certificate)).c_str(), "/");
    text += kCrLf;
    text += "憑證簽發單位: " + commonNamesOf(oneLineName(X509_get_issuer_name(certificate)).c_str(), "/");
    text += kCrLf;
    const ASN1_INTEGER* serialNumber = X509_get0_serialNumber(certificate);
    text += "憑證序號: ";
    // Without a serial number the line keeps only its label. The validity line supplies its own
    // leading CR LF.
    if (serialNumber) text += hexOf(ASN1_STRING_get0_data(serialNumber), ASN1_STRING_length(serialNumber));
    text += validityLine(asn1TimeToTime(X509_get0_notAfter(certificate)));
    return text;
}

std::string failureText(const cDerQRInfo& record) {
    // The issuer is held to the same capacity as a one-line name, one byte left for the
    // terminating zero.
    std::string issuer = cutAtCharacter(valueText(record.issuerName), kCertNameCapacity - 1);
    std::string text = "Delvaro簽章資訊: 驗證失敗";
    text += kCrLf;
    text += "憑證簽發單位: " + commonNamesOf(issuer.c_str(), ",");
    text += kCrLf;
    text += "憑證序號: " + valueHex(record.serialNumber);
    return text;
}
}  // namespace

std::string cutAtCharacter(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    size_t end = maxBytes;
    // Step back over continuation bytes (10xxxxxx) to the lead byte of the character cut in two.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) end--;
    return text.substr(0, end);
}

std::string signingTimeText(const cDerQRInfo& record) {
    if (!record.hasSigningTime || !record.signingTime.valueData || record.signingTime.valueLen <= 0) return "";
    cBytes hex;
    if (!hex.setHex(record.signingTime.valueData, record.signingTime.valueLen)) return "";
    // The hex text is parsed as one unsigned value. The division drops the milliseconds.
    uint64_t milliseconds = hexToULong(hex.bytesBuf);
    time_t seconds = static_cast<time_t>(milliseconds / 1000);
    struct tm local;
    // A time beyond what the calendar functions break down shows nothing rather than garbage.
    if (!localtime_r(&seconds, &local)) return "";
    return dateTimeText(local);
}

std::string certificatePemText(const char* der, int len) {
    std::string body = base64Encode(reinterpret_cast<const unsigned char*>(der), len);
    std::string pem = "-----BEGIN CERTIFICATE-----\n";
    // The Base64 text is broken into lines of 64 characters. For example, a body of 130 characters
    // gives lines of 64, 64 and 2.
    for (size_t at = 0; at < body.size(); at += 64) {
        if (at > 0) pem += "\n";
        pem += body.substr(at, 64);
    }
    pem += "\n-----END CERTIFICATE-----\n";
    return cutAtCharacter(pem, kCertPemCapacity - 1);
}

std::string commonNamesOf(const char* name, const char* delimiters) {
    std::unique_ptr<std::vector<std::string>> tokens(splitUpper(name, delimiters));
    std::string names;
    for (const std::string& token : *tokens) {
        // Only tokens that begin with CN count; a shorter token compares unequal and is skipped.
        // Example: the token CN=ABC adds ABC, and two such tokens are joined with no separator.
        if (token.compare(0, 2, "CN") != 0) continue;
        size_t equals = token.find('=');
        names += equals == std::string::npos ? token : token.substr(equals + 1);
    }
    return names;
}

std::string validityLine(time_t notAfter) {
    struct tm utc;
    // A time that gmtime_r cannot break down keeps the label and the zone with an empty date.
    if (!gmtime_r(&notAfter, &utc)) return "\r\n憑證效期:  (GMT + 0)";
    return "\r\n憑證效期: " + dateTimeText(utc) + " (GMT + 0)";
}

bool recordCertificateBytes(const cDerQRInfo& record, const char** der, int* len) {
    // The verified signer's bytes take precedence over the certificate carried in the record.
    if (record.userFlag) {
        *der = record.userBytes.bytesBuf;
        *len = record.userBytes.bytesLen;
        return true;
    }
    if (record.hasCertificate) {
        *der = record.certificate.valueData;
        *len = record.certificate.valueLen;
        return true;
    }
    return false;
}

std::string signatureText(const cDerQRInfo& record) {
    const char* der = nullptr;
    int len = 0;
    std::string text;
    // Bytes that OpenSSL cannot read as a certificate leave the text empty. Only a record with no
    // certificate bytes at all gets the failure text.
    if (recordCertificateBytes(record, &der, &len)) {
        std::unique_ptr<X509, cX509Free> certificate = readPem(certificatePemText(der, len));
        if (certificate) text = certificateText(record, certificate.get());
    } else {
        text = failureText(record);
    }
    return cutAtCharacter(text, kSignatureTextCapacity - 1);
}

std::string serialFieldText(const cDerQRInfo& record) {
    std::string serial;
    if (record.hasSerialNumber) serial = valueHex(record.serialNumber);
    // For a record whose own certificate decodes, that certificate's serial number replaces the
    // record's serial. A userFlag record always keeps the record's serial.
    if (!record.userFlag && record.hasCertificate && record.certificate.valueData) {
        cDerCertificate certificate;
        // If decoding fails, the record's serial, or the empty text, stays.
        if (certificate.decode(record.certificate.valueData, record.certificate.valueLen, 16, 0x20)) {
            serial = valueHex(certificate.tbsCertificate.serialNumber);
        }
    }
    return serial;
}
