// Test support for the application shell: a MainDoc wired to the scripted backend, sample documents made by
// the test kit (tests/app/kivo_samples.py), the local certificate service of the test kit, a private
// certificate cache and a unique temporary folder per test.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/MainDoc.h"
#include "app/cTextField.h"
#include "app/cToolbarItem.h"
#include "app/cWebView.h"
#include "app/platform.h"
#include "app/scriptedPlatform.h"

namespace apptest {

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

// What a shell command writes on its standard output.
inline std::string commandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buf[4096];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, got);
    pclose(pipe);
    return out;
}

// The project version as the top-level CMakeLists.txt declares it.
inline std::string projectVersion() {
    std::string lists = readFile(std::string(KIVO_SOURCE_DIR) + "/CMakeLists.txt");
    std::string marker = "project(kivo VERSION ";
    size_t at = lists.find(marker);
    if (at == std::string::npos) return "";
    at += marker.size();
    return lists.substr(at, lists.find(' ', at) - at);
}

// A new folder of its own under the test temporary directory, removed at the end.
class cTempDir {
public:
    std::string path;

    cTempDir() {
        std::string pattern = std::string(::testing::TempDir()) + "kivo-app-XXXXXX";
        if (mkdtemp(&pattern[0])) path = pattern;
    }
    cTempDir(const cTempDir&) = delete;
    cTempDir& operator=(const cTempDir&) = delete;
    ~cTempDir() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
};

// Sets an environment variable for the object's lifetime.
class cEnvValue {
public:
    cEnvValue(const char* name, const std::string& value) : name_(name) {
        const char* old = getenv(name);
        had_ = old != nullptr;
        if (old) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    cEnvValue(const cEnvValue&) = delete;
    cEnvValue& operator=(const cEnvValue&) = delete;
    ~cEnvValue() {
        if (had_) setenv(name_.c_str(), old_.c_str(), 1);
        else unsetenv(name_.c_str());
    }

private:
    std::string name_, old_;
    bool had_ = false;
};

// The test kit's local certificate service over a folder of certificates (and of files for downloads),
// on a free 127.0.0.1 port; the engine is pointed at it while the object lives.
class cCertService {
public:
    std::string baseUrl;
    std::string caFile;

    cCertService() = default;
    cCertService(const cCertService&) = delete;
    cCertService& operator=(const cCertService&) = delete;
    ~cCertService() { stop(); }

    bool start(const std::string& certs, const std::string& files) {
        std::string ready = work_.file("ready");
        std::vector<std::string> args = {KIVO_PYTHON, std::string(KIVO_TESTKIT_DIR) + "/certservice/certservice.py",
                                         "--certs", certs, "--files", files, "--ready-file", ready,
                                         "--workdir", work_.path, "--parent-pid", std::to_string(getpid()),
                                         "--idle-timeout", "60"};
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            std::vector<char*> argv;
            for (std::string& arg : args) argv.push_back(&arg[0]);
            argv.push_back(nullptr);
            if (!freopen("/dev/null", "w", stdout)) _exit(127);
            execv(argv[0], argv.data());
            _exit(127);
        }
        for (int i = 0; i < 1500; i++) {
            if (readReady(ready)) {
                url_.reset(new cEnvValue("KIVO_CERT_SERVICE_URL", baseUrl + "/KIVOService/QueryCertificate.service"));
                bundle_.reset(new cEnvValue("KIVO_CA_BUNDLE", caFile));
                return true;
            }
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    void stop() {
        url_.reset();
        bundle_.reset();
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    cTempDir work_;
    pid_t pid_ = -1;
    std::unique_ptr<cEnvValue> url_, bundle_;

    bool readReady(const std::string& path) {
        std::ifstream in(path);
        std::map<std::string, std::string> values;
        for (std::string line; std::getline(in, line);) {
            size_t eq = line.find('=');
            if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
        }
        if (values["base"].empty() || values["ca"].empty()) return false;
        baseUrl = values["base"];
        caFile = values["ca"];
        return true;
    }
};

// Sample documents signed by a new test authority, with the certificate service that hands out its signer
// certificate and a private certificate cache.
class cSamples {
public:
    cTempDir dir;
    cCertService service;
    std::unique_ptr<cEnvValue> cache;

    // Starts the service, then writes the named documents (see kivo_samples.py).
    bool make(const std::string& names, const std::string& extra = "") {
        std::filesystem::create_directories(dir.file("certs"));
        std::filesystem::create_directories(dir.file("files"));
        std::filesystem::create_directories(dir.file("cache"));
        cache.reset(new cEnvValue("XDG_CACHE_HOME", dir.file("cache")));
        if (!service.start(dir.file("certs"), dir.file("files"))) return false;
        std::string command = std::string(KIVO_PYTHON) + " '" + KIVO_SOURCE_DIR + "/tests/app/kivo_samples.py' '" +
                              dir.path + "' --only " + names + " --update-url '" + service.baseUrl +
                              "/files/KIVO.pkg' " + extra;
        return std::system(command.c_str()) == 0;
    }
    std::string pdf(const std::string& name) const { return dir.file(name + ".pdf"); }
};

// A MainDoc with its outlets, driven by the scripted backend.
class cAppHarness {
public:
    cScriptedPlatform script;
    cWindow window;
    cTextField resultBox;
    cWebView htmlView;
    cWebView htmlPrint;
    cToolbarItem btnViewCert{"viewCert", "view"};
    cToolbarItem btnOpenKivo{"openKivo", "open"};
    cToolbarItem btnBack{"back", "back"};
    cToolbarItem btnForward{"forward", "forward"};
    cToolbarItem btnPrintPage{"printPage", "print"};
    MainDoc doc;
    cTempDir temp;

    cAppHarness() {
        htmlView.name = "htmlView";
        htmlPrint.name = "htmlPrint";
        doc.resultBox = &resultBox;
        doc.htmlView = &htmlView;
        doc.htmlPrint = &htmlPrint;
        doc.btnViewCert = &btnViewCert;
        doc.btnOpenKivo = &btnOpenKivo;
        doc.btnBack = &btnBack;
        doc.btnForward = &btnForward;
        doc.btnPrintPage = &btnPrintPage;
        doc.windowForSheet = &window;
        script.statusField = &resultBox;
        script.tempDirectory = temp.path;
        script.install();
    }
    cAppHarness(const cAppHarness&) = delete;
    cAppHarness& operator=(const cAppHarness&) = delete;
    ~cAppHarness() { script.uninstall(); }

    // The open action with the panel answered by path (or cScriptedPlatform::kCancel).
    void open(const std::string& path) {
        script.panelAnswers.push_back(path);
        doc.onOpenKivo(nullptr);
        script.runEventLoop();
    }
    void answerAlert(int button, const std::string& typed = "") { script.alertAnswers.push_back({button, typed}); }
    std::string status() const { return resultBox.text; }
    // The kinds of the recorded events from index from on, joined ("alert,load,status"); text set into
    // other fields than the status line is left out.
    std::string eventKinds(size_t from = 0) const {
        std::string kinds;
        for (size_t i = from; i < script.events.size(); i++) {
            if (script.events[i].kind == "field") continue;
            kinds += (kinds.empty() ? "" : ",") + script.events[i].kind;
        }
        return kinds;
    }
};

}  // namespace apptest
