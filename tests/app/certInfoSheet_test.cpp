// The signature-information sheet on the scripted backend, over documents signed by the test authority:
// the radio rows and the record each signature kind opens with, the rows chosen afterwards, verified and
// failed pages, records with and without a certificate of their own, and signing times in two zones.
// The expected names, serial numbers and validity come from python3-cryptography (certInfo_fixtures.py).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/AppDelegate.h"
#include "app/cCertPanel.h"
#include "app/scriptedCertSheet.h"
#include "tests/app/certInfoSupport.h"
#include "verify/cQRPage.h"
#include "verify/documentState.h"

namespace {

using certinfo::kCovered;
using certinfo::kFailed;
using certinfo::kOk;

// The documents, the certificate service that hands out their signer certificate, and a private cache.
class cSheetDocuments {
public:
    apptest::cSamples samples;
    std::map<std::string, std::string> expected;

    bool make() {
        if (!samples.serve() || !certinfo::runFixtures(samples.dir.path, "documents")) return false;
        expected = certinfo::readExpected(samples.dir.file("expected.txt"));
        return true;
    }
};

// The application's document window and its delegate with the sheet, on the scripted backend.
class cSheetHarness : public apptest::cAppHarness {
public:
    cCertPanel panel;
    cScriptedCertSheet sheet;

    cSheetHarness() {
        connectCertPanel(&delegate, &panel, &btnViewCert);
        sheet.install(&script);
    }

    // The rows' enabled states and on states, e.g. "+-+ 100".
    std::string rows() const {
        std::string enabled, states;
        for (const cButtonCell& cell : panel.rbCertGroup.cells) {
            enabled += cell.enabled ? '+' : '-';
            states += cell.state ? '1' : '0';
        }
        return enabled + " " + states;
    }
    void openSheetOnPage(int index) {
        setCurrentPageIndex(index);
        btnViewCert.perform();  // the toolbar item
    }
    void choose(int row) { panel.rbCertGroup.userSelectedRow(row); }
    std::string shownCertificate() const {
        if (delegate.certArray.count() != 1) return "";
        const cBytes& der = delegate.certArray.items[0]->der;
        return std::string(der.bytesBuf, der.bytesLen);
    }
};

class CertInfoSheet : public ::testing::Test {
protected:
    static cSheetDocuments* docs;

    static void SetUpTestSuite() {
        docs = new cSheetDocuments();
        ASSERT_TRUE(docs->make());
    }
    static void TearDownTestSuite() {
        delete docs;
        docs = nullptr;
    }
    void TearDown() override { clearDocument(); }

    static std::string value(const std::string& key) { return certinfo::expectedValue(docs->expected, key); }
    static std::string der(const std::string& who) { return certinfo::unhex(value(who + ".derHex")); }
    static std::string certificateLines(const std::string& who) {
        return certinfo::certificateLines(docs->expected, who, value(who + ".subject"));
    }
    static void open(cSheetHarness& app, const char* name, const char* status) {
        {
            certinfo::cQuietStdout quiet;
            app.open(docs->samples.dir.file(name));
        }
        EXPECT_EQ(app.status(), status);
        ASSERT_GT(getPageCount(), 0);
    }
};

cSheetDocuments* CertInfoSheet::docs = nullptr;

TEST_F(CertInfoSheet, VerifiedPagesOfEverySignatureKind) {
    cSheetHarness app;
    certinfo::cTimeZone utc("UTC");
    open(app, "kinds.pdf",
         "執行狀態：您的檔案部分頁面沒有QR Code，\n請點選左上方「檢視簽章資訊」，\n可確認每一頁驗章結果，驗章成功。");
    const std::string party = certificateLines("party");
    const std::string signer = certificateLines("signer");

    // 0x50: the user's record, with its own certificate, covered by the verified page.
    app.openSheetOnPage(0);
    EXPECT_EQ(app.sheet.begun, 1);
    EXPECT_EQ(app.sheet.shownPanel, &app.panel);
    EXPECT_EQ(app.sheet.parentWindow, &app.window);
    EXPECT_TRUE(app.panel.visible);
    EXPECT_EQ(app.rows(), "+-+ 100");
    EXPECT_EQ(app.panel.timeStamp.text, "2023/11/14/ 22:13:20");
    EXPECT_EQ(app.panel.signature.text, kCovered + party);
    EXPECT_EQ(app.panel.serial.text, value("party.derSerial"));  // TBS value octets, with the sign octet
    EXPECT_EQ(value("party.derSerial"), "00" + value("party.serial"));
    EXPECT_TRUE(app.panel.btnViewCert.enabled);
    EXPECT_EQ(app.shownCertificate(), der("party"));
    // Row 2: the authority's record shows the signer certificate of the check.
    app.choose(2);
    EXPECT_EQ(app.rows(), "+-+ 001");
    EXPECT_EQ(app.panel.timeStamp.text, "2024/05/31/ 16:08:37");
    EXPECT_EQ(app.panel.signature.text, kOk + signer);
    EXPECT_EQ(app.panel.serial.text, value("signer.serial"));
    EXPECT_EQ(app.shownCertificate(), der("signer"));
    app.panel.btnViewCert.perform();
    ASSERT_EQ(app.sheet.viewerRuns.size(), 1u);
    ASSERT_EQ(app.sheet.viewerRuns[0].size(), 1u);
    EXPECT_EQ(app.sheet.viewerRuns[0][0], der("signer"));
    app.panel.btnClose.perform();
    EXPECT_EQ(app.sheet.ended, 1);
    EXPECT_FALSE(app.panel.visible);

    // 0xB0: the enterprise record opens on row 1; choosing row 1 again shows the countersignature.
    app.openSheetOnPage(1);
    EXPECT_EQ(app.rows(), "-++ 010");
    EXPECT_EQ(app.panel.timeStamp.text, "2020/09/13/ 12:26:40");
    // Covered, but without a certificate of its own: the record's issuer and serial number.
    EXPECT_EQ(app.panel.signature.text, std::string(kFailed) + "憑證簽發單位: AP ISSUER\r\n憑證序號: 0A0B0C");
    EXPECT_EQ(app.panel.serial.text, "0A0B0C");
    EXPECT_FALSE(app.panel.btnViewCert.enabled);
    EXPECT_EQ(app.delegate.certArray.count(), 0);
    app.choose(1);
    EXPECT_EQ(app.panel.timeStamp.text, "1970/01/01/ 00:00:00");
    EXPECT_EQ(app.panel.signature.text, kCovered + party);
    EXPECT_TRUE(app.panel.btnViewCert.enabled);
    app.choose(2);
    EXPECT_EQ(app.panel.signature.text, kOk + signer);
    app.choose(0);  // disabled: nothing changes
    EXPECT_EQ(app.rows(), "-++ 001");
    app.panel.btnClose.perform();

    // 0x30: the countersignature on row 1.
    app.openSheetOnPage(3);
    EXPECT_EQ(app.rows(), "-++ 010");
    EXPECT_EQ(app.panel.signature.text, kCovered + party);
    app.panel.btnClose.perform();

    // 0x10: the authority's record alone.
    app.openSheetOnPage(4);
    EXPECT_EQ(app.rows(), "--+ 001");
    EXPECT_EQ(app.panel.signature.text, kOk + signer);
    EXPECT_TRUE(app.panel.btnViewCert.enabled);
    app.panel.btnClose.perform();

    EXPECT_EQ(app.sheet.begun, 4);
    EXPECT_EQ(app.sheet.ended, 4);

    // A page without QR code: the alert, and no sheet.
    app.answerAlert(1000);
    size_t alerts = app.script.alerts.size();
    int unexpected = app.script.unexpected;
    app.openSheetOnPage(2);
    ASSERT_EQ(app.script.alerts.size(), alerts + 1);
    const cScriptedAlert& alert = app.script.alerts.back();
    EXPECT_EQ(alert.messageText, "無法顯示簽章資訊");
    EXPECT_EQ(alert.informativeText, "您的檔案此頁面無QR Code");
    EXPECT_EQ(alert.buttons, std::vector<std::string>{"確定"});
    EXPECT_TRUE(alert.warningStyle);
    EXPECT_EQ(app.sheet.begun, 4);
    EXPECT_FALSE(app.panel.visible);
    EXPECT_EQ(app.script.unexpected, unexpected);
}

TEST_F(CertInfoSheet, SigningTimesInTheLocalTimeZone) {
    cSheetHarness app;
    open(app, "kinds.pdf",
         "執行狀態：您的檔案部分頁面沒有QR Code，\n請點選左上方「檢視簽章資訊」，\n可確認每一頁驗章結果，驗章成功。");
    struct {
        const char* zone;
        const char* user;
        const char* counter;
    } cases[] = {
        {"UTC", "2023/11/14/ 22:13:20", "1970/01/01/ 00:00:00"},
        {"Asia/Taipei", "2023/11/15/ 06:13:20", "1970/01/01/ 08:00:00"},
    };
    for (const auto& c : cases) {
        certinfo::cTimeZone zone(c.zone);
        app.openSheetOnPage(0);
        EXPECT_EQ(app.panel.timeStamp.text, c.user) << c.zone;
        // The end of validity stays in UTC.
        EXPECT_EQ(app.panel.signature.text, kCovered + certificateLines("party")) << c.zone;
        app.openSheetOnPage(3);
        EXPECT_EQ(app.panel.timeStamp.text, c.counter) << c.zone;
        app.panel.btnClose.perform();
    }
}

TEST_F(CertInfoSheet, PagesWhoseAuthoritySignatureFailed) {
    cSheetHarness app;
    open(app, "failed.pdf", "執行狀態：NORU認證簽章驗證失敗");

    // Issuer text with a blank before CN: the issuer line stays empty.
    app.openSheetOnPage(0);
    EXPECT_EQ(app.rows(), "--+ 001");
    EXPECT_EQ(app.panel.signature.text,
              std::string(kFailed) + "憑證簽發單位: \r\n憑證序號: " + value("signer.serial"));
    EXPECT_EQ(app.panel.serial.text, value("signer.serial"));
    EXPECT_FALSE(app.panel.btnViewCert.enabled);

    app.openSheetOnPage(1);
    EXPECT_EQ(app.panel.signature.text, std::string(kFailed) + "憑證簽發單位: ROOT CA\r\n憑證序號: 010203");
    EXPECT_EQ(app.panel.serial.text, "010203");

    // A user record with its own certificate on a failed page: no verdict line.
    app.openSheetOnPage(2);
    EXPECT_EQ(app.rows(), "+-+ 100");
    EXPECT_EQ(app.panel.signature.text, certificateLines("party"));
    EXPECT_EQ(app.panel.serial.text, value("party.derSerial"));
    EXPECT_TRUE(app.panel.btnViewCert.enabled);
    app.choose(2);
    EXPECT_EQ(app.panel.signature.text,
              std::string(kFailed) + "憑證簽發單位: " + value("signer.issuer") + "\r\n憑證序號: " +
                  value("signer.serial"));
    EXPECT_FALSE(app.panel.btnViewCert.enabled);

    // The authority's record carrying a certificate: that certificate, without a verdict line.
    app.openSheetOnPage(3);
    EXPECT_EQ(app.panel.signature.text, certificateLines("signer"));
    EXPECT_EQ(app.panel.serial.text, value("signer.derSerial"));
    EXPECT_EQ(app.shownCertificate(), der("signer"));
    app.panel.btnViewCert.perform();
    ASSERT_EQ(app.sheet.viewerRuns.size(), 1u);
    EXPECT_EQ(app.sheet.viewerRuns[0], std::vector<std::string>{der("signer")});
    app.panel.btnClose.perform();

    // 0x00: no row, no record; what the last page left in the fields is cleared.
    app.openSheetOnPage(4);
    EXPECT_EQ(app.rows(), "--- 000");
    EXPECT_EQ(app.panel.timeStamp.text, "");
    EXPECT_EQ(app.panel.signature.text, "");
    EXPECT_EQ(app.panel.serial.text, "");
    EXPECT_FALSE(app.panel.btnViewCert.enabled);
    EXPECT_EQ(app.delegate.certArray.count(), 0);
    app.panel.btnClose.perform();
    EXPECT_EQ(getPageCount(), 5);
    EXPECT_EQ(app.sheet.begun, 5);
    for (int i = 0; i < getPageCount(); i++) EXPECT_FALSE(getPage(i)->caSign.userFlag) << i;
}

TEST(CertInfoSheetRecord, IssuerTextThatIsNotUtf8ShowsWithReplacementCharacters) {
    std::string serial = certinfo::unhex("05");
    certinfo::cRecord record(nullptr, 0, nullptr, "CN=a\xFF" "b,O=x", &serial);
    AppDelegate delegate;
    cCertPanel panel;
    connectCertPanel(&delegate, &panel, nullptr);
    delegate.showCertInfo(&record.info);
    EXPECT_EQ(panel.signature.text, std::string(kFailed) + "憑證簽發單位: A\xEF\xBF\xBD" "B\r\n憑證序號: 05");
    EXPECT_EQ(panel.serial.text, "05");
}

TEST_F(CertInfoSheet, NoDocumentNoSheet) {
    cSheetHarness app;
    clearDocument();
    size_t events = app.script.events.size();
    app.delegate.showCertInfoPanel(nullptr);
    EXPECT_EQ(app.script.events.size(), events);
    EXPECT_EQ(app.sheet.begun, 0);
    EXPECT_TRUE(app.script.alerts.empty());
    // A fresh delegate: no certificate, no outlets until connected.
    AppDelegate fresh;
    EXPECT_EQ(fresh.certArray.count(), 0);
    EXPECT_EQ(fresh.certPanel, nullptr);
    EXPECT_EQ(fresh.rbCertGroup, nullptr);
    fresh.showCertInfo(nullptr);  // without outlets nothing is touched
    fresh.viewCertificate(nullptr);
}

}  // namespace
