// Where the signer certificate comes from: the private cache first, then the local certificate service
// (a failed query asked once more), every fetched certificate cached before it is used.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "certservice/certCache.h"
#include "tests/certservice/transferPhases.h"
#include "tests/certservice/transferStop.h"
#include "tests/verify/e2eSupport.h"

namespace {

using namespace e2e;

// A TCP relay on 127.0.0.1 in front of the local certificate service: it closes the first connection at
// once, unanswered, and passes every later one through to the service, so that a first query fails and
// the second one succeeds.
class cFailFirstRelay {
public:
    int port = 0;
    std::atomic<int> connections{0};

    ~cFailFirstRelay() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listenFd_ >= 0) close(listenFd_);
    }

    bool start(int targetPort) {
        targetPort_ = targetPort;
        listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = transferPhases::loopback(0);
        socklen_t length = sizeof address;
        if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listenFd_, 4) != 0 ||
            getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return false;
        }
        port = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
        return true;
    }

private:
    int listenFd_ = -1;
    int targetPort_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;

    void run() {
        while (!stop_) {
            pollfd waiting = {listenFd_, POLLIN, 0};
            if (poll(&waiting, 1, 100) <= 0) continue;
            int client = accept(listenFd_, nullptr, nullptr);
            if (client < 0) continue;
            if (++connections > 1) relay(client);
            close(client);
        }
    }

    void relay(int client) {
        int service = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = transferPhases::loopback(targetPort_);
        if (service >= 0 && connect(service, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            pollfd ends[2] = {{client, POLLIN, 0}, {service, POLLIN, 0}};
            while (!stop_ && passOn(ends)) {
            }
        }
        if (service >= 0) close(service);
    }

    // Moves what arrived on one end to the other; false once either end has closed.
    static bool passOn(pollfd ends[2]) {
        if (poll(ends, 2, 100) < 0) return false;
        for (int from = 0; from < 2; from++) {
            if (ends[from].revents == 0) continue;
            char buffer[4096];
            ssize_t got = read(ends[from].fd, buffer, sizeof buffer);
            if (got <= 0 || write(ends[1 - from].fd, buffer, static_cast<size_t>(got)) != got) return false;
        }
        return true;
    }
};

class E2eCertificate : public ::testing::Test {
protected:
    cCorpus corpus;
    cTestCertCache cache;
    cLocalCertService service;

    void SetUp() override {
        ASSERT_TRUE(corpus.make({"good", "cert-unavailable"}));
        ASSERT_TRUE(service.start(corpus.certsDir()));
    }
};

TEST_F(E2eCertificate, CachedCertificateVerifiesWithTheServiceStopped) {
    service.setEnvironment();
    std::string stoppedUrl = service.queryUrl();
    EXPECT_FALSE(fileExists(cache.file(kSignerSerialHex)));
    cWindowRun run = runLikeWindow(corpus.pdf("good"));
    EXPECT_TRUE(run.verified);
    EXPECT_EQ(run.message, "");
    EXPECT_EQ(queryCount(service), 1);
    ASSERT_TRUE(fileExists(cache.file(kSignerSerialHex)));

    service.stop();
    cScopedEnv url("KIVO_CERT_SERVICE_URL", stoppedUrl.c_str());
    run = runLikeWindow(corpus.pdf("good"));
    EXPECT_TRUE(run.verified);
    EXPECT_EQ(run.pageCount, 2);
    EXPECT_EQ(run.message, "");

    // Without the cached file and without the service the certificate cannot be had.
    ASSERT_EQ(remove(cache.file(kSignerSerialHex).c_str()), 0);
    run = runLikeWindow(corpus.pdf("good"));
    EXPECT_TRUE(run.verified);
    EXPECT_EQ(run.pageCount, 2);
    EXPECT_EQ(run.message, kMsgSignature);
}

TEST_F(E2eCertificate, CertificateFromTheCacheAloneNeedsNoQuery) {
    // The certificate reaches the cache through the cache's own store, never through the service.
    cBytes serial(kSignerSerial, 4);
    std::string body = corpus.signerPemBody();
    ASSERT_FALSE(body.empty());
    storeCachedCert(body.c_str(), &serial);
    service.setEnvironment();
    cWindowRun run = runLikeWindow(corpus.pdf("good"));
    EXPECT_TRUE(run.verified);
    EXPECT_EQ(run.message, "");
    EXPECT_EQ(queryCount(service), 0);
}

TEST_F(E2eCertificate, FailedQueryIsAskedOnceMoreThenTheCheckEnds) {
    service.setEnvironment("no-cert");  // authenticated answers that never carry a certificate
    cWindowRun run = runLikeWindow(corpus.pdf("good"));
    EXPECT_TRUE(run.verified);
    EXPECT_EQ(run.pageCount, 2);
    EXPECT_EQ(run.message, kMsgSignature);
    // Two queries for the first page; the check ended there, so the second page asked nothing.
    EXPECT_EQ(queryCount(service), 2);
    EXPECT_FALSE(fileExists(cache.file(kSignerSerialHex)));
    EXPECT_EQ(getPage(1)->caSign.userBytes.bytesLen, 0);
}

TEST_F(E2eCertificate, FirstQueryFailsSecondServes) {
    cFailFirstRelay relay;
    ASSERT_TRUE(relay.start(service.port));
    service.setEnvironment();
    std::string relayUrl =
        "https://127.0.0.1:" + std::to_string(relay.port) + "/KIVOService/QueryCertificate.service";
    cScopedEnv url("KIVO_CERT_SERVICE_URL", relayUrl.c_str());
    cWindowRun run = runLikeWindow(corpus.pdf("good"));
    EXPECT_TRUE(run.verified);
    EXPECT_EQ(run.message, "");
    EXPECT_TRUE(getPage(0)->caSign.userFlag);
    EXPECT_TRUE(getPage(1)->caSign.userFlag);
    // The first query died unanswered, the repeat reached the service; the second page used the cache.
    EXPECT_EQ(relay.connections, 2);
    EXPECT_EQ(queryCount(service), 1);
    EXPECT_TRUE(fileExists(cache.file(kSignerSerialHex)));
}

// The person asks to stop 300 ms after the service has the first query, which it answers only in part: by
// then the first part has arrived and nothing more comes, so only the transport's own check every 100 ms can
// see the stop. The run ends within half a second of the stop, the query is not asked again (the engine's
// repeat starts no transfer) and nothing is cached. The engine's page loop ends at the first page without a
// certificate, stop or no stop, so no later page could ask here anyway;
// FailedQueryIsAskedOnceMoreThenTheCheckEnds shows that loop's end.
TEST_F(E2eCertificate, QueryCutShortByAStopIsNotAskedAgain) {
    service.setEnvironment("stall");
    cWindowRun run;
    double afterClose = -1;
    {
        cTransferStop stop([this] { return queryCount(service) > 0; }, std::chrono::milliseconds(300));
        run = runLikeWindow(corpus.pdf("good"));
        ASSERT_TRUE(stop.watch.closed()) << "the service never had the query";
        afterClose = stop.watch.secondsSinceClose();
    }
    EXPECT_LT(afterClose, 0.5);
    EXPECT_EQ(run.message, kMsgSignature);
    EXPECT_EQ(queryCount(service), 1);
    EXPECT_FALSE(fileExists(cache.file(kSignerSerialHex)));
    EXPECT_FALSE(getPage(0)->caSign.userFlag);
}

TEST_F(E2eCertificate, UnknownSignerCostsTwoQueries) {
    service.setEnvironment();
    cWindowRun run = runLikeWindow(corpus.pdf("cert-unavailable"));
    EXPECT_TRUE(run.verified);
    EXPECT_EQ(run.message, kMsgSignature);
    EXPECT_EQ(queryCount(service), 2);
    for (const std::string& line : service.requests()) EXPECT_NE(line.find("hmac-ok"), std::string::npos);
}

TEST_F(E2eCertificate, UnauthenticatedAnswersAreRefused) {
    for (const char* mode : {"bad-hmac", "lower-hmac", "http404"}) {
        SCOPED_TRACE(mode);
        service.setEnvironment(mode);
        cWindowRun run = runLikeWindow(corpus.pdf("good"));
        EXPECT_EQ(run.message, kMsgSignature);
        EXPECT_FALSE(fileExists(cache.file(kSignerSerialHex)));
    }
    // The same service, answering properly, then serves the certificate that is cached from then on.
    service.setEnvironment("chunks");
    cWindowRun run = runLikeWindow(corpus.pdf("good"));
    EXPECT_EQ(run.message, "");
    EXPECT_TRUE(fileExists(cache.file(kSignerSerialHex)));
}

}  // namespace
