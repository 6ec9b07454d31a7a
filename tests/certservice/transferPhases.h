// Peers on 127.0.0.1 that hold a transfer in one of its first phases, and tell when it has got there: a
// listener whose queue is full (the connection is never set up) and one that takes connections and never
// speaks (the TLS handshake never ends). The later phases are the local certificate service's hold and stall
// modes. Header-only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace transferPhases {

inline sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A listening socket on a free 127.0.0.1 port (-1 on failure); port gets the port.
inline int listenOnLoopback(int backlog, int* port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd, backlog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

// Waits up to limit for what() to hold.
template <typename Condition>
bool waitFor(Condition what, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!what()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A listener whose accept queue one connection of its own fills: the kernel drops every further
// connection request, so a client's connect stays under way (its SYN unanswered) until it gives up.
class cFullListener {
public:
    int port = 0;

    cFullListener() {
        fd_ = listenOnLoopback(0, &port);
        filler_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(port);
        if (fd_ < 0 || filler_ < 0 || connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            port = 0;
    }
    cFullListener(const cFullListener&) = delete;
    cFullListener& operator=(const cFullListener&) = delete;
    ~cFullListener() {
        if (filler_ >= 0) close(filler_);
        if (fd_ >= 0) close(fd_);
    }

    // Connections to this port that wait for the answer to their connection request (the kernel's TCP
    // table lists them in state SYN_SENT).
    int connecting() const {
        std::ifstream table("/proc/net/tcp");
        char wanted[16];
        snprintf(wanted, sizeof wanted, ":%04X", port);
        int count = 0;
        std::string line;
        std::getline(table, line);  // the heading
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            if (state == "02" && remote.size() > 5 && remote.compare(remote.size() - 5, 5, wanted) == 0) count++;
        }
        return count;
    }

private:
    int fd_ = -1;
    int filler_ = -1;
};

// A listener on a free 127.0.0.1 port whose own thread accepts connections and hands each to onClient, one
// at a time, until the object ends (the thread is joined first). onClient owns the client's socket.
class cAcceptLoop {
public:
    int port = 0;

    explicit cAcceptLoop(std::function<void(int client)> onClient) : onClient_(std::move(onClient)) {
        fd_ = listenOnLoopback(8, &port);
        if (fd_ >= 0) thread_ = std::thread([this] { run(); });
    }
    cAcceptLoop(const cAcceptLoop&) = delete;
    cAcceptLoop& operator=(const cAcceptLoop&) = delete;
    ~cAcceptLoop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) close(fd_);
    }

    bool stopping() const { return stop_; }

private:
    std::function<void(int client)> onClient_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;

    void run() {
        while (!stop_) {
            pollfd waiting = {fd_, POLLIN, 0};
            if (poll(&waiting, 1, 20) <= 0) continue;
            int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) onClient_(client);
        }
    }
};

// A listener that accepts every connection and never sends or reads a byte, keeping the connections open
// until it ends: a TLS client waits for the server's half of the handshake.
class cSilentListener {
public:
    int port = 0;

    cSilentListener() : loop_([this](int client) { keep(client); }) { port = loop_.port; }

    int accepted() const { return count_; }

private:
    // The connections taken, closed once the accepting thread has ended (members end in reverse order).
    struct cOpenSockets {
        std::vector<int> fds;
        ~cOpenSockets() {
            for (int fd : fds) close(fd);
        }
    };
    std::atomic<int> count_{0};
    cOpenSockets accepted_;
    cAcceptLoop loop_;

    void keep(int client) {
        accepted_.fds.push_back(client);
        count_++;
    }
};

}  // namespace transferPhases
