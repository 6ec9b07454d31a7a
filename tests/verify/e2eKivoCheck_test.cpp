// The test kit's kivo-check command: the engine run on a file as the document window runs it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <string>

#include "tests/verify/e2eSupport.h"

namespace {

using namespace e2e;

// Exit status of one kivo-check run and its standard output; status stays -1 when the process did
// not exit normally.
struct cCommandResult {
    int status = -1;
    std::string report;
};

// Arguments are pasted into the shell command as given, so callers wrap each path in single quotes
// themselves; standard error is dropped and only standard output is kept.
cCommandResult runKivoCheck(const cCorpus& corpus, const std::string& arguments) {
    cCommandResult result;
    std::string out = corpus.root.file("report.txt");
    std::string command = std::string(KIVO_BINARY_DIR) + "/testkit/kivo-check " + arguments + " > '" + out +
                          "' 2> /dev/null";
    // std::system returns a wait status, not the exit code: WIFEXITED and WEXITSTATUS pull the
    // code out, and a run ended by a signal counts as -1.
    int raw = std::system(command.c_str());
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // The ">" redirection truncates report.txt on every call, so the report read here belongs to
    // this run alone.
    result.report = readWholeFile(out);
    return result;
}

TEST(E2eKivoCheck, ReportsTheOutcomeLikeTheWindow) {
    cCorpus corpus;
    cTestCertCache cache;
    cLocalCertService service;
    ASSERT_TRUE(corpus.make({"enc-user", "page-without-qr", "no-qr"}));
    ASSERT_TRUE(service.start(corpus.certsDir()));
    service.setEnvironment();

    // With the right password the report carries the encryption line, the offered update URL, the
    // page count and a per-page message for page 2.
    cCommandResult run = runKivoCheck(corpus, "--password user '" + corpus.pdf("enc-user") + "'");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.report.find("encrypted: yes\n"), std::string::npos) << run.report;
    EXPECT_NE(run.report.find("update: offered url=https://127.0.0.1/files/KIVO.pkg\n"), std::string::npos);
    EXPECT_NE(run.report.find("pages: 2\n"), std::string::npos);
    EXPECT_NE(run.report.find("outcome: 執行狀態：檔案內容正確，驗章成功。\n"), std::string::npos);
    EXPECT_NE(run.report.find("page 2 message: 分頁內容無誤! 本頁有 2 個 QR Code 圖形資料!\n"), std::string::npos);
    EXPECT_EQ(run.report.find("KIVO2:"), std::string::npos);  // decoded QR texts stay out of the report

    // A wrong password gives exit status 3 and the password outcome instead of a verification.
    run = runKivoCheck(corpus, "--password wrong '" + corpus.pdf("enc-user") + "'");
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.report.find("outcome: 執行狀態：輸入的密碼不正確\n"), std::string::npos) << run.report;

    // A document with a page lacking QR images exits with 1; the message shows its line breaks as
    // the two characters backslash and n, so it stays on one report line.
    run = runKivoCheck(corpus, "'" + corpus.pdf("page-without-qr") + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.report.find("message: 您的檔案部分頁面沒有QR Code，\\n請點選左上方「檢視簽章資訊」，\\n"),
              std::string::npos)
        << run.report;
    EXPECT_NE(run.report.find("page 2: qrState=-1 "), std::string::npos);

    // Without any QR image the exit status is 2 and the outcome text after the colon is empty.
    run = runKivoCheck(corpus, "'" + corpus.pdf("no-qr") + "'");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.report.find("outcome: 執行狀態：\n"), std::string::npos) << run.report;

    // A file that does not exist exits with 4, and a run with no arguments at all with 5.
    run = runKivoCheck(corpus, "'" + corpus.root.file("missing.pdf") + "'");
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(runKivoCheck(corpus, "").status, 5);
}

// Plain documents whose attachment label and URL a producer wrote unescaped (an unbalanced "(" with the
// word "stream" in the URL, a trailing backslash), with ")" and ">>" in the image stream, verify through
// kivo-check; with the image changed they report the attachment as replaced.
TEST(E2eKivoCheck, UnescapedAttachmentLabels) {
    cCorpus corpus;
    cTestCertCache cache;
    cLocalCertService service;
    const std::string scenarios[] = {"attachment-unbalanced-paren", "attachment-trailing-backslash"};
    // Each scenario is built together with its "-replaced" variant, so both runs of the loop find
    // their documents.
    ASSERT_TRUE(corpus.make({scenarios[0], scenarios[0] + "-replaced", scenarios[1], scenarios[1] + "-replaced"}));
    ASSERT_TRUE(service.start(corpus.certsDir()));
    service.setEnvironment();
    for (const std::string& scenario : scenarios) {
        SCOPED_TRACE(scenario);
        cCommandResult run = runKivoCheck(corpus, "'" + corpus.pdf(scenario) + "'");
        EXPECT_EQ(run.status, 0) << run.report;
        EXPECT_NE(run.report.find("encrypted: no\n"), std::string::npos) << run.report;
        EXPECT_NE(run.report.find("outcome: 執行狀態：檔案內容正確，驗章成功。\n"), std::string::npos) << run.report;
        EXPECT_NE(run.report.find(" attachments=1\n"), std::string::npos) << run.report;

        // The variant with the changed image exits with 1 and names the attachment as replaced.
        run = runKivoCheck(corpus, "'" + corpus.pdf(scenario + "-replaced") + "'");
        EXPECT_EQ(run.status, 1) << run.report;
        EXPECT_NE(run.report.find(std::string("outcome: 執行狀態：") + kMsgAttachment + "\n"), std::string::npos)
            << run.report;
    }
}

}  // namespace
