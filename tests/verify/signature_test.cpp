// The certification authority's signature check: the widened Base64 digest, the signed data, and what a
// single changed byte of a signed payload does to a page.
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "certservice/certCache.h"
#include "tests/verify/e2eSupport.h"
#include "tests/verify/pageTestSupport.h"
#include "util/cBytes.h"
#include "verify/cQRImage.h"
#include "verify/cQRPage.h"
#include "verify/caSignature.h"
#include "verify/documentState.h"
#include "verify/pageAssembly.h"

namespace {

using namespace e2e;

TEST(SignatureWiden, EveryCharacterGetsAZeroByte) {
    char wide[9];
    std::memset(wide, 'x', sizeof wide);
    widenToUtf16Le("QUJD", wide, 8);
    EXPECT_EQ(std::string(wide, 8), std::string("Q\0U\0J\0D\0", 8));
    EXPECT_EQ(wide[8], 'x');
    // An odd output length takes the last character without writing past the buffer.
    char odd[3] = {'x', 'x', 'x'};
    widenToUtf16Le("AB", odd, 3);
    EXPECT_EQ(std::string(odd, 3), std::string("A\0B", 3));
    widenToUtf16Le(nullptr, odd, 3);
    widenToUtf16Le("AB", nullptr, 3);
}

TEST(SignatureWiden, DigestIsOverTwiceTheBase64Length) {
    // 75 bytes give a Base64 text of 100 characters, hashed as 200 bytes.
    std::string data;
    for (int i = 0; i < 75; i++) data += static_cast<char>(i * 7);
    cBytes bytes(data.data(), static_cast<int>(data.size()));
    unsigned char digest[32];
    digestWidenedBase64(bytes, digest);

    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string wide;
    for (size_t i = 0; i < data.size(); i += 3) {
        unsigned v = (static_cast<unsigned char>(data[i]) << 16) | (static_cast<unsigned char>(data[i + 1]) << 8) |
                     static_cast<unsigned char>(data[i + 2]);
        for (int k = 3; k >= 0; k--) {
            wide += alphabet[(v >> (6 * k)) & 63];
            wide += '\0';
        }
    }
    ASSERT_EQ(wide.size(), 200u);
    unsigned char expected[32];
    SHA256(reinterpret_cast<const unsigned char*>(wide.data()), wide.size(), expected);
    EXPECT_EQ(std::memcmp(digest, expected, 32), 0);
}

TEST(SignatureCheck, NothingToCheckIsTrue) {
    clearDocument();
    EXPECT_TRUE(verifyPageSignatures(0));
    EXPECT_TRUE(verifyPageSignatures(-3));
    // Pages without QR code are skipped: nothing is fetched (the service address is closed).
    cScopedEnv url("KIVO_CERT_SERVICE_URL", "https://127.0.0.1:1/KIVOService/QueryCertificate.service");
    cTestCertCache cache;
    for (int i = 0; i < 3; i++) {
        cQRPage* page = new cQRPage;
        page->setNoQr();
        gPageList.append(page);
    }
    EXPECT_TRUE(verifyPageSignatures(3));
    clearDocument();
}

TEST(SignatureCheck, PageThatFailedToParseNeverVerifies) {
    // A record left as constructed (its QR text was missing) and one whose parse failed.
    cScopedEnv url("KIVO_CERT_SERVICE_URL", "https://127.0.0.1:1/KIVOService/QueryCertificate.service");
    cTestCertCache cache;
    clearDocument();
    gPageList.append(new cQRPage);
    cQRPage* failed = new cQRPage;
    EXPECT_FALSE(failed->parsePayload("not a payload", 13));
    gPageList.append(failed);
    EXPECT_FALSE(verifyPageSignatures(2));
    EXPECT_FALSE(getPage(0)->caSign.userFlag);
    EXPECT_FALSE(getPage(1)->caSign.userFlag);
    clearDocument();
}

// One page built from a payload through page assembly, as the driver builds it from a decoded QR text.
bool buildOnePage(const std::string& payload) {
    clearDocument();
    std::string packed = pagetest::zlibCompress(payload);
    std::string text = "KIVO2:1:1:1:1:" + std::to_string(packed.size()) + ":" + packed;
    cQRImage* image = new cQRImage("", "001-1", 1, 1);
    image->text = cBytes(text.data(), static_cast<int>(text.size()));
    image->textLen = static_cast<int>(text.size());
    gQrImageList.append(image);
    int pages = 0;
    return buildPages(&pages) && pages == 1;
}

class SignatureFlip : public ::testing::Test {
protected:
    cCorpus corpus;
    cTestCertCache cache;
    // No service: a changed serial number misses the cache and its queries are refused at once.
    cScopedEnv url{"KIVO_CERT_SERVICE_URL", "https://127.0.0.1:1/KIVOService/QueryCertificate.service"};
    std::string payload;

    void SetUp() override {
        ASSERT_TRUE(corpus.make({"payload-good"}));
        payload = readWholeFile(corpus.outDir() + "/payload-good.payload");
        ASSERT_GT(payload.size(), 100u);
        cBytes serial(kSignerSerial, 4);
        storeCachedCert(corpus.signerPemBody().c_str(), &serial);
    }
    void TearDown() override { clearDocument(); }
};

TEST_F(SignatureFlip, UnchangedPayloadVerifies) {
    ASSERT_TRUE(buildOnePage(payload));
    EXPECT_TRUE(verifyPageSignatures(1));
    EXPECT_TRUE(getPage(0)->caSign.userFlag);
    EXPECT_TRUE(getPage(0)->userSign.caCovered);
}

TEST_F(SignatureFlip, OneFlippedByteAnywhereFailsThePage) {
    ASSERT_TRUE(buildOnePage(payload));
    // The issuer text of the CA record only names the certificate to look up (the cache is keyed by the
    // serial alone); the signature does not cover it, so a change there alone is no failure.
    const cQRPage* good = getPage(0);
    ASSERT_TRUE(good->caSign.hasIssuerName);
    int issuerFrom = static_cast<int>(good->caSign.issuerName.valueData - good->payload.bytesBuf);
    int issuerTo = issuerFrom + good->caSign.issuerName.valueLen;
    ASSERT_EQ(good->payload.bytesLen, static_cast<int>(payload.size()));

    std::vector<int> passed;
    for (unsigned char mask : {0x01, 0x80}) {
        for (int at = 0; at < static_cast<int>(payload.size()); at++) {
            std::string flipped = payload;
            flipped[at] = static_cast<char>(flipped[at] ^ mask);
            ASSERT_TRUE(buildOnePage(flipped));
            if (verifyPageSignatures(1)) {
                if (at < issuerFrom || at >= issuerTo) passed.push_back(at);
                EXPECT_TRUE(getPage(0)->caSign.userFlag);
            } else {
                EXPECT_FALSE(getPage(0)->caSign.userFlag) << at;
                EXPECT_FALSE(getPage(0)->userSign.caCovered) << at;
            }
        }
    }
    EXPECT_TRUE(passed.empty()) << "first byte that changed unnoticed: " << passed.front();
}

TEST_F(SignatureFlip, CachedTextThatCannotServeFailsThePage) {
    // An elliptic-curve certificate made by the openssl command line: a certificate, but no RSA key.
    std::string key = corpus.root.file("ec.key");
    std::string cert = corpus.root.file("ec.pem");
    std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 "
                          "-subj /CN=EC -keyout '" + key + "' -out '" + cert + "' 2> /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string signer = corpus.signerPemBody();
    const std::vector<std::pair<const char*, std::string>> texts = {
        {"not a certificate", "bm90IGEgY2VydGlmaWNhdGU="},
        {"certificate cut short", signer.substr(0, signer.size() / 2)},
        {"no RSA key", pemBody(cert)},
    };
    cBytes serial(kSignerSerial, 4);
    for (const auto& text : texts) {
        SCOPED_TRACE(text.first);
        ASSERT_FALSE(text.second.empty());
        storeCachedCert(text.second.c_str(), &serial);
        ASSERT_TRUE(buildOnePage(payload));
        EXPECT_FALSE(verifyPageSignatures(1));
        EXPECT_FALSE(getPage(0)->caSign.userFlag);
        EXPECT_FALSE(getPage(0)->userSign.caCovered);
    }
    storeCachedCert(signer.c_str(), &serial);
    ASSERT_TRUE(buildOnePage(payload));
    EXPECT_TRUE(verifyPageSignatures(1));
}

TEST_F(SignatureFlip, PageAlteredAfterSigningFailsThoughItsSignatureHolds) {
    // The page content changes, the digest block and every signature stay as signed: the CA-signed data
    // is intact, only the payload digest tells.
    const std::string html = "KIVO page 1";
    size_t at = payload.find(html);
    ASSERT_NE(at, std::string::npos);
    std::string altered = payload;
    altered[at + 5] = 'X';
    ASSERT_TRUE(buildOnePage(altered));
    cQRPage* page = getPage(0);
    EXPECT_STREQ(page->message.strBuf, "分頁內容摘要值驗證失敗!");
    cBytes signedData;
    EXPECT_TRUE(buildCaSignedData(page, &signedData));  // the signed parts all parsed
    EXPECT_FALSE(verifyPageSignatures(1));
    EXPECT_FALSE(page->caSign.userFlag);
    EXPECT_FALSE(page->userSign.caCovered);
    EXPECT_GT(page->caSign.userBytes.bytesLen, 0);  // its signer certificate is kept like any other's
}

TEST_F(SignatureFlip, SignedDataWithoutOptionalRecords) {
    ASSERT_TRUE(buildOnePage(payload));
    const cQRPage* page = getPage(0);
    cBytes data;
    ASSERT_TRUE(buildCaSignedData(page, &data));
    int userLen = page->userSign.tlvLen;
    int timeLen = page->caSign.signingTime.tlvLen;
    ASSERT_GT(userLen, 0);
    EXPECT_EQ(data.bytesLen, 3 + page->digestInfo.bytesLen + 3 + 1 + userLen + timeLen);
    EXPECT_EQ(std::memcmp(data.bytesBuf, "\x5F\x41\x33", 3), 0);
    EXPECT_EQ(std::memcmp(data.bytesBuf + 3 + page->digestInfo.bytesLen, "\x5F\x40\x01\x50", 4), 0);
    EXPECT_EQ(std::memcmp(data.bytesBuf + data.bytesLen - timeLen, page->caSign.signingTime.tlvData, timeLen), 0);
}

// A corpus document verified as the window verifies it, its signer certificate served by the local service.
class SignatureDocument : public ::testing::Test {
protected:
    cCorpus corpus;
    cTestCertCache cache;
    cLocalCertService service;

    cWindowRun run(const char* scenario) {
        EXPECT_TRUE(corpus.make({scenario}));
        EXPECT_TRUE(service.start(corpus.certsDir()));
        service.setEnvironment();
        return runLikeWindow(corpus.pdf(scenario));
    }
};

TEST_F(SignatureDocument, PageSignedWithTheOpensslCommandLineVerifies) {
    cWindowRun result = run("good-openssl");
    EXPECT_TRUE(result.verified);
    EXPECT_EQ(result.pageCount, 2);
    EXPECT_EQ(result.message, "");
    EXPECT_TRUE(getPage(0)->caSign.userFlag);
    EXPECT_TRUE(getPage(1)->caSign.userFlag);
}

TEST_F(SignatureDocument, DocumentWithAPageAlteredAfterSigningFails) {
    cWindowRun result = run("altered-after-signing");
    EXPECT_TRUE(result.verified);
    ASSERT_EQ(result.pageCount, 2);
    EXPECT_EQ(result.message, kMsgSignature);
    EXPECT_TRUE(getPage(0)->caSign.userFlag);
    EXPECT_FALSE(getPage(1)->caSign.userFlag);
    EXPECT_FALSE(getPage(1)->userSign.caCovered);
    EXPECT_STREQ(getPage(1)->message.strBuf, "分頁內容摘要值驗證失敗!");
    EXPECT_NE(std::string(getPage(1)->pageHtml.bytesBuf).find("KIVO paid"), std::string::npos);
}

}  // namespace
