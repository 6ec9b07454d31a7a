#include "tests/certservice/stalledLookup.h"

#include <dlfcn.h>
#include <netdb.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <condition_variable>
#include <mutex>

const char kStalledHost[] = "stall.kivo.test";

namespace {

constexpr std::chrono::seconds kLongestStall(20);

struct cStallState {
    std::mutex lock;
    std::condition_variable changed;
    bool armed = false;
    bool released = false;
    int begun = 0;
    int waiting = 0;
};

cStallState& state() {
    static cStallState* shared = new cStallState;  // never destroyed: a late resolver thread may still use it
    return *shared;
}

typedef int (*cGetaddrinfo)(const char*, const char*, const addrinfo*, addrinfo**);

cGetaddrinfo realGetaddrinfo() {
    static cGetaddrinfo real = reinterpret_cast<cGetaddrinfo>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return real;
}

int stalledLookup() {
    cStallState& s = state();
    std::unique_lock<std::mutex> hold(s.lock);
    if (!s.armed) return EAI_NONAME;
    s.begun++;
    s.waiting++;
    s.changed.notify_all();
    s.changed.wait_for(hold, kLongestStall, [&s] { return s.released; });
    s.waiting--;
    s.changed.notify_all();
    return EAI_NONAME;
}

}  // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result) {
    if (node && strcasecmp(node, kStalledHost) == 0) return stalledLookup();
    cGetaddrinfo real = realGetaddrinfo();
    return real ? real(node, service, hints, result) : EAI_SYSTEM;
}

cStalledLookup::cStalledLookup() {
    cStallState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    s.armed = true;
    s.released = false;
    s.begun = 0;
}

cStalledLookup::~cStalledLookup() {
    release();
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

bool cStalledLookup::waitUntilNoneWaits(std::chrono::milliseconds limit) const {
    cStallState& s = state();
    std::unique_lock<std::mutex> hold(s.lock);
    return s.changed.wait_for(hold, limit, [&s] { return s.waiting == 0; });
}
