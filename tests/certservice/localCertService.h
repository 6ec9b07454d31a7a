// Test helpers around the local certificate query service of the test kit (testkit/certservice/certservice.py):
// start it on a free 127.0.0.1 port, wait until it is ready, point the client at it through
// KIVO_CERT_SERVICE_URL and KIVO_CA_BUNDLE, read its request log, and stop it. Also a per-test certificate
// cache (XDG_CACHE_HOME). Header-only, so any test program can include it:
//
//     cTempFolder temp;
//     cLocalCertService service;
//     ASSERT_TRUE(service.start(certsFolder));    // folder of PEM or DER certificates, any names
//     service.setEnvironment();                   // the client now asks this service
//     ... queryCertificate(...) ...
//     service.requests();                         // one line per request: METHOD \t PATH \t VERDICT \t BODY
//     service.answersSent();                      // answers written so far (the stall mode's first part counts)
//     (the destructor stops the service and restores the environment)
//
// Misbehaviour is chosen per request by the URL: service.queryUrl("bad-hmac") and service.fileUrl("x",
// "http404"); the modes are listed in the service's docstring. The hold mode keeps every answer back until
// releaseHeldAnswers(). The service also stops by itself when this process ends.
#pragma once

#include "tests/testSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef KIVO_TESTKIT_DIR
#error "KIVO_TESTKIT_DIR must name the test kit folder"
#endif
#ifndef KIVO_PYTHON
#define KIVO_PYTHON "/usr/bin/python3"
#endif

// A private, initially missing certificate cache for one test: XDG_CACHE_HOME points into a new temporary
// folder; the cache folder itself is dir() = <that folder>/kivo/cert/.
class cTestCertCache {
public:
    cTempFolder home;
    cScopedEnv env{"XDG_CACHE_HOME", home.path.c_str()};

    std::string dir() const { return home.path + "/kivo/cert/"; }
    std::string file(const std::string& hexSerial) const { return dir() + hexSerial + ".cer"; }
};

class cLocalCertService {
public:
    int port = 0;
    std::string caFile;   // the service's test CA certificate (PEM), for KIVO_CA_BUNDLE
    std::string url;      // https://127.0.0.1:<port>/KIVOService/QueryCertificate.service
    std::string baseUrl;  // https://127.0.0.1:<port>
    std::string logFile;  // the request log

    cLocalCertService() = default;
    cLocalCertService(const cLocalCertService&) = delete;
    cLocalCertService& operator=(const cLocalCertService&) = delete;
    ~cLocalCertService() { stop(); }

    // Starts the service over certsFolder (and filesFolder for GET /files/<name>), with extraArgs passed on
    // (e.g. {"--mode", "chunks"} or {"--ignore-issuer"}). Waits up to 30 s for it to be ready.
    bool start(const std::string& certsFolder, const std::string& filesFolder = "",
               const std::vector<std::string>& extraArgs = {}) {
        stop();
        if (work_.path.empty()) return false;
        std::string readyFile = work_.file("ready");
        logFile = work_.file("requests.log");
        sentFile_ = work_.file("sent.log");
        releaseFile_ = work_.file("release");
        for (const std::string& old : {readyFile, logFile, sentFile_, releaseFile_}) remove(old.c_str());
        std::vector<std::string> args = {KIVO_PYTHON, std::string(KIVO_TESTKIT_DIR) + "/certservice/certservice.py",
                                         "--certs", certsFolder, "--ready-file", readyFile, "--log", logFile,
                                         "--workdir", work_.path, "--parent-pid", std::to_string(getpid()),
                                         "--sent-log", sentFile_, "--release-file", releaseFile_};
        if (!filesFolder.empty()) args.insert(args.end(), {"--files", filesFolder});
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());

        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(&a[0]);
            argv.push_back(nullptr);
            if (!freopen("/dev/null", "w", stdout)) _exit(127);
            execv(argv[0], argv.data());
            _exit(127);
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            if (readReadyFile(readyFile)) return true;
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        stop();
        return false;
    }

    // Points the client at this service (the query URL of the given mode, and the test CA).
    // Calling it again replaces the earlier setting; the values from before the first call come back on
    // restoreEnvironment() or stop().
    void setEnvironment(const std::string& mode = "") {
        restoreEnvironment();  // the old guards restore first, so they cannot undo the new values
        urlEnv_.reset(new cScopedEnv("KIVO_CERT_SERVICE_URL", queryUrl(mode).c_str()));
        caEnv_.reset(new cScopedEnv("KIVO_CA_BUNDLE", caFile.c_str()));
    }
    void restoreEnvironment() {
        urlEnv_.reset();
        caEnv_.reset();
    }

    std::string queryUrl(const std::string& mode = "") const {
        return baseUrl + (mode.empty() ? "" : "/" + mode) + "/KIVOService/QueryCertificate.service";
    }
    std::string fileUrl(const std::string& name, const std::string& mode = "") const {
        return baseUrl + (mode.empty() ? "" : "/" + mode) + "/files/" + name;
    }

    // The request log, one line per request received so far.
    std::vector<std::string> requests() const {
        std::vector<std::string> lines;
        std::ifstream in(logFile);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Answers written to their client so far.
    size_t answersSent() const {
        std::ifstream in(sentFile_);
        size_t count = 0;
        for (std::string line; std::getline(in, line);) count++;
        return count;
    }

    // Lets the hold mode's answers go, those waiting now and every later one, until holdAnswers().
    void releaseHeldAnswers() { std::ofstream(releaseFile_) << "release\n"; }
    void holdAnswers() { remove(releaseFile_.c_str()); }

    void stop() {
        restoreEnvironment();
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        for (int i = 0; i < 200; i++) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    cTempFolder work_;
    std::string sentFile_, releaseFile_;
    pid_t pid_ = -1;
    std::unique_ptr<cScopedEnv> urlEnv_, caEnv_;

    bool readReadyFile(const std::string& path) {
        std::ifstream in(path);
        if (!in) return false;
        std::map<std::string, std::string> values;
        for (std::string line; std::getline(in, line);) {
            size_t eq = line.find('=');
            if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
        }
        if (values["port"].empty() || values["ca"].empty()) return false;
        port = std::stoi(values["port"]);
        caFile = values["ca"];
        url = values["url"];
        baseUrl = values["base"];
        return true;
    }
};
