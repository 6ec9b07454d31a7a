// The two network operations of the client, synchronous libcurl transfers: the signed certificate query
// and a file download. Both return a CERTSVC_* result code (certservice/certServiceResult.h).
//
// Time limits: 3 s for the name lookup and the connection together (TCP and TLS handshake), 100 s for the
// whole transfer; no redirects are followed. The host name is looked up on a thread of the program's own
// before libcurl starts (certservice/transferResolve.h); a transfer that ends while that lookup is still under
// way (by a close or by the connect limit) returns at once and leaves the lookup to finish by itself, so a
// resolver that hangs holds up neither the close nor the limit.
//
// The query goes to https://<KIVO_CERT_SERVICE_HOST>:443/KIVOService/QueryCertificate.service, the host
// being a build-time value. Two environment variables may override the endpoint for tests and deployments:
// KIVO_CERT_SERVICE_URL (the whole query URL) and KIVO_CA_BUNDLE (a CA file that both operations trust
// instead of the system's store).
#pragma once

#include <string>

class cBytes;

// The person's wish to stop, asked during every transfer: a function that the caller hands in (null: none).
// It is asked before a transfer begins and at least every 100 ms in every phase (name lookup, connect, TLS
// handshake, waiting for the answer, receiving it) and once more when the transfer has ended. Once it
// answers true, a transfer under way gives up within a fraction of a second and a new one does not start;
// both end with CERTSVC_ERR_TRANSFER, and nothing of the answer is checked, cached or written, even when
// it had arrived whole.
typedef bool (*cTransferCancelCheck)();
void setTransferCancelCheck(cTransferCancelCheck check);
// Whether the check in force answers true now (false without one).
bool transferCancelRequested();

// The query URL in force (the built-in endpoint, or KIVO_CERT_SERVICE_URL when set and not empty).
std::string certServiceUrl();

// Asks the service for the certificate with these serial bytes (their low 32 bits, which must be positive),
// issued by the common name of issuerDn. CERTSVC_OK with the certificate text in out (4,096 bytes) and in
// the cache; CERTSVC_ERR_INPUT without any traffic for a null argument, a serial that is not positive or an
// issuer without a common name; CERTSVC_ERR_UNREACHABLE when the host does not resolve or refuses;
// CERTSVC_ERR_TRANSFER for any other transfer failure (TLS, the time limits above, a close);
// CERTSVC_ERR_UNVERIFIED when the answer is not authenticated or has no certificate.
int queryCertificate(cBytes* issuerDn, cBytes* serial, char* out);

// Fetches url into the file at path, verifying the server's certificate and host name. The file is written
// only after a complete transfer with an HTTP status below 400, into a new file of its own beside path that
// is renamed to path once it is whole (certservice/packageFile.h): a failed or cut download leaves the file
// at path as it was, and a link at path is replaced, not followed. CERTSVC_OK; CERTSVC_ERR_UNREACHABLE as for
// the query; CERTSVC_ERR_TRANSFER for other transfer failures, an HTTP error status, a null argument or a
// file that cannot be written.
int downloadToFile(const char* url, const char* path);
