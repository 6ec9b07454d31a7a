// End-to-end helpers: scenario documents from the test kit's corpus (signed by its test certification
// authority), the local certificate service with a private cache, and a run of the engine on a file in the
// order the document window uses (encryption test, password, update offer, verification).
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/certservice/localCertService.h"
#include "tests/certservice/testCertificates.h"
#include "util/cBytes.h"
#include "verify/cQRPage.h"
#include "verify/documentState.h"
#include "verify/encryptionStep.h"
#include "verify/verifyDocument.h"

namespace e2e {

// Serial numbers of the corpus' signers (see testkit/kivo_corpus.py).
const unsigned char kSignerSerial[] = {0x4B, 0x1D, 0x20, 0x26};
const char kSignerSerialHex[] = "4B1D2026";

const char kMsgSignature[] = "NORU認證簽章驗證失敗";
const char kMsgPageCount[] = "檔案內容有誤(頁數不正確)";
const char kMsgReplaced[] = "檔案內容有誤(部份頁面已被更換)";
const char kMsgAttachment[] = "檔案內容有誤(附件圖片已被更換)";
const char kMsgPartialQr[] =
    "您的檔案部分頁面沒有QR Code，\n請點選左上方「檢視簽章資訊」，\n可確認每一頁驗章結果，驗章成功。";
const char kMsgPassword[] = "輸入的密碼不正確";

inline bool fileExists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

inline int runPython(const std::string& arguments) {
    std::string command = std::string(KIVO_PYTHON) + " " + arguments;
    return std::system(command.c_str());
}

// The engine writes every decoded QR text on standard output; the tests send it to /dev/null meanwhile.
class cQuietStdout {
public:
    cQuietStdout() {
        fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            close(null);
        }
    }
    cQuietStdout(const cQuietStdout&) = delete;
    cQuietStdout& operator=(const cQuietStdout&) = delete;
    ~cQuietStdout() {
        fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
        }
    }

private:
    int saved_ = -1;
};

// Scenario documents in a folder of the test's own; the authority's folder and the service's certificate
// folder live beside them.
class cCorpus {
public:
    cTempFolder root;

    std::string caDir() const { return root.file("ca"); }
    std::string certsDir() const { return root.file("certs"); }
    std::string outDir() const { return root.file("out"); }
    std::string pdf(const std::string& scenario) const { return outDir() + "/" + scenario + ".pdf"; }

    bool make(const std::vector<std::string>& scenarios) {
        std::string arguments = std::string(KIVO_TESTKIT_DIR) + "/kivo_corpus.py --ca '" + caDir() +
                                "' --certs '" + certsDir() + "' --out '" + outDir() + "'";
        for (const std::string& name : scenarios) arguments += " " + name;
        return runPython(arguments) == 0;
    }

    // The signer certificate as the service hands it out: the Base64 lines between the PEM markers.
    std::string signerPemBody() const { return pemBody(certsDir() + "/signer-" + kSignerSerialHex + ".pem"); }
};

// What the document window gets from the engine for one file.
struct cWindowRun {
    bool encrypted = false;
    bool passwordOk = true;
    bool offer = false;
    bool verified = false;
    int qrCount = -1;
    int pageCount = -1;
    std::string message;
};

inline cWindowRun runLikeWindow(const std::string& path, const std::string& password = "",
                                const char* appVersion = "1.0.0") {
    cWindowRun run;
    cBytes pdf;
    EXPECT_TRUE(pdf.loadFile(path.c_str())) << path;
    cQuietStdout quiet;
    run.encrypted = isPdfEncrypted(pdf.bytesBuf, pdf.bytesLen);
    if (run.encrypted) {
        run.passwordOk = openPdfSecurity(pdf.bytesBuf, pdf.bytesLen, password, &run.message);
        if (!run.passwordOk) return run;
    }
    run.offer = checkUpdateOffer(pdf.bytesBuf, pdf.bytesLen, appVersion, run.encrypted);
    run.verified = verifyDocument(pdf.bytesBuf, pdf.bytesLen, &run.qrCount, &run.pageCount, run.encrypted,
                                  &run.message);
    return run;
}

// Number of certificate queries the service received.
inline int queryCount(const cLocalCertService& service) {
    int count = 0;
    for (const std::string& line : service.requests()) {
        if (line.rfind("POST\t", 0) == 0) count++;
    }
    return count;
}

}  // namespace e2e
