#include "tests/certservice/stalledLookup.h"

#include <dlfcn.h>
#include <netdb.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <cctype>
#include <condition_variable>
#include <cstring>
#include <map>
#include <string>
#include <mutex>

const char kStalledHost[] = "stall.kivo.test";
const char kLoopbackDomain[] = ".loopback.kivo.test";

namespace {

constexpr std::chrono::seconds kLongestStall(20);

struct cStallState {
    std::mutex lock;
    std::condition_variable changed;
    bool armed = false;
    bool released = false;
    int begun = 0;
    int waiting = 0;
    std::map<std::string, int> lookups;  // by name in lower case
};

cStallState& state() {
    static cStallState* shared = new cStallState;  // never destroyed: a late resolver thread may still use it
    return *shared;
}

typedef int (*cGetaddrinfo)(const char*, const char*, const addrinfo*, addrinfo**);

cGetaddrinfo realGetaddrinfo() {
    // RTLD_NEXT finds the definition after this one, so calling it does not recurse into the
    // override; it is resolved once and cached.
    static cGetaddrinfo real = reinterpret_cast<cGetaddrinfo>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return real;
}

int stalledLookup() {
    cStallState& s = state();
    std::unique_lock<std::mutex> hold(s.lock);
    // When unarmed, a lookup of the stalled host fails at once and never reaches the real
    // resolver.
    if (!s.armed) return EAI_NONAME;
    s.begun++;
    s.waiting++;
    s.changed.notify_all();
    // Returns when released or after kLongestStall, whichever comes first; waiting drops either
    // way, and the notify wakes waitUntilNoneWaits.
    s.changed.wait_for(hold, kLongestStall, [&s] { return s.released; });
    s.waiting--;
    s.changed.notify_all();
    return EAI_NONAME;
}

std::string lowerCase(std::string name) {
    for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return name;
}

void countLookup(const char* node) {
    cStallState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    s.lookups[lowerCase(node)]++;
}

bool isLoopbackName(const char* node) {
    size_t length = strlen(node), suffix = strlen(kLoopbackDomain);
    // The strict length test rejects the bare suffix: ".loopback.kivo.test" is 19 characters and
    // does not match, while "a.loopback.kivo.test" at 20 does.
    return length > suffix && strcasecmp(node + length - suffix, kLoopbackDomain) == 0;
}

}  // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result) {
    cGetaddrinfo real = realGetaddrinfo();
    if (!real) return EAI_SYSTEM;
    // A lookup of a service alone, with a null node, passes straight through and is not counted.
    if (!node) return real(node, service, hints, result);
    countLookup(node);
    if (strcasecmp(node, kStalledHost) == 0) return stalledLookup();
    if (isLoopbackName(node)) {
        // The caller's hints are copied with IPv4 and AI_NUMERICHOST forced, so the literal
        // address is parsed without any name query.
        addrinfo numeric = hints ? *hints : addrinfo{};
        numeric.ai_family = AF_INET;
        numeric.ai_flags |= AI_NUMERICHOST;
        return real("127.0.0.1", service, &numeric, result);
    }
    return real(node, service, hints, result);
}

int lookupsOf(const std::string& name) {
    cStallState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    auto found = s.lookups.find(lowerCase(name));
    return found == s.lookups.end() ? 0 : found->second;
}

cStalledLookup::cStalledLookup() {
    cStallState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    s.armed = true;
    s.released = false;
    // Only begun is reset here; waiting and the per-name lookup counts carry over, so lookupsOf
    // counts across instances.
    s.begun = 0;
}

cStalledLookup::~cStalledLookup() {
    release();
    // Stalled threads get up to 5 s to leave before the stall is disarmed; after that it is
    // disarmed regardless.
    waitUntilNoneWaits(std::chrono::seconds(5));
    cStallState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    s.armed = false;
}

int cStalledLookup::begun() const {
    cStallState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.begun;
}

int cStalledLookup::waiting() const {
    cStallState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.waiting;
}

void cStalledLookup::release() {
    cStallState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    s.released = true;
    s.changed.notify_all();
}

void cStalledLookup::hold() {
    cStallState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    s.released = false;
}

bool cStalledLookup::waitUntilNoneWaits(std::chrono::milliseconds limit) const {
    cStallState& s = state();
    std::unique_lock<std::mutex> hold(s.lock);
    return s.changed.wait_for(hold, limit, [&s] { return s.waiting == 0; });
}
