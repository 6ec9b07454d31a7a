#include "certservice/certTransport.h"

#include "certservice/cResponseBuffer.h"
#include "certservice/certQuery.h"
#include "certservice/certServiceResult.h"
#include "certservice/packageFile.h"
#include "certservice/transferResolve.h"
#include "util/cBytes.h"
#include "util/hexText.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>

#ifndef KIVO_CERT_SERVICE_HOST
#error "KIVO_CERT_SERVICE_HOST must name the certificate query service's host"
#endif

namespace {

const char kServiceUrl[] = "https://" KIVO_CERT_SERVICE_HOST ":443/KIVOService/QueryCertificate.service";
constexpr long kConnectTimeoutSeconds = 3;
constexpr long kTransferTimeoutSeconds = 100;

cTransferCancelCheck gCancelCheck = nullptr;

const char* environmentValue(const char* name) {
    const char* value = getenv(name);
    return value && *value ? value : nullptr;
}

size_t curlWrite(char* chunk, size_t size, size_t nmemb, void* userData) {
    return writeResponseCallback(chunk, size, nmemb, static_cast<cResponseBuffer*>(userData));
}

// How often a transfer under way asks whether the person wants to stop (libcurl's own perform loop would ask
// its progress function only once a second while nothing arrives).
constexpr int kWatchMilliseconds = 100;

// Runs the easy handle's transfer to its end, as curl_easy_perform does, through a multi handle of its own
// that wakes at least every kWatchMilliseconds: once the cancel check answers true the transfer is dropped
// (CURLE_ABORTED_BY_CALLBACK), or never begins when it already does. The handle's own time limits hold as
// with curl_easy_perform.
CURLcode performWatched(CURL* curl) {
    CURLM* multi = curl_multi_init();
    if (!multi) return CURLE_OUT_OF_MEMORY;
    if (curl_multi_add_handle(multi, curl) != CURLM_OK) {
        curl_multi_cleanup(multi);
        return CURLE_OUT_OF_MEMORY;
    }
    CURLcode code = CURLE_ABORTED_BY_CALLBACK;
    int running = 1;
    while (running > 0 && !transferCancelRequested()) {
        if (curl_multi_perform(multi, &running) != CURLM_OK ||
            (running > 0 && curl_multi_poll(multi, nullptr, 0, kWatchMilliseconds, nullptr) != CURLM_OK)) {
            code = CURLE_RECV_ERROR;
            break;
        }
    }
    int left = 0;
    if (running == 0) {
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE) code = message->data.result;
        }
    }
    curl_multi_remove_handle(multi, curl);
    curl_multi_cleanup(multi);
    return code;
}

// Looks the URL's host up on the program's own thread (certservice/transferResolve.h), then runs the
// transfer. The connect limit covers the lookup and the connection together, and the transfer limit the
// whole: what the lookup took is taken off both.
CURLcode lookUpAndPerform(CURL* curl, const char* url, curl_slist** addresses) {
    using std::chrono::steady_clock;
    steady_clock::time_point started = steady_clock::now();
    steady_clock::time_point connectDeadline = started + std::chrono::seconds(kConnectTimeoutSeconds);
    CURLcode code =
        resolveForTransfer(curl, url, connectDeadline, kWatchMilliseconds, transferCancelRequested, addresses);
    if (code != CURLE_OK) return code;
    long spent = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - started).count());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, kConnectTimeoutSeconds * 1000 - spent));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, std::max(1L, kTransferTimeoutSeconds * 1000 - spent));
    return performWatched(curl);
}

int resultOfCurl(CURLcode code) {
    if (code == CURLE_OK) return CERTSVC_OK;
    if (code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_CONNECT)
        return CERTSVC_ERR_UNREACHABLE;
    return CERTSVC_ERR_TRANSFER;
}

// One transfer on its own easy handle, between a global init and cleanup of libcurl. postFields null makes
// it a GET. The answer's body lands in body; httpStatus gets the HTTP status (0 when there was none).
// httpsOnly refuses every other scheme: a download's URL comes from the document, and a file:// or other
// URL must not hand a local file or another protocol's answer to the system to open.
int transfer(const char* url, const char* postFields, cResponseBuffer* body, long* httpStatus,
             bool httpsOnly = false) {
    *httpStatus = 0;
    if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) return CERTSVC_ERR_TRANSFER;
    CURL* curl = curl_easy_init();
    if (!curl) {
        curl_global_cleanup();
        return CERTSVC_ERR_TRANSFER;
    }
    initResponseBuffer(body);
    curl_easy_setopt(curl, CURLOPT_URL, url);  // the time limits are set once the host is looked up
    if (postFields) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postFields);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, curlWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, body);
    if (const char* caBundle = environmentValue("KIVO_CA_BUNDLE")) curl_easy_setopt(curl, CURLOPT_CAINFO, caBundle);

    // A libcurl that cannot be limited to HTTPS does not fetch at all.
    int result = CERTSVC_ERR_TRANSFER;
    curl_slist* addresses = nullptr;
    if (!httpsOnly || curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK)
        result = resultOfCurl(lookUpAndPerform(curl, url, &addresses));
    // An answer that arrived as the person asked to stop is dropped too: nothing of it is used.
    if (result == CERTSVC_OK && transferCancelRequested()) result = CERTSVC_ERR_TRANSFER;
    if (result == CERTSVC_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, httpStatus);
    curl_easy_cleanup(curl);
    curl_slist_free_all(addresses);
    curl_global_cleanup();
    return result;
}

// The serial number sent in a query: the low 32 bits, as a signed number, of the value of the serial bytes.
int querySerialNumber(const cBytes* serial) {
    if (serial->bytesLen < 1) return 0;
    cBytes hex;
    hex.setHex(serial->bytesBuf, serial->bytesLen);
    return static_cast<int32_t>(static_cast<uint32_t>(hexToULong(hex.bytesBuf)));
}

}  // namespace

void setTransferCancelCheck(cTransferCancelCheck check) { gCancelCheck = check; }

bool transferCancelRequested() { return gCancelCheck && gCancelCheck(); }

std::string certServiceUrl() {
    const char* url = environmentValue("KIVO_CERT_SERVICE_URL");
    return url ? url : kServiceUrl;
}

int queryCertificate(cBytes* issuerDn, cBytes* serial, char* out) {
    if (!issuerDn || !serial || !out) return CERTSVC_ERR_INPUT;
    int serialNumber = querySerialNumber(serial);
    if (serialNumber <= 0) return CERTSVC_ERR_INPUT;
    char request[CERT_QUERY_SIZE];
    int built = buildCertQuery(issuerDn->bytesBuf ? issuerDn->bytesBuf : "", serialNumber, request);
    if (built != CERTSVC_OK) return built;

    cResponseBuffer body;
    long httpStatus = 0;
    int result = transfer(certServiceUrl().c_str(), request, &body, &httpStatus);
    if (result != CERTSVC_OK) return result;
    return checkCertResponse(body.data, serial, out) ? CERTSVC_OK : CERTSVC_ERR_UNVERIFIED;
}

// The file is handed to the system to open, so unlike a plain fetch the download checks the server's host
// name (libcurl's default), takes an HTTP error status as a failed transfer that leaves the file as it was,
// and reports a file that cannot be written instead of success.
int downloadToFile(const char* url, const char* path) {
    if (!url || !path) return CERTSVC_ERR_TRANSFER;
    cResponseBuffer body;
    long httpStatus = 0;
    int result = transfer(url, nullptr, &body, &httpStatus, true);
    if (result != CERTSVC_OK) return result;
    if (httpStatus >= 400) return CERTSVC_ERR_TRANSFER;
    return writePackageFile(path, body.data, body.length) ? CERTSVC_OK : CERTSVC_ERR_TRANSFER;
}
