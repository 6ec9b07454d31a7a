// A name lookup that stalls, for tests of the transport while libcurl's resolver thread waits: the test
// program defines getaddrinfo itself (stalledLookup.cpp), which takes precedence over the C library's (and
// the address sanitizer's interceptor), so every lookup of the process, libcurl's included, comes through
// it. Lookups of kStalledHost block while a cStalledLookup lives, until it is released or for at most 20 s,
// and then fail as an unknown name. Names under kLoopbackDomain stand for 127.0.0.1 (a local peer under a
// name of its own); every other name goes on to the real getaddrinfo. Lookups are counted by name.
#pragma once

#include <chrono>
#include <string>

extern const char kStalledHost[];
extern const char kLoopbackDomain[];  // ".loopback.kivo.test"

// Lookups of name (in any case) that began in this process so far, by anyone.
int lookupsOf(const std::string& name);

class cStalledLookup {
public:
    // Lookups of kStalledHost stall from now on; the count starts at zero.
    cStalledLookup();
    // Releases the stalled lookups and waits (up to 5 s) until they have returned, so that no resolver
    // thread outlives the test for long.
    ~cStalledLookup();
    cStalledLookup(const cStalledLookup&) = delete;
    cStalledLookup& operator=(const cStalledLookup&) = delete;

    // Lookups of kStalledHost that began since construction.
    int begun() const;
    // Lookups of kStalledHost that are stalled now.
    int waiting() const;
    // Lets every stalled lookup return (the destructor does too).
    void release();
    // Lookups of kStalledHost stall again from now on (after a release).
    void hold();
    // Waits up to the given time until no lookup of kStalledHost is stalled; true when none is.
    bool waitUntilNoneWaits(std::chrono::milliseconds limit) const;
};
