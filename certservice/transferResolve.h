// The name lookup of a transfer, done by the program itself before libcurl starts (certservice/hostLookup.h)
// and handed to libcurl as fixed addresses (CURLOPT_RESOLVE), so that libcurl starts no resolver thread of its
// own: a close or the connect limit can then end the transfer during a lookup that hangs, with nothing left to
// wait for. libcurl still connects to the URL's own host name, so the server's certificate is checked against
// it and TLS names it (SNI) exactly as before.
//
// libcurl keeps its own lookup where the program cannot stand in for it without changing what it asks: a URL
// that is not http or https, a host that libcurl would convert first (any byte outside letters, digits, '.',
// '-' and '_'), and a transfer that the environment sends through a proxy (libcurl then looks up the proxy's
// host, or the URL's host when no_proxy exempts it). A close during such a lookup waits for the lookup to end.
#pragma once

#include <curl/curl.h>

#include <chrono>

// Looks up the host of url for the easy handle curl, waiting at most until deadline in steps of
// stepMilliseconds and asking stopAsked at each. CURLE_OK when the addresses were handed on or libcurl looks
// up itself; CURLE_COULDNT_RESOLVE_HOST for a name with no address, CURLE_OPERATION_TIMEDOUT when the deadline
// passed, CURLE_ABORTED_BY_CALLBACK on a stop and CURLE_OUT_OF_MEMORY when no lookup could start. *entries
// holds the list handed to libcurl; the caller frees it (curl_slist_free_all) after the transfer.
CURLcode resolveForTransfer(CURL* curl, const char* url, std::chrono::steady_clock::time_point deadline,
                            int stepMilliseconds, bool (*stopAsked)(), curl_slist** entries);
