// The person's wish to stop, as the shell hands it to the transport: a check that answers true from the
// first time a condition of the test holds (a transfer phase has begun, say), in force while the object
// lives. It remembers when it first answered true.
#pragma once

#include <chrono>
#include <functional>
#include <utility>

#include "certservice/certTransport.h"

// Seconds from start until now.
inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class cTransferStop {
public:
    // Answers true once begun() has answered true, and from then on.
    explicit cTransferStop(std::function<bool()> begun) {
        state() = cState();
        state().begun = std::move(begun);
        setTransferCancelCheck(check);
    }
    ~cTransferStop() {
        setTransferCancelCheck(nullptr);
        state() = cState();
    }
    cTransferStop(const cTransferStop&) = delete;
    cTransferStop& operator=(const cTransferStop&) = delete;

    // Whether the check has answered true, and when it first did.
    bool asked() const { return state().asked; }
    std::chrono::steady_clock::time_point askedAt() const { return state().askedAt; }
    // How often the transport asked.
    int checks() const { return state().checks; }

private:
    struct cState {
        std::function<bool()> begun;
        bool asked = false;
        std::chrono::steady_clock::time_point askedAt;
        int checks = 0;
    };
    static cState& state() {
        static cState current;
        return current;
    }
    static bool check() {
        cState& s = state();
        s.checks++;
        if (!s.asked && s.begun && s.begun()) {
            s.asked = true;
            s.askedAt = std::chrono::steady_clock::now();
        }
        return s.asked;
    }
};
