// The person's wish to stop, as the shell hands it to the transport, in force while the object lives.
//
// cTransferStop answers from a cPhaseWatch: the close turns true the moment a phase of the test begins (or a
// hold time later), seen by the watcher's own thread, so a test times the transport's reaction from the phase
// itself. cCheckedStop answers whatever its function answers when the transport asks, for steps that have to
// happen within the check itself (releasing a held answer or a stalled lookup at the moment of the close).
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <utility>

#include "certservice/certTransport.h"
#include "tests/certservice/phaseWatch.h"

// Seconds from start until now.
inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class cTransferStop {
public:
    // The close turns true hold after begun() first holds, as seen by the watcher.
    explicit cTransferStop(std::function<bool()> begun, std::chrono::milliseconds hold = std::chrono::milliseconds(0))
        : watch(std::move(begun), hold) {
        current().store(&watch);
        setTransferCancelCheck(check);
    }
    ~cTransferStop() {
        setTransferCancelCheck(nullptr);
        current().store(nullptr);
    }
    cTransferStop(const cTransferStop&) = delete;
    cTransferStop& operator=(const cTransferStop&) = delete;

    cPhaseWatch watch;

private:
    static std::atomic<cPhaseWatch*>& current() {
        static std::atomic<cPhaseWatch*> watch{nullptr};
        return watch;
    }
    static bool check() {
        cPhaseWatch* watch = current().load();
        return watch && watch->closeAsked();
    }
};

class cCheckedStop {
public:
    // The transport's check answers answer(); once it has answered true it keeps answering true.
    explicit cCheckedStop(std::function<bool()> answer) {
        state() = cState();
        state().answer = std::move(answer);
        setTransferCancelCheck(check);
    }
    ~cCheckedStop() {
        setTransferCancelCheck(nullptr);
        state() = cState();
    }
    cCheckedStop(const cCheckedStop&) = delete;
    cCheckedStop& operator=(const cCheckedStop&) = delete;

    bool asked() const { return state().asked; }
    int checks() const { return state().checks; }

private:
    struct cState {
        std::function<bool()> answer;
        bool asked = false;
        int checks = 0;
    };
    static cState& state() {
        static cState current;
        return current;
    }
    static bool check() {
        cState& s = state();
        s.checks++;
        if (!s.asked && s.answer && s.answer()) s.asked = true;
        return s.asked;
    }
};
