// The document window on a signed document whose middle page gained page HTML after its signature
// records: the window reports the failed signature check, and the appended HTML, when shown, is shown
// under that report only.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "appTestSupport.h"
#include "verify/documentState.h"

using apptest::cAppHarness;
using apptest::cSamples;

TEST(SignedContent, AppendedPageHtmlIsNeverShownAsVerified) {
    cSamples samples;
    ASSERT_TRUE(samples.serve());
    // Signed by the samples' authority (its folder ca/, signer 4B1D0A01), whose certificate the service
    // hands out from certs/.
    std::string command = std::string(KIVO_PYTHON) + " '" + KIVO_TESTKIT_DIR + "/kivo_producer.py' '" +
                          samples.pdf("appended") + "' --pages 3 --ca '" + samples.dir.file("ca") +
                          "' --serial 4B1D0A01 --append-after-records 2:5F06";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::filesystem::copy_file(samples.dir.file("ca/signer-4B1D0A01.cert.pem"), samples.dir.file("certs/signer.pem"));

    cAppHarness app;
    app.answerAlert(1000);
    app.open(samples.pdf("appended"));
    ASSERT_EQ(app.script.alerts.size(), 1u);
    EXPECT_EQ(app.script.alerts[0].messageText, "NORU認證簽章驗證失敗");
    EXPECT_EQ(app.eventKinds(), "load,panel,alert,load,status");
    EXPECT_EQ(app.status(), "執行狀態：NORU認證簽章驗證失敗");
    ASSERT_EQ(app.doc.kivoPages, 3);
    EXPECT_NE(app.htmlView.html.find("KIVO page 1"), std::string::npos);

    app.doc.onForward(nullptr);
    EXPECT_EQ(getCurrentPageIndex(), 1);
    EXPECT_NE(app.htmlView.html.find("UNSIGNED page 2"), std::string::npos);
    EXPECT_EQ(app.status(), "執行狀態：NORU認證簽章驗證失敗");
    EXPECT_EQ(app.script.unexpected, 0);
}
