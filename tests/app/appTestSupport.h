// Test support for the application shell: the document window on the scripted backend, and sample
// documents made by the test kit (tests/app/kivo_samples.py), served by the test kit's local certificate
// service with a private certificate cache. The temporary folder, environment and service helpers are the certificate
// service tests' own (tests/certservice/).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/cDocumentWindow.h"
#include "app/scriptedPlatform.h"
#include "tests/certservice/localCertService.h"
#include "tests/certservice/testCertificates.h"

namespace apptest {

inline void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

// The project version as the top-level CMakeLists.txt declares it.
inline std::string projectVersion() {
    std::string lists = readWholeFile(std::string(KIVO_SOURCE_DIR) + "/CMakeLists.txt");
    std::string marker = "project(kivo VERSION ";
    size_t at = lists.find(marker);
    if (at == std::string::npos) return "";
    at += marker.size();
    return lists.substr(at, lists.find(' ', at) - at);
}

// Starts the test kit's local certificate service over a folder of certificates (and of files for
// downloads) and points the engine at it while the service object lives; the service ends by itself after
// a minute without requests.
inline bool startCertService(cLocalCertService& service, const std::string& certs, const std::string& files) {
    if (!service.start(certs, files, {"--idle-timeout", "60"})) return false;
    service.setEnvironment();
    return true;
}

// Sample documents signed by a new test authority, with the certificate service that hands out its signer
// certificate and a private certificate cache.
class cSamples {
public:
    cTempFolder dir;
    cLocalCertService service;
    std::unique_ptr<cScopedEnv> cache;

    // Points the certificate cache at the folder's own and starts the service over its certs/ and files/.
    bool serve() {
        std::filesystem::create_directories(dir.file("certs"));
        std::filesystem::create_directories(dir.file("files"));
        std::filesystem::create_directories(dir.file("cache"));
        cache.reset(new cScopedEnv("XDG_CACHE_HOME", dir.file("cache").c_str()));
        return startCertService(service, dir.file("certs"), dir.file("files"));
    }
    // Starts the service, then writes the named documents (see kivo_samples.py).
    bool make(const std::string& names, const std::string& extra = "") { return serve() && write(names, extra); }
    // Writes the named documents for the running service; extra options given later override the earlier
    // ones (a different --update-url, say).
    bool write(const std::string& names, const std::string& extra = "") {
        std::string command = std::string(KIVO_PYTHON) + " '" + KIVO_SOURCE_DIR + "/tests/app/kivo_samples.py' '" +
                              dir.path + "' --only " + names + " --update-url '" + service.baseUrl +
                              "/files/KIVO.pkg' " + extra;
        return std::system(command.c_str()) == 0;
    }
    std::string pdf(const std::string& name) const { return dir.file(name + ".pdf"); }
};

// The document window's objects, as the application connects them, driven by the scripted backend.
class cAppHarness : public cDocumentWindow {
public:
    cScriptedPlatform script;
    cTempFolder temp;

    cAppHarness() {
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
