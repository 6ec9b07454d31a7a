// The person's wish to stop, as the shell hands it to the transport: a check that answers true from a set
// time on, in force while the object lives.
#pragma once

#include <chrono>

#include "certservice/certTransport.h"

class cTransferStop {
public:
    // Stops after the given time from now (zero: already stopped).
    explicit cTransferStop(std::chrono::milliseconds after) {
        at() = std::chrono::steady_clock::now() + after;
        setTransferCancelCheck(reached);
    }
    ~cTransferStop() { setTransferCancelCheck(nullptr); }
    cTransferStop(const cTransferStop&) = delete;
    cTransferStop& operator=(const cTransferStop&) = delete;

    std::chrono::steady_clock::time_point when() const { return at(); }

private:
    static std::chrono::steady_clock::time_point& at() {
        static std::chrono::steady_clock::time_point deadline;
        return deadline;
    }
    static bool reached() { return std::chrono::steady_clock::now() >= at(); }
};
