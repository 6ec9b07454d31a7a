// Where the signer certificate comes from: the private cache first, then the local certificate service
// (a failed query asked once more), every fetched certificate cached before it is used.
#include <gtest/gtest.h>

#include <string>

#include "certservice/certCache.h"
#include "tests/verify/e2eSupport.h"

namespace {

using namespace e2e;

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
