/*
 * Tests the certificate transport against a local HTTPS test service: certificate queries, package
 * downloads and the service URL, and how bad input, unauthenticated answers, unreachable hosts,
 * TLS failures and time limits map to result codes. Most tests use the certTransport fixture,
 * which points the transport at the service through KIVO_CERT_SERVICE_URL and KIVO_CA_BUNDLE,
 * switches its answer mode per URL and records every request it receives. Each failure case also
 * checks for side effects: the output buffer keeps its '#' fill, no cache folder appears, and
 * target files are neither created nor changed.
 */
#include "certservice/certTransport.h"

#include "certservice/certCache.h"
#include "certservice/certQuery.h"
#include "certservice/certServiceResult.h"
#include "tests/certservice/localCertService.h"
#include "tests/certservice/serviceFixture.h"
#include "tests/certservice/testCertificates.h"
#include "tests/certservice/transferStop.h"
#include "util/cBytes.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <string>
#include <iostream>
#include <vector>

namespace {

// A TCP socket on a free 127.0.0.1 port. A listening one lets the kernel take connections that nobody ever
// answers; a closed one leaves a port that nothing listens on.
class cLoopbackSocket {
public:
    int port = 0;

    // The address is zero-filled, so sin_port is 0 and bind lets the kernel pick a free port;
    // getsockname then reads back which one it chose.
    explicit cLoopbackSocket(bool listening) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // On any failure the constructor returns early and port stays 0, which callers treat as
        // "no socket".
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0 || (listening && listen(fd_, 8) != 0))
            return;
        port = ntohs(address.sin_port);
    }
    // Copying is deleted because two copies would both close the same descriptor in their
    // destructors.
    cLoopbackSocket(const cLoopbackSocket&) = delete;
    cLoopbackSocket& operator=(const cLoopbackSocket&) = delete;
    ~cLoopbackSocket() {
        if (fd_ >= 0) close(fd_);
    }

private:
    int fd_ = -1;
};

// A 127.0.0.1 port that nothing listens on (bound for a moment, then released).
int closedPort() { return cLoopbackSocket(false).port; }

// Holds the fixture's issuer, serial, out buffer, certs, files, cache and service, and adds the
// file setup and checks shared by these tests.
class certTransport : public cServiceFixture {
protected:
    std::string body;  // the PEM body of the certificate with serial 01A2

    // Fills out with '#' before every test so that outUntouched can later prove a refused query
    // wrote nothing at all.
    void prepareFolders() override {
        memset(out, '#', sizeof out);
        body = pemBody(certs.file("signer.pem"));
        // A DER certificate with the largest positive 32-bit serial, under a name that says nothing of it.
        ASSERT_TRUE(makeTestCertificate(certs.file("max.pem"), "7FFFFFFF"));
        ASSERT_TRUE(convertToDer(certs.file("max.pem"), certs.file("max.der")));
        // Deletes the PEM and its key so that only max.der holds this certificate, and the
        // 7FFFFFFF query can succeed only by reading DER.
        remove(certs.file("max.pem").c_str());
        remove(certs.file("max.pem.key").c_str());
        // The explicit length of 14 keeps the embedded NUL byte (7 + 1 + 5 + 1), so the
        // byte-for-byte download comparisons also check that binary content survives.
        std::ofstream(files.file("KIVO.pkg"), std::ios::binary) << std::string("package\0bytes\n", 14);
    }

    // True only when every byte of out still holds the '#' fill from prepareFolders.
    bool outUntouched() const {
        for (char c : out)
            if (c != '#') return false;
        return true;
    }
    size_t requestCount() const { return service.requests().size(); }
};

TEST_F(certTransport, QueryReturnsTheCertificateAndCachesIt) {
    ASSERT_EQ(queryCertificate(&issuer, &serial, out), CERTSVC_OK);
    EXPECT_EQ(std::string(out), body);
    std::vector<std::string> requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].find("\thmac-ok\t"), std::string::npos) << requests[0];  // the service checked our HMAC
    // The request carries the serial as a decimal number, here 418, inside an XML CertificateKey
    // element.
    EXPECT_NE(requests[0].find("<CertificateKey issuer='CN=Example CA' serial='418'/>"), std::string::npos);

    char cached[CERT_TEXT_SIZE];
    // A successful query also writes the certificate to the cache, where loadCachedCert finds the
    // same PEM text.
    ASSERT_TRUE(loadCachedCert(&issuer, &serial, cached));
    EXPECT_EQ(std::string(cached), body);
}

TEST_F(certTransport, SerialNumbersAreCutToSigned32Bits) {
    // Serial bytes are big-endian: max is 0x7FFFFFFF, and wide is five bytes of which only the low
    // four (00 00 00 01) are kept.
    cBytes max("\x7F\xFF\xFF\xFF", 4), wide("\x01\x00\x00\x00\x01", 5);
    EXPECT_EQ(queryCertificate(&issuer, &max, out), CERTSVC_OK);
    EXPECT_EQ(queryCertificate(&issuer, &wide, out), CERTSVC_ERR_UNVERIFIED);  // serial 1 is not in the folder
    std::vector<std::string> requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    // 0x7FFFFFFF is sent as 2147483647, and the matching DER certificate from prepareFolders is
    // found.
    EXPECT_NE(requests[0].find("serial='2147483647'"), std::string::npos) << requests[0];
    EXPECT_NE(requests[1].find("serial='1'/>"), std::string::npos) << requests[1];
}

TEST_F(certTransport, BadInputIsRefusedWithoutTraffic) {
    // negative has its top bit set (0x80000000 as a signed 32-bit value), zeroLow cuts to 0 in its
    // low four bytes, zeros is 0 and none is empty, so each is refused as a serial.
    cBytes negative("\x80\x00\x00\x00", 4), zeroLow("\x01\x00\x00\x00\x00", 5), zeros("\x00\x00", 2), none;
    // noCn spells its attribute "Cn" rather than "CN", and the test expects that issuer to count
    // as having no common name.
    cBytes noCn("C=TW,O=Example,Cn=Example CA", 28), emptyIssuer;
    struct Case { cBytes* issuer; cBytes* serial; char* out; } cases[] = {
        {&issuer, &negative, out}, {&issuer, &zeroLow, out}, {&issuer, &zeros, out}, {&issuer, &none, out},
        {&noCn, &serial, out}, {&emptyIssuer, &serial, out},
        {nullptr, &serial, out}, {&issuer, nullptr, out}, {&issuer, &serial, nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(queryCertificate(c.issuer, c.serial, c.out), CERTSVC_ERR_INPUT);
    // Input checks come before any network work: none of the nine cases sends a request or writes
    // to out.
    EXPECT_EQ(requestCount(), 0u);
    EXPECT_TRUE(outUntouched());
}

TEST_F(certTransport, AuthenticatedAnswersInEveryShapeAreAccepted) {
    // Each mode makes the service answer in a different shape (an error status, trailing data,
    // text left open, a body sent in chunks), and each must still give the certificate.
    for (const char* mode : {"status-error", "trailing", "open-cert", "chunks"}) {
        // out is refilled in every round so that each mode's result is checked on its own.
        memset(out, '#', sizeof out);
        cScopedEnv url("KIVO_CERT_SERVICE_URL", service.queryUrl(mode).c_str());
        EXPECT_EQ(queryCertificate(&issuer, &serial, out), CERTSVC_OK) << mode;
        EXPECT_EQ(std::string(out), body) << mode;  // open-cert: the answer ends with the certificate text
    }
}

TEST_F(certTransport, UnauthenticatedOrEmptyAnswersAreRefused) {
    // 0x01A3 is a serial with no certificate in the service's folder, and otherIssuer is an issuer
    // the service does not know.
    cBytes unknown("\x01\xA3", 2);
    cBytes otherIssuer("C=TW,CN=Other CA", 16);
    struct Case { const char* mode; cBytes* issuer; cBytes* serial; } cases[] = {
        {"bad-hmac", &issuer, &serial}, {"lower-hmac", &issuer, &serial}, {"no-cert", &issuer, &serial},
        {"http404", &issuer, &serial}, {"empty", &issuer, &serial},
        {"", &issuer, &unknown}, {"", &otherIssuer, &serial},
    };
    for (const Case& c : cases) {
        cScopedEnv url("KIVO_CERT_SERVICE_URL", service.queryUrl(c.mode).c_str());
        EXPECT_EQ(queryCertificate(c.issuer, c.serial, out), CERTSVC_ERR_UNVERIFIED) << c.mode;
    }
    EXPECT_TRUE(outUntouched());
    EXPECT_FALSE(std::filesystem::exists(cache.dir()));
    // Every case reached the service once, so these refusals are decided on the answer and not
    // before sending.
    EXPECT_EQ(requestCount(), std::size(cases));
}

// True when the machine's resolver says at once that the host does not exist. Where name lookups cannot
// reach a resolver they end in a time-out instead, which libcurl reports as a transfer failure.
bool resolverDeniesQuickly(const char* host) {
    // The clock starts before the lookup, so a denial that only comes after a long wait still
    // counts as slow.
    auto start = std::chrono::steady_clock::now();
    addrinfo* found = nullptr;
    int result = getaddrinfo(host, "443", nullptr, &found);
    if (found) freeaddrinfo(found);
    // Both a quick answer and a clear "no such name" are needed; a lookup that fails slowly would
    // make the test time out instead of reporting an unreachable host.
    return (result == EAI_NONAME || result == EAI_FAIL) &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(2);
}

TEST_F(certTransport, UnreachableHostsAndPorts) {
    // closedPort released its socket, so connecting to this port is refused at once.
    std::vector<std::string> urls = {"https://127.0.0.1:" + std::to_string(closedPort()) +
                                     "/KIVOService/QueryCertificate.service"};
    // The .invalid top-level domain is reserved and never resolves, so this host is tried only
    // where the resolver says so quickly.
    if (resolverDeniesQuickly("kivo-test.invalid")) {
        urls.push_back("https://kivo-test.invalid/KIVOService/QueryCertificate.service");
    } else {
        std::cout << "the resolver does not answer for kivo-test.invalid; only the closed port is tried\n";
    }
    for (const std::string& url : urls) {
        cScopedEnv env("KIVO_CERT_SERVICE_URL", url.c_str());
        EXPECT_EQ(queryCertificate(&issuer, &serial, out), CERTSVC_ERR_UNREACHABLE) << url;
        // downloadToFile maps unreachable hosts to the same result code as queryCertificate.
        EXPECT_EQ(downloadToFile(url.c_str(), files.file("never").c_str()), CERTSVC_ERR_UNREACHABLE) << url;
    }
    // An unreachable host must not leave even an empty target file behind.
    EXPECT_FALSE(std::filesystem::exists(files.file("never")));
    EXPECT_TRUE(outUntouched());
}

TEST_F(certTransport, TlsFailuresAreTransferFailures) {
    ASSERT_TRUE(makeTestCertificate(certs.file("stranger.pem"), "05", "/CN=Stranger CA"));
    std::string byName = "https://localhost:" + std::to_string(service.port);  // the certificate names 127.0.0.1
    struct Case { const char* caBundle; std::string base; } cases[] = {
        {nullptr, service.baseUrl},                                  // the system's store lacks the test CA
        {certs.file("stranger.pem").c_str(), service.baseUrl},       // another CA
        {service.caFile.c_str(), byName},                            // right CA, wrong host name
    };
    for (const Case& c : cases) {
        // A null value is passed for KIVO_CA_BUNDLE in the first case, so the transport falls back
        // to the system's store, which cannot verify the test service.
        cScopedEnv ca("KIVO_CA_BUNDLE", c.caBundle);
        cScopedEnv url("KIVO_CERT_SERVICE_URL", (c.base + "/KIVOService/QueryCertificate.service").c_str());
        EXPECT_EQ(queryCertificate(&issuer, &serial, out), CERTSVC_ERR_TRANSFER) << c.base;
        EXPECT_EQ(downloadToFile((c.base + "/files/KIVO.pkg").c_str(), files.file("got").c_str()),
                  CERTSVC_ERR_TRANSFER) << c.base;
    }
    EXPECT_FALSE(std::filesystem::exists(files.file("got")));
    // In all three cases the TLS handshake fails before any HTTP request reaches the service, so
    // it records none.
    EXPECT_EQ(requestCount(), 0u);
}

TEST_F(certTransport, DownloadWritesTheWholeBody) {
    std::string expected = readWholeFile(files.file("KIVO.pkg"));
    // The "chunks" mode sends the body in chunked pieces; the whole file must arrive either way.
    for (const char* mode : {"", "chunks"}) {
        std::string target = files.file(std::string("got") + mode);
        EXPECT_EQ(downloadToFile(service.fileUrl("KIVO.pkg", mode).c_str(), target.c_str()), CERTSVC_OK) << mode;
        EXPECT_EQ(readWholeFile(target), expected) << mode;
    }
}

TEST_F(certTransport, FailedDownloadsLeaveTheFileAsItWas) {
    std::string target = files.file("old");
    std::ofstream(target) << "old content";
    // An HTTP 404 from the service and a file the service does not have both count as transfer
    // failures, and neither may replace the old content.
    EXPECT_EQ(downloadToFile(service.fileUrl("KIVO.pkg", "http404").c_str(), target.c_str()), CERTSVC_ERR_TRANSFER);
    EXPECT_EQ(downloadToFile(service.fileUrl("missing.pkg").c_str(), target.c_str()), CERTSVC_ERR_TRANSFER);
    EXPECT_EQ(readWholeFile(target), "old content");

    // The folder no-such-folder is never created, so the target file cannot be opened for writing.
    std::string unwritable = files.file("no-such-folder/KIVO.pkg");
    EXPECT_EQ(downloadToFile(service.fileUrl("KIVO.pkg").c_str(), unwritable.c_str()), CERTSVC_ERR_TRANSFER);
    // A null URL or a null target path fails as a transfer failure, not as an input error.
    EXPECT_EQ(downloadToFile(nullptr, target.c_str()), CERTSVC_ERR_TRANSFER);
    EXPECT_EQ(downloadToFile(service.fileUrl("KIVO.pkg").c_str(), nullptr), CERTSVC_ERR_TRANSFER);

    // A link planted at the package path is replaced by the download, not followed: the file it points to
    // keeps its content.
    std::string planted = files.file("planted");
    // planted is a symbolic link to target, which still holds "old content".
    std::filesystem::create_symlink(target, planted);
    EXPECT_EQ(downloadToFile(service.fileUrl("KIVO.pkg").c_str(), planted.c_str()), CERTSVC_OK);
    EXPECT_FALSE(std::filesystem::is_symlink(planted));
    EXPECT_EQ(readWholeFile(planted), readWholeFile(files.file("KIVO.pkg")));

    // The URL comes from the document: only HTTPS is fetched, never a local file or another scheme.
    std::string local = "file://" + files.file("KIVO.pkg");
    std::string plain = service.fileUrl("KIVO.pkg");
    plain.replace(0, 5, "http");
    for (const std::string& url : {local, plain}) {
        EXPECT_EQ(downloadToFile(url.c_str(), target.c_str()), CERTSVC_ERR_TRANSFER) << url;
    }
    EXPECT_EQ(readWholeFile(target), "old content");
}

TEST_F(certTransport, FixtureSwitchesModesAndRestoresTheEnvironment) {
    // setEnvironment points KIVO_CERT_SERVICE_URL at the given mode, so "no-cert" answers without
    // a certificate and the query is refused as unverified.
    service.setEnvironment("no-cert");
    EXPECT_EQ(queryCertificate(&issuer, &serial, out), CERTSVC_ERR_UNVERIFIED);
    service.setEnvironment("chunks");
    EXPECT_STREQ(getenv("KIVO_CERT_SERVICE_URL"), service.queryUrl("chunks").c_str());
    EXPECT_EQ(queryCertificate(&issuer, &serial, out), CERTSVC_OK);
    // After stop, both environment variables that the fixture set are unset again.
    service.stop();
    EXPECT_EQ(getenv("KIVO_CERT_SERVICE_URL"), nullptr);
    EXPECT_EQ(getenv("KIVO_CA_BUNDLE"), nullptr);
}

TEST(certServiceUrl, BuiltInEndpointAndOverride) {
    {
        cScopedEnv unset("KIVO_CERT_SERVICE_URL", nullptr);
        std::string url = certServiceUrl();
        EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
        std::string tail = ":443/KIVOService/QueryCertificate.service";
        EXPECT_EQ(url.substr(url.size() - tail.size()), tail);
        // An empty value counts as unset: the built-in endpoint is still returned.
        cScopedEnv empty("KIVO_CERT_SERVICE_URL", "");
        EXPECT_EQ(certServiceUrl(), url);
    }
    cScopedEnv set("KIVO_CERT_SERVICE_URL", "https://127.0.0.1:9/x");
    EXPECT_EQ(certServiceUrl(), "https://127.0.0.1:9/x");
}

// A server that takes the connection but never answers the TLS handshake: the connection phase ends after
// 3 seconds (libcurl's own limit would be 300).
TEST(certTransportTimeLimits, SilentServersEndAfterTheConnectTimeLimit) {
    // This test has no fixture, so it creates its own cache and folder; cTestCertCache is named as
    // its type here.
    cTestCertCache cache;
    cTempFolder files;
    // A listening socket that never accepts: the kernel completes the TCP connection from its
    // backlog of 8, but no TLS bytes ever come back.
    cLoopbackSocket silent(true);
    ASSERT_NE(silent.port, 0);
    std::string base = "https://127.0.0.1:" + std::to_string(silent.port);
    cScopedEnv url("KIVO_CERT_SERVICE_URL", (base + "/KIVOService/QueryCertificate.service").c_str());
    // The serial 0x01A2 is the one in the fixture's body comment; no answer ever comes back, so
    // its value does not affect the result.
    cBytes issuer("CN=Example CA", 13), serial("\x01\xA2", 2);
    char out[CERT_TEXT_SIZE];
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(queryCertificate(&issuer, &serial, out), CERTSVC_ERR_TRANSFER);
    double querySeconds = secondsSince(started);
    started = std::chrono::steady_clock::now();
    EXPECT_EQ(downloadToFile((base + "/files/KIVO.pkg").c_str(), files.file("never").c_str()), CERTSVC_ERR_TRANSFER);
    double downloadSeconds = secondsSince(started);
    for (double seconds : {querySeconds, downloadSeconds}) {
        // The window 2.9 to 8.0 seconds brackets the 3-second connect limit, leaving room for a
        // slow machine.
        EXPECT_GE(seconds, 2.9);
        EXPECT_LT(seconds, 8.0);
    }
    EXPECT_FALSE(std::filesystem::exists(files.file("never")));
}

// A server that does not finish its answer: the transfer ends after the 100-second limit. Slow, so it runs
// only on request (--gtest_also_run_disabled_tests).
TEST_F(certTransport, DISABLED_StalledAnswersEndAfterTheTimeLimit) {
    cScopedEnv url("KIVO_CERT_SERVICE_URL", service.queryUrl("stall").c_str());
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(queryCertificate(&issuer, &serial, out), CERTSVC_ERR_TRANSFER);
    double seconds = secondsSince(started);
    // The window 99 to 110 seconds brackets the 100-second transfer limit.
    EXPECT_GE(seconds, 99.0);
    EXPECT_LE(seconds, 110.0);
    std::string target = files.file("stalled");
    EXPECT_EQ(downloadToFile(service.fileUrl("KIVO.pkg", "stall").c_str(), target.c_str()), CERTSVC_ERR_TRANSFER);
    // A download that stalls part way must not leave a partial file at the target.
    EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
