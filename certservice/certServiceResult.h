// Result codes of the certificate service client (queryCertificate, downloadToFile, buildCertQuery).
#pragma once

constexpr int CERTSVC_OK = 0;                  // success
constexpr int CERTSVC_ERR_TRANSFER = 1000;     // the transfer failed (TLS, time-out, HTTP error on download,
                                               // destination not writable, no transfer handle)
constexpr int CERTSVC_ERR_INPUT = 1001;        // null argument, serial not positive, issuer without a CN
constexpr int CERTSVC_ERR_UNREACHABLE = 1002;  // proxy or host not resolved, or the connection failed
constexpr int CERTSVC_ERR_UNVERIFIED = 1003;   // the answer was not authenticated or held no certificate
