// kivo-check: runs the verification engine on one PDF file the way the document window does (encryption
// test, password, update check, verification) and prints the outcome and every page's record. Test and
// benchmark tooling; not part of the application.
//
// usage: kivo-check [--password TEXT] [--app-version TEXT] [--download PATH] [--repeat N] [--qr-text] FILE
//
// The engine writes every decoded QR text to standard output; kivo-check sends those lines to /dev/null
// (unless --qr-text is given) and prints its own report on the original standard output.
//
// Exit status: 0 the document passed, 1 verified with a message, 2 verification returned false,
// 3 the password step failed, 4 the file could not be read or is not a PDF, 5 usage.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "util/cBytes.h"
#include "verify/cQRPage.h"
#include "verify/documentState.h"
#include "verify/encryptionStep.h"
#include "verify/verifyDocument.h"

namespace {

struct cCheckOptions {
    const char* path = nullptr;
    std::string password;
    bool havePassword = false;
    std::string appVersion = "1.0.0";
    const char* downloadPath = nullptr;
    int repeat = 1;
    bool qrText = false;
};

const char kOutcomeLabel[] = "執行狀態：";

int usage() {
    fprintf(stderr,
            "usage: kivo-check [--password TEXT] [--app-version TEXT] [--download PATH] [--repeat N] "
            "[--qr-text] FILE\n");
    return 5;
}

bool parseOptions(int argc, char** argv, cCheckOptions* options) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--password" && hasValue) {
            options->password = argv[++i];
            options->havePassword = true;
        } else if (arg == "--app-version" && hasValue) {
            options->appVersion = argv[++i];
        } else if (arg == "--download" && hasValue) {
            options->downloadPath = argv[++i];
        } else if (arg == "--repeat" && hasValue) {
            options->repeat = atoi(argv[++i]);
        } else if (arg == "--qr-text") {
            options->qrText = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return false;
        } else if (options->path == nullptr) {
            options->path = argv[i];
        } else {
            return false;
        }
    }
    return options->path != nullptr && options->repeat >= 1;
}

// Text of a byte buffer with control bytes and non-text bytes shown as \xNN, line feeds as \n.
std::string printable(const char* data, int len) {
    std::string out;
    for (int i = 0; i < len; ++i) {
        unsigned char c = static_cast<unsigned char>(data[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7F) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void printRecordFlags(FILE* out, const char* name, const cDerQRInfo& record) {
    fprintf(out, " %s=%s%s", name, record.tlvLen > 0 ? "present" : "absent",
            record.caCovered ? ",covered" : "");
}

void printPages(FILE* out) {
    int count = getPageCount();
    for (int i = 0; i < count; ++i) {
        cQRPage* page = getPage(i);
        fprintf(out, "page %d: qrState=%d totalPages=%d kind=0x%02X caVerified=%d certBytes=%d", i + 1,
                page->qrState, page->totalPages, page->signKind, page->caSign.userFlag ? 1 : 0,
                page->caSign.userBytes.bytesLen);
        printRecordFlags(out, "user", page->userSign);
        printRecordFlags(out, "ap", page->apSign);
        printRecordFlags(out, "apCounter", page->apCounterSign);
        fprintf(out, " attachments=%d\n", static_cast<int>(page->attachments.size()));
        fprintf(out, "page %d documentId: %s\n", i + 1,
                printable(page->documentId.bytesBuf, page->documentId.bytesLen).c_str());
        fprintf(out, "page %d message: %s\n", i + 1, printable(page->message.strBuf, page->message.strLen).c_str());
    }
}

// The same outcome text the document window puts after its status label.
int runCheck(const cCheckOptions& options, FILE* out) {
    cBytes pdf;
    if (!pdf.loadFile(options.path)) {
        fprintf(out, "outcome: %s檔案(%s)載入失敗！\n", kOutcomeLabel, options.path);
        return 4;
    }
    if (pdf.bytesLen < 7 || memcmp(pdf.bytesBuf, "%PDF-1.", 7) != 0) {
        fprintf(out, "outcome: %s選取的檔案(%s)不是 pdf 格式！\n", kOutcomeLabel, options.path);
        return 4;
    }
    std::string message;
    bool encrypted = isPdfEncrypted(pdf.bytesBuf, pdf.bytesLen);
    fprintf(out, "encrypted: %s\n", encrypted ? "yes" : "no");
    if (encrypted) {
        if (!openPdfSecurity(pdf.bytesBuf, pdf.bytesLen, options.password, &message)) {
            fprintf(out, "password: refused\n");
            fprintf(out, "message: %s\n", printable(message.data(), static_cast<int>(message.size())).c_str());
            fprintf(out, "outcome: %s%s\n", kOutcomeLabel, message.c_str());
            return 3;
        }
        fprintf(out, "password: accepted aesV2=%s\n", gPdfAesV2 ? "yes" : "no");
    }
    bool offer = checkUpdateOffer(pdf.bytesBuf, pdf.bytesLen, options.appVersion.c_str(), encrypted);
    fprintf(out, "update: %s url=%s\n", offer ? "offered" : "none", gUpdateUrl.c_str());
    if (offer && options.downloadPath != nullptr) {
        bool failed = downloadUpdate(options.downloadPath);
        fprintf(out, "download: %s\n", failed ? "failed" : "done");
    }
    int qrCount = 0;
    int pageCount = 0;
    bool verified = false;
    for (int round = 0; round < options.repeat; ++round) {
        message.clear();
        verified = verifyDocument(pdf.bytesBuf, pdf.bytesLen, &qrCount, &pageCount, encrypted, &message);
    }
    fprintf(out, "result: %s\n", verified ? "true" : "false");
    fprintf(out, "qr images: %d\n", qrCount);
    fprintf(out, "pages: %d\n", pageCount);
    fprintf(out, "message: %s\n", printable(message.data(), static_cast<int>(message.size())).c_str());
    if (!verified) {
        fprintf(out, "outcome: %s\n", kOutcomeLabel);
        return 2;
    }
    fprintf(out, "outcome: %s%s\n", kOutcomeLabel, message.empty() ? "檔案內容正確，驗章成功。" : message.c_str());
    printPages(out);
    return message.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    cCheckOptions options;
    if (!parseOptions(argc, argv, &options)) {
        return usage();
    }
    int reportFd = dup(STDOUT_FILENO);
    FILE* report = reportFd >= 0 ? fdopen(reportFd, "w") : nullptr;
    if (report == nullptr) {
        report = stdout;
    } else if (!options.qrText && freopen("/dev/null", "w", stdout) == nullptr) {
        fprintf(stderr, "kivo-check: cannot silence the decoded QR texts\n");
    }
    int status = runCheck(options, report);
    clearDocument();
    fflush(report);
    if (report != stdout) {
        fclose(report);
    }
    return status;
}
