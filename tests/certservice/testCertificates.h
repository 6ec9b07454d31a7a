// Certificates for the certificate service tests, made by the openssl command line: self-signed EC
// certificates with a chosen serial number and subject (so the issuer is the subject), and the PEM body text
// (the Base64 lines between the marker lines) that the query protocol carries.
#pragma once

#include "tests/testSupport.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

// Writes a PEM certificate with serial number serialHex (e.g. "01A2") and subject/issuer dn (openssl's
// "/C=TW/O=Example/CN=Example CA" form) to path; the key goes beside it. True when openssl succeeded.
inline bool makeTestCertificate(const std::string& path, const std::string& serialHex,
                                const std::string& dn = "/C=TW/O=Example/CN=Example CA") {
    std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout '" +
                          path + ".key' -out '" + path + "' -days 30 -subj '" + dn + "' -set_serial 0x" +
                          serialHex + " >/dev/null 2>&1";
    return system(command.c_str()) == 0;
}

// Converts a PEM certificate file to DER.
inline bool convertToDer(const std::string& pemPath, const std::string& derPath) {
    std::string command = "openssl x509 -in '" + pemPath + "' -outform DER -out '" + derPath + "' 2>/dev/null";
    return system(command.c_str()) == 0;
}

// The Base64 lines between the PEM marker lines, joined by line ends, without a final line end.
inline std::string pemBody(const std::string& pemPath) {
    std::ifstream in(pemPath);
    std::string line, body;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line.rfind("-----BEGIN", 0) == 0) { inside = true; continue; }
        if (line.rfind("-----END", 0) == 0) break;
        if (inside) body += (body.empty() ? "" : "\n") + line;
    }
    return body;
}
