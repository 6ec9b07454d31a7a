// A minimal HTTP CONNECT proxy on 127.0.0.1 for the transport tests: it takes one tunnel at a time, notes the
// host and port that the client asked for, and relays bytes between the client and 127.0.0.1 at that port
// (whatever the name), as a proxy that resolves the name itself would. Header-only.
#pragma once

#include "tests/certservice/transferPhases.h"

#include <mutex>
#include <string>
#include <vector>

class cConnectProxy {
public:
    int port = 0;

    cConnectProxy() : loop_([this](int client) { serve(client); }) { port = loop_.port; }

    // The targets of the tunnels asked for so far ("host:port").
    std::vector<std::string> targets() const {
        std::lock_guard<std::mutex> hold(lock_);
        return targets_;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> targets_;
    transferPhases::cAcceptLoop loop_;  // last: its thread ends before the rest goes

    // Reads the request head up to its blank line; false when the client ends first.
    bool readHead(int client, std::string* head) {
        char c;
        while (head->size() < 8192 && head->find("\r\n\r\n") == std::string::npos) {
            pollfd waiting = {client, POLLIN, 0};
            if (poll(&waiting, 1, 5000) <= 0 || read(client, &c, 1) != 1) return false;
            head->push_back(c);
        }
        return head->compare(0, 8, "CONNECT ") == 0;
    }

    void serve(int client) {
        tunnel(client);
        close(client);
    }

    void tunnel(int client) {
        std::string head;
        if (!readHead(client, &head)) return;
        std::string target = head.substr(8, head.find(' ', 8) - 8);
        {
            std::lock_guard<std::mutex> hold(lock_);
            targets_.push_back(target);
        }
        int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = transferPhases::loopback(std::atoi(target.substr(target.rfind(':') + 1).c_str()));
        if (server < 0 || connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            if (server >= 0) close(server);
            return;
        }
        const char established[] = "HTTP/1.1 200 Connection established\r\n\r\n";
        if (write(client, established, sizeof established - 1) == static_cast<ssize_t>(sizeof established - 1))
            relay(client, server);
        close(server);
    }

    void relay(int client, int server) {
        char buffer[16384];
        while (!loop_.stopping()) {
            pollfd ends[] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (poll(ends, 2, 50) < 0) return;
            for (int i = 0; i < 2; i++) {
                if (!(ends[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                ssize_t got = read(ends[i].fd, buffer, sizeof buffer);
                if (got <= 0 || write(ends[1 - i].fd, buffer, got) != got) return;
            }
        }
    }
};
