// A close that comes the moment a phase of a transfer begins, as a person's close would: a watcher thread
// of its own polls a condition of the test (a lookup counted, a connection accepted, a request logged) every
// millisecond and turns the close true once it holds, optionally after holding the phase a while first. What
// asks for the close (the transport's cancel check, the shell's close check) only reads the flag, so the time
// from the close to the transfer's end is measured from the phase, never from the transport's own checks.
// The condition runs on the watcher's thread and must be safe to call from there. Header-only.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

class cPhaseWatch {
public:
    using cClock = std::chrono::steady_clock;

    // Watches begun() from now on; the close turns true hold after it first answers true.
    explicit cPhaseWatch(std::function<bool()> begun, std::chrono::milliseconds hold = std::chrono::milliseconds(0))
        : begun_(std::move(begun)), hold_(hold) {
        thread_ = std::thread([this] { watch(); });
    }
    ~cPhaseWatch() {
        stop_ = true;
        thread_.join();
    }
    cPhaseWatch(const cPhaseWatch&) = delete;
    cPhaseWatch& operator=(const cPhaseWatch&) = delete;

    // Whether the close has turned true; the asking side calls it. Every call counts as one check.
    bool closeAsked() {
        std::lock_guard<std::mutex> hold(lock_);
        checks_++;
        if (phaseBegun_ && !closed_) checksWhileHeld_++;
        return closed_;
    }

    bool phaseBegun() const { return read([this] { return phaseBegun_; }); }
    bool closed() const { return read([this] { return closed_; }); }
    // When the watcher saw the phase begin, and when the close turned true.
    cClock::time_point phaseBegunAt() const { return read([this] { return phaseBegunAt_; }); }
    cClock::time_point closedAt() const { return read([this] { return closedAt_; }); }
    // Checks in all, and those that came while the phase was held (after it began, before the close).
    int checks() const { return read([this] { return checks_; }); }
    int checksWhileHeld() const { return read([this] { return checksWhileHeld_; }); }
    // Seconds from the close to now (negative when no close came).
    double secondsSinceClose() const {
        if (!closed()) return -1;
        return std::chrono::duration<double>(cClock::now() - closedAt()).count();
    }

private:
    std::function<bool()> begun_;
    std::chrono::milliseconds hold_;
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    bool phaseBegun_ = false;
    bool closed_ = false;
    cClock::time_point phaseBegunAt_{}, closedAt_{};
    int checks_ = 0;
    int checksWhileHeld_ = 0;
    std::thread thread_;

    template <typename Read>
    auto read(Read what) const -> decltype(what()) {
        std::lock_guard<std::mutex> hold(lock_);
        return what();
    }

    void watch() {
        while (!stop_ && !begun_()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (stop_) return;
        cClock::time_point began = cClock::now();
        {
            std::lock_guard<std::mutex> hold(lock_);
            phaseBegun_ = true;
            phaseBegunAt_ = began;
        }
        while (!stop_ && cClock::now() - began < hold_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (stop_) return;
        std::lock_guard<std::mutex> hold(lock_);
        closed_ = true;
        closedAt_ = cClock::now();
    }
};
