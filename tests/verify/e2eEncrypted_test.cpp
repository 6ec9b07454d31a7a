// Encrypted documents end to end: the password step, then the update offer and the verification with the
// file key it left behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/verify/e2eSupport.h"
#include "verify/documentState.h"

namespace {

using namespace e2e;

TEST(E2eEncrypted, PasswordsAndCryptFilters) {
    cCorpus corpus;
    cTestCertCache cache;
    cLocalCertService service;
    ASSERT_TRUE(corpus.make({"enc-user", "enc-empty", "enc-rc4-r2", "enc-rc4-r3"}));
    ASSERT_TRUE(service.start(corpus.certsDir()));
    service.setEnvironment();

    struct cCase {
        const char* scenario;
        const char* password;
        bool passwordOk;
        bool offer;
        bool verified;
        int pages;
        const char* message;
    };
    const std::vector<cCase> cases = {
        {"enc-user", "user", true, true, true, 2, ""},
        {"enc-user", "owner", true, true, true, 2, ""},
        {"enc-user", "", false, false, false, -1, kMsgPassword},
        {"enc-user", "users", false, false, false, -1, kMsgPassword},
        {"enc-empty", "", true, false, true, 2, ""},
        {"enc-empty", "owner", true, false, true, 2, ""},
        {"enc-empty", "user", false, false, false, -1, kMsgPassword},
        // RC4 documents authenticate, but their objects do not decrypt: no QR image, no page, no offer.
        {"enc-rc4-r2", "user", true, false, false, 0, ""},
        {"enc-rc4-r3", "owner", true, false, false, 0, ""},
        {"enc-rc4-r3", "nope", false, false, false, -1, kMsgPassword},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(std::string(c.scenario) + " / '" + c.password + "'");
        gUpdateUrl.clear();
        cWindowRun run = runLikeWindow(corpus.pdf(c.scenario), c.password);
        EXPECT_TRUE(run.encrypted);
        EXPECT_EQ(run.passwordOk, c.passwordOk);
        EXPECT_EQ(run.offer, c.offer);
        EXPECT_EQ(run.verified, c.verified);
        EXPECT_EQ(run.pageCount, c.pages);
        EXPECT_EQ(run.message, c.message);
        if (c.offer) {
            EXPECT_EQ(gUpdateUrl, "https://127.0.0.1/files/KIVO.pkg");
        }
    }
    // The attachment of the AESV2 document is compared after decryption.
    runLikeWindow(corpus.pdf("enc-user"), "user");
    ASSERT_EQ(getPageCount(), 2);
    EXPECT_EQ(getPage(1)->attachments.size(), 1u);
    EXPECT_EQ(gAttachmentMap.size(), 1u);
    EXPECT_EQ(queryCount(service), 1);
}

// The strings of this AESV2 document start with an initialisation vector that spells "endstream" and
// "stream", so the words stand in every image object's strings; its attachment still verifies, and with
// its image changed it is reported as replaced.
TEST(E2eEncrypted, StreamWordsInEncryptedStrings) {
    cCorpus corpus;
    cTestCertCache cache;
    cLocalCertService service;
    ASSERT_TRUE(corpus.make({"enc-stream-words", "enc-stream-words-replaced"}));
    ASSERT_TRUE(service.start(corpus.certsDir()));
    service.setEnvironment();
    struct cCase {
        const char* scenario;
        const char* message;
    };
    const cCase cases[] = {{"enc-stream-words", ""}, {"enc-stream-words-replaced", kMsgAttachment}};
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.scenario);
        cWindowRun run = runLikeWindow(corpus.pdf(c.scenario), "user");
        EXPECT_TRUE(run.passwordOk);
        EXPECT_TRUE(run.verified);
        EXPECT_EQ(run.pageCount, 2);
        EXPECT_EQ(run.message, c.message);
        EXPECT_EQ(gAttachmentMap.count("livestream"), 1u);
    }
}

}  // namespace
