// Shared set-up of the fuzz targets: an isolated environment for the engine (an empty private certificate
// cache, a certificate service address that refuses every connection, the decoded QR texts silenced) and
// the reset of the engine's per-process document state between two inputs, and the open sequence that the
// whole-file targets drive. Header-only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "util/cBytes.h"
#include "verify/documentState.h"
#include "verify/encryptionStep.h"
#include "verify/verifyDocument.h"

namespace fuzzSupport {

// The folder of makeTempFolder, removed with all it holds when the process exits normally.
inline std::string& tempFolder() {
    static std::string path;
    return path;
}

inline void removeTempFolder() {
    std::error_code ignored;
    if (!tempFolder().empty()) std::filesystem::remove_all(tempFolder(), ignored);
}

// A fresh private folder under the temporary directory for this process.
inline std::string makeTempFolder() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kivo-fuzz-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) return std::string();
    tempFolder() = pattern;
    atexit(removeTempFolder);
    return pattern;
}

// A loopback port that refuses connections for the life of the process: a TCP socket bound to it but never
// listening answers every connection attempt with a reset, and no other process can take the port.
inline int reserveClosedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 9;  // the discard port; nothing listens there on a test machine
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        close(fd);
        return 9;
    }
    return ntohs(address.sin_port);  // fd stays open on purpose
}

// Points the certificate cache at an empty folder and the certificate service at a refusing port, and sends
// standard output (where the engine writes every decoded QR text) to /dev/null. libFuzzer and the
// sanitizers report on standard error, which stays open.
inline void isolateEngine() {
    std::string cache = makeTempFolder();
    if (!cache.empty()) setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    std::string url = "https://127.0.0.1:" + std::to_string(reserveClosedPort()) +
                      "/KIVOService/QueryCertificate.service";
    setenv("KIVO_CERT_SERVICE_URL", url.c_str(), 1);
    unsetenv("KIVO_CA_BUNDLE");
    if (freopen("/dev/null", "w", stdout) == nullptr) perror("fuzz: cannot silence standard output");
}

// Everything the engine keeps from one document to the next, released, so that each input runs alone.
inline void resetDocumentState() {
    clearDocument();
    gAttachmentMap.clear();
    delete gPdfFileKey;
    gPdfFileKey = nullptr;
    gPdfAesV2 = false;
    gUpdateUrl.clear();
    gCurrentPage = 0;
}

// The steps the document window takes after the user picks a file: the PDF header test, the encryption test,
// the password step with the test kit's user password, the reader update check and the verification. The
// document state is released before and after.
inline void runOpenSequence(const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFFF) return;
    resetDocumentState();
    // The shell hands the engine the file's bytes in a cBytes, which keeps four zero bytes past the end.
    cBytes pdf(data, static_cast<int>(size));
    if (pdf.bytesLen >= 7 && memcmp(pdf.bytesBuf, "%PDF-1.", 7) == 0) {
        std::string message;
        bool encrypted = isPdfEncrypted(pdf.bytesBuf, pdf.bytesLen);
        if (!encrypted || openPdfSecurity(pdf.bytesBuf, pdf.bytesLen, "user", &message)) {
            checkUpdateOffer(pdf.bytesBuf, pdf.bytesLen, "1.0.0", encrypted);
            int qrCount = 0;
            int pageCount = 0;
            message.clear();
            verifyDocument(pdf.bytesBuf, pdf.bytesLen, &qrCount, &pageCount, encrypted, &message);
        }
    }
    resetDocumentState();
}

}  // namespace fuzzSupport
