// The open sequence of the document window through the scripted backend: every outcome of the open
// action, in the order of alerts, first page and status line.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "appTestSupport.h"
#include "tests/certservice/phaseWatch.h"
#include "verify/documentState.h"

using apptest::cAppHarness;
using apptest::cSamples;

namespace {
const char kPageOneMarker[] = "KIVO page 1";
const char kVerified[] = "檔案內容正確，驗章成功。";
const char kVerifiedStatus[] = "執行狀態：檔案內容正確，驗章成功。";
const char kPasswordPrompt[] = "請輸入PDF密碼";
const char kUpdateOffer[] = "此份PDF提供新版的KIVO Quintar Reader下載點，是否下載安裝和更新?";
const char kPartialQr[] =
    "您的檔案部分頁面沒有QR Code，\n請點選左上方「檢視簽章資訊」，\n可確認每一頁驗章結果，驗章成功。";

std::string buttonsOf(const cScriptedAlert& alert) {
    std::string text;
    for (const std::string& button : alert.buttons) text += "[" + button + "]";
    return text;
}
}  // namespace

TEST(OpenSequence, CancelledPanelResetsTheWindowAndKeepsTheStatusUntilThePanelEnds) {
    cSamples samples;
    ASSERT_TRUE(samples.make("verified"));
    cAppHarness app;
    app.open(samples.pdf("verified"));
    ASSERT_EQ(app.doc.kivoPages, 3);

    size_t before = app.script.events.size();
    app.script.panelAnswers.push_back(cScriptedPlatform::kCancel);
    app.doc.onOpenKivo(nullptr);
    // The reset is done at once; the status line waits for the panel.
    EXPECT_EQ(app.doc.kivoPages, 0);
    EXPECT_EQ(app.doc.currentPage, 0);
    EXPECT_EQ(app.doc.pdfFileName, "");
    EXPECT_EQ(app.htmlView.html, "");
    EXPECT_EQ(app.status(), kVerifiedStatus);
    app.script.runEventLoop();
    EXPECT_EQ(app.status(), "執行狀態：使用者取消作業！");
    EXPECT_EQ(app.eventKinds(before), "load,panel,status");
    EXPECT_EQ(app.script.events[before + 1].text, "pdf");  // the panel offers pdf files only
    EXPECT_TRUE(app.script.alerts.empty());
    EXPECT_EQ(app.script.unexpected, 0);
}

TEST(OpenSequence, FilesThatAreNotReadOrNotPdfEndWithTheirStatusAndNoAlert) {
    cAppHarness app;
    std::string missing = app.temp.file("missing.pdf");
    std::string empty = app.temp.file("empty.pdf");
    std::string shortFile = app.temp.file("short.pdf");
    std::string text = app.temp.file("文字.pdf");
    std::string badName = app.temp.file("bad\xFF.pdf");  // a file name that is not UTF-8
    apptest::writeFile(empty, "");
    apptest::writeFile(shortFile, "%PDF-1");
    apptest::writeFile(text, "%PDF-2.0 not what the reader takes");
    apptest::writeFile(badName, "plain text");
    struct {
        std::string path;
        std::string status;
    } cases[] = {
        {empty, "執行狀態：選取的檔案(" + empty + ")不是 pdf 格式！"},
        {shortFile, "執行狀態：選取的檔案(" + shortFile + ")不是 pdf 格式！"},
        {text, "執行狀態：選取的檔案(" + text + ")不是 pdf 格式！"},
        {badName, "執行狀態：選取的檔案(" + app.temp.file("bad\xEF\xBF\xBD.pdf") + ")不是 pdf 格式！"},
        {missing, "執行狀態：檔案(" + missing + ")載入失敗！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        size_t before = app.script.events.size();
        app.open(c.path);
        EXPECT_EQ(app.status(), c.status);
        EXPECT_EQ(app.eventKinds(before), "load,panel,status");
        EXPECT_EQ(app.doc.pdfFileName, c.path);
        EXPECT_EQ(app.doc.kivoPages, 0);
    }
    // The failed load of the missing file let go of the file read before it.
    EXPECT_EQ(app.doc.pdfBytes.bytesLen, 0);
    EXPECT_TRUE(app.script.alerts.empty());
}

TEST(OpenSequence, SampleDocumentsEndWithTheirAlertsThenFirstPageThenStatus) {
    cSamples samples;
    ASSERT_TRUE(samples.make("no-kivo,verified,encrypted-empty,encrypted-update,update,bad-signature,wrong-count,"
                             "replaced-page,replaced-attachment,partial-qr"));
    const std::string prompt = std::string(kPasswordPrompt) + "[確定][取消]";
    const std::string offer = std::string(kUpdateOffer) + "[確定][取消]";
    struct {
        const char* name;
        std::vector<cAlertAnswer> answers;
        std::vector<std::string> alerts;  // each alert's message text and buttons
        const char* kinds;
        std::string outcome;  // the status line after its label
        int pages;
    } cases[] = {
        // A PDF without KIVO image: the bare status label, no page.
        {"no-kivo", {}, {}, "load,panel,status", "", 0},
        {"verified", {}, {}, "load,panel,load,status", kVerified, 3},
        // A cancelled prompt tries the empty password; what was typed before cancelling is not used.
        {"encrypted-empty", {{1001, "typed but cancelled"}}, {prompt}, "load,panel,alert,load,status", kVerified, 3},
        // The password comes before the encrypted update offer.
        {"encrypted-update", {{1000, "kivo"}, {1001, ""}}, {prompt, offer}, "load,panel,alert,alert,load,status",
         kVerified, 3},
        // A declined update still verifies.
        {"update", {{1001, ""}}, {offer}, "load,panel,alert,load,status", kVerified, 3},
        // Verification messages are alerted, then the first page and the status line show them.
        {"bad-signature", {{1000, ""}}, {"NORU認證簽章驗證失敗[確定]"}, "load,panel,alert,load,status",
         "NORU認證簽章驗證失敗", 3},
        {"wrong-count", {{1000, ""}}, {"檔案內容有誤(頁數不正確)[確定]"}, "load,panel,alert,load,status",
         "檔案內容有誤(頁數不正確)", 2},
        {"replaced-page", {{1000, ""}}, {"檔案內容有誤(部份頁面已被更換)[確定]"}, "load,panel,alert,load,status",
         "檔案內容有誤(部份頁面已被更換)", 3},
        {"replaced-attachment", {{1000, ""}}, {"檔案內容有誤(附件圖片已被更換)[確定]"},
         "load,panel,alert,load,status", "檔案內容有誤(附件圖片已被更換)", 1},
        {"partial-qr", {{1000, ""}}, {std::string(kPartialQr) + "[確定]"}, "load,panel,alert,load,status",
         kPartialQr, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cAppHarness app;
        for (const cAlertAnswer& answer : c.answers) app.answerAlert(answer.button, answer.typed);
        app.open(samples.pdf(c.name));
        std::vector<std::string> alerts;
        for (const cScriptedAlert& alert : app.script.alerts) alerts.push_back(alert.messageText + buttonsOf(alert));
        EXPECT_EQ(alerts, c.alerts);
        EXPECT_EQ(app.eventKinds(), c.kinds);
        EXPECT_EQ(app.status(), "執行狀態：" + c.outcome);
        EXPECT_EQ(app.doc.kivoPages, c.pages);
        if (c.pages > 0) {
            EXPECT_EQ(app.doc.currentPage, 0);
            EXPECT_EQ(getCurrentPageIndex(), 0);
            EXPECT_NE(app.htmlView.html.find(kPageOneMarker), std::string::npos);
        } else {
            EXPECT_EQ(app.htmlView.html, "");
        }
        // No update was accepted: no package, nothing handed to the system.
        EXPECT_FALSE(std::filesystem::exists(app.temp.file("KIVO.pkg")));
        EXPECT_TRUE(app.script.eventTexts("openFile").empty());
        EXPECT_EQ(app.script.unexpected, 0);
    }
}

TEST(OpenSequence, PasswordPromptIsMaskedAndTheRightPasswordVerifies) {
    cSamples samples;
    ASSERT_TRUE(samples.make("encrypted"));
    cAppHarness app;
    app.answerAlert(1000, "kivo");
    app.open(samples.pdf("encrypted"));
    ASSERT_EQ(app.script.alerts.size(), 1u);
    const cScriptedAlert& prompt = app.script.alerts[0];
    EXPECT_EQ(prompt.messageText, kPasswordPrompt);
    EXPECT_EQ(buttonsOf(prompt), "[確定][取消]");
    EXPECT_TRUE(prompt.hasTextField);
    EXPECT_TRUE(prompt.fieldMasked);
    EXPECT_EQ(prompt.fieldWidth, 200);
    EXPECT_EQ(prompt.fieldHeight, 24);
    EXPECT_EQ(prompt.fieldInitialText, "");
    EXPECT_EQ(app.status(), kVerifiedStatus);
    EXPECT_EQ(app.doc.kivoPages, 3);
    EXPECT_NE(app.htmlView.html.find(kPageOneMarker), std::string::npos);
    EXPECT_EQ(app.eventKinds(), "load,panel,alert,load,status");
}

TEST(OpenSequence, WrongPasswordAndCancelledPromptAreRefusedWithTheirAlert) {
    cSamples samples;
    ASSERT_TRUE(samples.make("encrypted"));
    cAppHarness app;
    // A wrong password, then a cancelled prompt (the empty password, which does not open this document);
    // the text typed before cancelling is not used.
    app.answerAlert(1000, "wrong");
    app.answerAlert(1000);
    app.answerAlert(1001, "kivo");
    app.answerAlert(1000);
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        size_t before = app.script.events.size();
        app.open(samples.pdf("encrypted"));
        EXPECT_EQ(app.status(), "執行狀態：輸入的密碼不正確");
        EXPECT_EQ(app.doc.kivoPages, 0);
        EXPECT_EQ(app.htmlView.html, "");
        EXPECT_EQ(app.eventKinds(before), "load,panel,alert,alert,status");
        const cScriptedAlert& refusal = app.script.alerts[2 * round + 1];
        EXPECT_EQ(refusal.messageText, "輸入的密碼不正確");
        EXPECT_EQ(buttonsOf(refusal), "[確定]");
        EXPECT_FALSE(refusal.hasTextField);
    }
    EXPECT_EQ(app.script.unexpected, 0);
}

TEST(OpenSequence, AcceptedUpdateIsDownloadedAndHandedToTheSystem) {
    cSamples samples;
    ASSERT_TRUE(samples.make("update"));
    apptest::writeFile(samples.dir.file("files/KIVO.pkg"), "installer package bytes");
    cAppHarness app;
    app.answerAlert(1000);
    app.open(samples.pdf("update"));
    std::string package = app.temp.file("KIVO.pkg");
    EXPECT_EQ(app.script.eventTexts("openFile"), std::vector<std::string>{package});
    EXPECT_EQ(readWholeFile(package), "installer package bytes");
    EXPECT_EQ(app.eventKinds(), "load,panel,alert,openFile,load,status");
    EXPECT_EQ(app.status(), kVerifiedStatus);
}

TEST(OpenSequence, FailedDownloadIsReportedAndTheDocumentStillVerifies) {
    cSamples samples;
    ASSERT_TRUE(samples.make("update"));  // the service has no KIVO.pkg to hand out
    cAppHarness app;
    app.answerAlert(1000);
    app.answerAlert(1000);
    app.open(samples.pdf("update"));
    ASSERT_EQ(app.script.alerts.size(), 2u);
    EXPECT_EQ(app.script.alerts[1].messageText, "KIVO Quintar 更新失敗");
    EXPECT_EQ(buttonsOf(app.script.alerts[1]), "[確定]");
    EXPECT_EQ(app.eventKinds(), "load,panel,alert,alert,load,status");
    EXPECT_EQ(app.status(), kVerifiedStatus);
    EXPECT_TRUE(app.script.eventTexts("openFile").empty());
    // The failed download leaves no file of its own: neither a package nor its partial file.
    EXPECT_TRUE(std::filesystem::is_empty(app.temp.path));
}

TEST(OpenSequence, ExistingPackageIsNotEmptiedBeforeTheDownload) {
    cSamples samples;
    ASSERT_TRUE(samples.make("update"));
    cAppHarness app;
    apptest::writeFile(app.temp.file("KIVO.pkg"), "older package");
    app.answerAlert(1000);
    app.answerAlert(1000);
    app.open(samples.pdf("update"));
    EXPECT_EQ(readWholeFile(app.temp.file("KIVO.pkg")), "older package");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(app.temp.path), {}), 1);
    // A link planted at the package path is not followed to create the file it names.
    std::filesystem::remove(app.temp.file("KIVO.pkg"));
    std::filesystem::create_symlink(app.temp.file("elsewhere"), app.temp.file("KIVO.pkg"));
    app.answerAlert(1000);
    app.answerAlert(1000);
    app.open(samples.pdf("update"));
    EXPECT_EQ(app.script.alerts.back().messageText, "KIVO Quintar 更新失敗");
    EXPECT_FALSE(std::filesystem::exists(app.temp.file("elsewhere")));
}

TEST(OpenSequence, OfferOfTheRunningVersionIsNoOffer) {
    cSamples samples;
    ASSERT_TRUE(samples.make("update-same", "--app-version 1.0.5"));
    cAppHarness app;
    app.script.version = "1.0.5";
    app.open(samples.pdf("update-same"));
    EXPECT_TRUE(app.script.alerts.empty());
    EXPECT_EQ(app.status(), kVerifiedStatus);
    // An older running version is offered the same record.
    app.script.version = "1.0.4";
    app.answerAlert(1001);
    app.open(samples.pdf("update-same"));
    EXPECT_EQ(app.script.alerts.size(), 1u);
}

namespace {
// The scripted backend's folder for the update package, counted: asking for it is the download's first step
// (the desktop's backend may make the folder then).
std::string (*gScriptedPackageFolder)() = nullptr;
int gPackageFolderAsks = 0;

std::string countedPackageFolder() {
    gPackageFolderAsks++;
    return gScriptedPackageFolder();
}
}  // namespace

// A close of the main window asked for while the open runs stops it: no further step starts (no password
// try, no update offer or download, no verification, no page), the status line shows the cancel text (a
// password refused before the close keeps its message) and the window closes. One row per step at which the
// close arrives.
TEST(OpenSequence, CloseAskedDuringTheOpenStartsNoFurtherStep) {
    cSamples samples;
    ASSERT_TRUE(samples.make("bad-signature,encrypted,encrypted-update,update"));
    const std::string cancelled = "使用者取消作業！";
    struct {
        const char* name;
        const char* when;
        std::vector<cAlertAnswer> answers;  // the close comes with the last answer; none: while the file was read
        const char* kinds;
        bool offerRead;  // the update check ran
        std::string outcome;
        bool passwordTried = false;
    } cases[] = {
        {"bad-signature", "while the file was read", {}, "load,panel,status,close", false, cancelled},
        {"update", "before the update check", {}, "load,panel,status,close", false, cancelled},
        {"encrypted", "before the password prompt", {}, "load,panel,status,close", false, cancelled},
        // The prompt's answer would open the document: the password is not tried, no offer follows.
        {"encrypted-update", "while the password prompt was shown", {{1000, "kivo", true}},
         "load,panel,alert,status,close", false, cancelled},
        // The refusal of a wrong password was on show: its message stays the outcome.
        {"encrypted", "while a refused password's alert was shown", {{1000, "wrong"}, {1000, "", true}},
         "load,panel,alert,alert,status,close", false, "輸入的密碼不正確", true},
        // Accepted or declined, the offer leads neither to a download nor to the verification.
        {"update", "while the update offer was shown (accepted)", {{1000, "", true}}, "load,panel,alert,status,close",
         true, cancelled},
        {"update", "while the update offer was shown (declined)", {{1001, "", true}}, "load,panel,alert,status,close",
         true, cancelled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        cAppHarness app;
        gScriptedPackageFolder = gPlatform.temporaryDirectory;
        gPlatform.temporaryDirectory = countedPackageFolder;
        gPackageFolderAsks = 0;
        for (const cAlertAnswer& answer : c.answers) app.script.alertAnswers.push_back(answer);
        app.script.closeAsked = c.answers.empty();
        // The password step leaves a file key, the update check the record's URL, the verification its QR
        // images and pages: none of them may have run.
        delete gPdfFileKey;
        gPdfFileKey = nullptr;
        gUpdateUrl.clear();
        clearDocument();
        app.open(samples.pdf(c.name));
        EXPECT_EQ(gPdfFileKey != nullptr, c.passwordTried);
        EXPECT_EQ(gUpdateUrl.empty(), !c.offerRead);
        EXPECT_EQ(gQrImageList.listCount, 0);
        EXPECT_EQ(getPageCount(), 0);
        EXPECT_EQ(app.eventKinds(), c.kinds);
        EXPECT_EQ(app.status(), "執行狀態：" + c.outcome);
        EXPECT_EQ(app.doc.kivoPages, 0);
        EXPECT_EQ(app.script.alerts.size(), c.answers.size());
        EXPECT_EQ(app.script.unexpected, 0);
        EXPECT_TRUE(app.script.eventTexts("openFile").empty());
        EXPECT_FALSE(std::filesystem::exists(app.temp.file("KIVO.pkg")));
        EXPECT_EQ(gPackageFolderAsks, 0);  // not even the download's folder was asked for
        EXPECT_EQ(samples.service.requests().size(), 0u);  // no download, no certificate query
    }
}

namespace {
// The longest time, in seconds, from the phase's beginning or from one check to the next check.
double longestWaitForACheck(std::chrono::steady_clock::time_point begun,
                            const std::vector<std::chrono::steady_clock::time_point>& checks) {
    double longest = 0;
    std::chrono::steady_clock::time_point last = begun;
    for (std::chrono::steady_clock::time_point check : checks) {
        if (check < begun) continue;
        longest = std::max(longest, std::chrono::duration<double>(check - last).count());
        last = check;
    }
    return longest;
}
}  // namespace

// A close that arrives while the engine waits for the network (a certificate service or an update server that
// never answers) ends the transfer soon: the query is not repeated and nothing is cached, a cut download is not
// reported as failed and leaves no package, and the steps after it do not run. The close comes the moment the
// service has logged the request, seen by a watcher of the test's own, or 600 ms later; the open ends within
// half a second of it. While the close is held back (the stalled answer's first part has come, nothing more
// does) the transfer keeps asking for it, every 100 ms.
TEST(OpenSequence, CloseAskedDuringATransferEndsItSoon) {
    using std::chrono::milliseconds;
    cSamples samples;
    // The update record points at a download that never finishes.
    ASSERT_TRUE(samples.make("verified"));
    ASSERT_TRUE(samples.write("update", "--update-url '" + samples.service.baseUrl + "/stall/files/KIVO.pkg'"));
    apptest::writeFile(samples.dir.file("files/KIVO.pkg"), "package");
    const char query[] = "during the verification's certificate query";
    const char download[] = "during the update download";
    struct {
        const char* when;
        milliseconds hold;  // from the request's arrival to the close
        std::string pdf;
        std::vector<cAlertAnswer> answers;
        const char* kinds;
    } cases[] = {
        {query, milliseconds(0), samples.pdf("verified"), {}, "load,panel,status,close"},
        {download, milliseconds(0), samples.pdf("update"), {{1000, ""}}, "load,panel,alert,status,close"},
        {query, milliseconds(600), samples.pdf("verified"), {}, "load,panel,status,close"},
        {download, milliseconds(600), samples.pdf("update"), {{1000, ""}}, "load,panel,alert,status,close"},
    };
    samples.service.setEnvironment("stall");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.when) + ", closed " + std::to_string(c.hold.count()) + " ms after the request");
        cAppHarness app;
        for (const cAlertAnswer& answer : c.answers) app.script.alertAnswers.push_back(answer);
        const size_t requestsBefore = samples.service.requests().size();
        const cLocalCertService& service = samples.service;
        cPhaseWatch watch([&service, requestsBefore] { return service.requests().size() > requestsBefore; },
                          c.hold);
        std::vector<std::chrono::steady_clock::time_point> checks;  // up to the one that saw the close
        app.script.closeAskedWhen = [&watch, &checks] {
            checks.push_back(std::chrono::steady_clock::now());
            return watch.closeAsked();
        };
        clearDocument();
        app.open(c.pdf);
        ASSERT_TRUE(watch.closed()) << "the service never had the request";
        EXPECT_LT(watch.secondsSinceClose(), 0.5);
        // Checks about every 100 ms from the request on, up to the one that sees the close; a transport that
        // checks once a second leaves a gap of about a second in the held rows (the arriving first part wakes
        // it near the start only).
        EXPECT_LT(longestWaitForACheck(watch.phaseBegunAt(), checks), 0.3);
        EXPECT_EQ(app.eventKinds(), c.kinds);
        EXPECT_EQ(app.status(), "執行狀態：使用者取消作業！");
        EXPECT_EQ(app.doc.kivoPages, 0);
        EXPECT_EQ(app.script.alerts.size(), c.answers.size());
        EXPECT_EQ(app.script.unexpected, 0);
        EXPECT_TRUE(app.script.eventTexts("openFile").empty());
        EXPECT_FALSE(std::filesystem::exists(app.temp.file("KIVO.pkg")));
        EXPECT_EQ(samples.service.requests().size(), requestsBefore + 1);
        // The download's close stops the sequence before the verification.
        if (!c.answers.empty()) {
            EXPECT_EQ(gQrImageList.listCount, 0);
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(samples.dir.file("cache")));
}

TEST(OpenSequence, DocumentOverridesAlwaysFail) {
    MainDoc doc;
    cDocError error;
    cBytes data;
    EXPECT_FALSE(doc.dataOfType("pdf", &data, &error));
    EXPECT_EQ(error.domain, "NSOSStatusErrorDomain");
    EXPECT_EQ(error.code, -4);
    cDocError again;
    EXPECT_FALSE(doc.readFromData(cBytes("%PDF-1.4", 8), "pdf", &again));
    EXPECT_EQ(again.code, -4);
    EXPECT_FALSE(doc.readFromData(data, "pdf", nullptr));
    EXPECT_TRUE(MainDoc::autosavesInPlace());
    EXPECT_EQ(doc.kivoPages, 0);
    EXPECT_EQ(doc.currentPage, 0);
}

TEST(OpenSequence, ApplicationVersionIsTheProjectVersion) {
    std::string version = apptest::projectVersion();
    ASSERT_FALSE(version.empty());
    EXPECT_EQ(bundleInfoValue("CFBundleShortVersionString"), version);
    EXPECT_EQ(bundleInfoValue("CFBundleVersion"), "");
}
