/*
 * stallResolver.so: a name resolver to preload for manual checks of the certificate transport. Its
 * getaddrinfo holds every lookup of one host name for 20 seconds before handing it to the C library's
 * getaddrinfo; every other name goes there at once. A hanging DNS server looks like this to the
 * transport's lookup thread. Test tooling only: built with the test kit, never linked into the
 * application (and always without the sanitizers, so that it can be preloaded into any build's programs).
 *
 *     KIVO_STALL_HOST=stall.kivo.test LD_PRELOAD=build/testkit/stallResolver.so \
 *         XDG_CACHE_HOME=$(mktemp -d) KIVO_CA_BUNDLE=<the service's CA> \
 *         KIVO_CERT_SERVICE_URL=https://stall.kivo.test:<port>/KIVOService/QueryCertificate.service \
 *         build/testkit/kivo-check document.pdf
 *
 * Each lookup of the stalled name prints one line on standard error. A certificate query must give up
 * after the 3-second connect limit and is asked once more, so a document whose signer certificate is not
 * cached ends after about 6 s with the signature message, not after 2 x 20 s. The repeat joins the lookup
 * that is still held instead of starting another, so one line is printed. Measured on the release build
 * with a 3-page document (tests/app/kivo_samples.py --only verified) and an empty cache: 6.02-6.04 s, one
 * lookup; before the transport stopped waiting for the resolver thread: 40.02 s.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <netdb.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <time.h>

#define STALL_SECONDS 20

typedef int (*getaddrinfo_fn)(const char*, const char*, const struct addrinfo*, struct addrinfo**);

static void stall(const char* node) {
    fprintf(stderr, "stallResolver: holding the lookup of %s for %d s\n", node, STALL_SECONDS);
    struct timespec left = {STALL_SECONDS, 0};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** res) {
    const char* stalled = getenv("KIVO_STALL_HOST");
    if (node && stalled && *stalled && strcasecmp(node, stalled) == 0) stall(node);
    getaddrinfo_fn real = (getaddrinfo_fn)dlsym(RTLD_NEXT, "getaddrinfo");
    return real ? real(node, service, hints, res) : EAI_SYSTEM;
}
