// Name lookups on threads of the program's own, so that a transfer can walk away from a lookup that hangs
// without waiting for it, and without leaving libcurl a resolver thread to abandon.
//
// Each lookup runs getaddrinfo on a detached thread. Its state is shared by reference count between that
// thread and every caller waiting for it, and freed by whichever side lets go last, so a caller that gives up
// leaves nothing behind that the thread could still write to. A lookup of a name that is still under way is
// joined, not started again: a name server that hangs costs at most one waiting thread per name. A finished
// lookup is not remembered; the next transfer asks the system again. The thread touches only its own state
// and a table that is never destroyed, so it may outlive the process's exit handlers.
#pragma once

#include <chrono>
#include <string>
#include <vector>

enum class cLookupOutcome {
    found,     // addresses holds at least one numeric address
    notFound,  // the system resolver answered with an error or with no address
    stopped,   // the stop check answered true (before the lookup began, or while waiting for it)
    timedOut,  // the deadline passed first
    failed,    // no thread could be started
};

// Looks host up (any address family, stream sockets), waiting for the answer in steps of at most
// stepMilliseconds. stopAsked (may be null) is asked before the lookup begins and after every step; once it
// answers true, or once the deadline has passed, the wait ends and the lookup is left to finish on its own.
// On found, addresses gets the numeric addresses in the resolver's order, each once, IPv6 ones in brackets.
cLookupOutcome lookUpHost(const std::string& host, std::chrono::steady_clock::time_point deadline,
                          int stepMilliseconds, bool (*stopAsked)(), std::vector<std::string>* addresses);

// Lookups whose thread has not finished yet (joined ones count once).
int lookupsUnderWay();
