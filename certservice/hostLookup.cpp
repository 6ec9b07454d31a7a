#include "certservice/hostLookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace {

// One lookup, shared by its thread and the callers waiting for it; the last to let go frees it.
struct cLookupState {
    int holders = 1;  // the thread
    bool done = false;
    bool found = false;
    std::vector<std::string> addresses;
    std::condition_variable finished;
};

// The lookups under way, by name. Allocated once and never destroyed: a lookup thread may still take its
// lock while the process runs its exit handlers.
struct cLookupTable {
    std::mutex lock;
    std::unordered_map<std::string, cLookupState*> underWay;
};

cLookupTable& table() {
    static cLookupTable* shared = new cLookupTable;
    return *shared;
}

// Drops one holder's claim; the table's lock is held.
void letGo(cLookupState* state) {
    if (--state->holders == 0) delete state;
}

std::string numericAddress(const addrinfo* entry) {
    char text[INET6_ADDRSTRLEN] = "";
    if (entry->ai_family == AF_INET) {
        const sockaddr_in* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) return text;
    } else if (entry->ai_family == AF_INET6) {
        const sockaddr_in6* address = reinterpret_cast<const sockaddr_in6*>(entry->ai_addr);
        if (inet_ntop(AF_INET6, &address->sin6_addr, text, sizeof text)) return "[" + std::string(text) + "]";
    }
    return "";
}

std::vector<std::string> resolve(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    std::vector<std::string> addresses;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0) return addresses;
    for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
        std::string address = numericAddress(entry);
        if (!address.empty() && std::find(addresses.begin(), addresses.end(), address) == addresses.end())
            addresses.push_back(address);
    }
    freeaddrinfo(list);
    return addresses;
}

void runLookup(std::string host, cLookupState* state) {
    std::vector<std::string> addresses = resolve(host);
    cLookupTable& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    t.underWay.erase(host);
    state->found = !addresses.empty();
    state->addresses.swap(addresses);
    state->done = true;
    state->finished.notify_all();
    letGo(state);
}

// The lookup of host under way, joined, or a new one with its thread started; null when no thread starts.
// The table's lock is held.
cLookupState* joinOrStart(cLookupTable& t, const std::string& host) {
    auto running = t.underWay.find(host);
    if (running != t.underWay.end()) {
        running->second->holders++;
        return running->second;
    }
    cLookupState* state = new cLookupState;
    try {
        std::thread(runLookup, host, state).detach();
    } catch (const std::system_error&) {
        delete state;
        return nullptr;
    }
    state->holders++;  // the caller
    t.underWay[host] = state;
    return state;
}

}  // namespace

cLookupOutcome lookUpHost(const std::string& host, std::chrono::steady_clock::time_point deadline,
                          int stepMilliseconds, bool (*stopAsked)(), std::vector<std::string>* addresses) {
    using std::chrono::steady_clock;
    if (stopAsked && stopAsked()) return cLookupOutcome::stopped;
    cLookupTable& t = table();
    std::unique_lock<std::mutex> hold(t.lock);
    cLookupState* state = joinOrStart(t, host);
    if (!state) return cLookupOutcome::failed;
    cLookupOutcome outcome = cLookupOutcome::timedOut;
    for (;;) {
        steady_clock::time_point now = steady_clock::now();
        auto wait = std::min<steady_clock::duration>(std::chrono::milliseconds(stepMilliseconds), deadline - now);
        if (!state->done && wait > steady_clock::duration::zero())
            state->finished.wait_for(hold, wait, [state] { return state->done; });
        if (state->done) {
            outcome = state->found ? cLookupOutcome::found : cLookupOutcome::notFound;
            if (state->found) *addresses = state->addresses;
            break;
        }
        // The stop check is the caller's code: it runs without the table's lock.
        hold.unlock();
        bool stop = stopAsked && stopAsked();
        hold.lock();
        if (stop) {
            outcome = cLookupOutcome::stopped;
            break;
        }
        if (steady_clock::now() >= deadline) break;
    }
    letGo(state);
    return outcome;
}

int lookupsUnderWay() {
    cLookupTable& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    return static_cast<int>(t.underWay.size());
}
