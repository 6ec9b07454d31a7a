/*
 * Decides whether the program looks up a transfer's host itself and, when it does, hands the
 * result to libcurl. The URL is split by libcurl's own parser, and only http or https targets with
 * a plain, non-numeric host name and no proxy named in the environment are looked up here. The
 * lookup outcome is mapped to a CURLcode, and the addresses found become one host:port:addresses
 * entry for CURLOPT_RESOLVE.
 */
#include "certservice/transferResolve.h"

#include "certservice/hostLookup.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct cUrlTarget {
    std::string scheme;
    std::string host;
    std::string port;
};

bool urlPart(CURLU* parsed, CURLUPart part, unsigned flags, std::string* out) {
    char* value = nullptr;
    if (curl_url_get(parsed, part, &value, flags) != CURLUE_OK || !value) return false;
    *out = value;
    curl_free(value);
    return true;
}

// The scheme, host and port that libcurl takes from url (its own parser, so both read the URL alike).
bool parseTarget(const char* url, cUrlTarget* target) {
    CURLU* parsed = curl_url();
    if (!parsed) return false;
    // The port is read with CURLU_DEFAULT_PORT, so a URL without one still gives the scheme's
    // default (443 for https), which the resolve entry needs.
    bool ok = curl_url_set(parsed, CURLUPART_URL, url, 0) == CURLUE_OK &&
              urlPart(parsed, CURLUPART_SCHEME, 0, &target->scheme) &&
              urlPart(parsed, CURLUPART_HOST, 0, &target->host) &&
              urlPart(parsed, CURLUPART_PORT, CURLU_DEFAULT_PORT, &target->port);
    curl_url_cleanup(parsed);
    return ok;
}

bool environmentNames(const char* name) {
    const char* value = getenv(name);
    return value && *value;
}

// Whether the environment names a proxy that libcurl may use for this scheme (libcurl reads http_proxy in
// lower case only; the others in either case).
bool proxyNamed(const std::string& scheme) {
    if (scheme == "http" && environmentNames("http_proxy")) return true;
    if (scheme == "https" && (environmentNames("https_proxy") || environmentNames("HTTPS_PROXY"))) return true;
    return environmentNames("all_proxy") || environmentNames("ALL_PROXY");
}

bool isNumericHost(const std::string& host) {
    unsigned char address[sizeof(in6_addr)];
    // A leading bracket marks an IPv6 literal, so only IPv4 text needs inet_pton; host[0] is read,
    // so callers check for an empty host first.
    return host[0] == '[' || inet_pton(AF_INET, host.c_str(), address) == 1;
}

bool isPlainHostName(const std::string& host) {
    for (char c : host) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                     c == '-' || c == '_';
        if (!plain) return false;
    }
    return true;
}

// Whether the program looks the target up itself (see the header for when libcurl keeps its lookup).
bool lookedUpHere(const cUrlTarget& target) {
    if (target.scheme != "http" && target.scheme != "https") return false;
    if (target.host.empty() || isNumericHost(target.host) || !isPlainHostName(target.host)) return false;
    return !proxyNamed(target.scheme);
}

CURLcode curlCodeOf(cLookupOutcome outcome) {
    switch (outcome) {
        case cLookupOutcome::found:
            return CURLE_OK;
        case cLookupOutcome::notFound:
            return CURLE_COULDNT_RESOLVE_HOST;
        case cLookupOutcome::stopped:
            return CURLE_ABORTED_BY_CALLBACK;
        case cLookupOutcome::timedOut:
            return CURLE_OPERATION_TIMEDOUT;
        // A lookup that could not start its thread is reported as CURLE_OUT_OF_MEMORY.
        case cLookupOutcome::failed:
            break;
    }
    return CURLE_OUT_OF_MEMORY;
}

}  // namespace

CURLcode resolveForTransfer(CURL* curl, const char* url, std::chrono::steady_clock::time_point deadline,
                            int stepMilliseconds, bool (*stopAsked)(), curl_slist** entries) {
    *entries = nullptr;
    cUrlTarget target;
    // A URL libcurl cannot parse, or a target left to libcurl's own lookup, returns CURLE_OK with
    // no entries, so the transfer goes ahead unchanged.
    if (!parseTarget(url, &target) || !lookedUpHere(target)) return CURLE_OK;
    std::vector<std::string> addresses;
    CURLcode code = curlCodeOf(lookUpHost(target.host, deadline, stepMilliseconds, stopAsked, &addresses));
    if (code != CURLE_OK) return code;
    std::string entry = target.host + ":" + target.port + ":";
    for (size_t i = 0; i < addresses.size(); i++) entry += (i ? "," : "") + addresses[i];
    *entries = curl_slist_append(nullptr, entry.c_str());
    if (!*entries) return CURLE_OUT_OF_MEMORY;
    // libcurl reads the list during the transfer, so it stays alive until the caller frees it
    // afterwards.
    return curl_easy_setopt(curl, CURLOPT_RESOLVE, *entries);
}
