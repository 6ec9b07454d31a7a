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

}  // namespace
