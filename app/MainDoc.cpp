// MainDoc: the document's state, its overrides, the status line and the open sequence.
#include "app/MainDoc.h"

#include <cstring>

#include "app/cAlert.h"
#include "app/cOpenPanel.h"
#include "app/cTextField.h"
#include "app/cWebView.h"
#include "app/packageFolder.h"
#include "app/platform.h"
#include "app/utf8Text.h"
#include "certservice/certTransport.h"
#include "verify/encryptionStep.h"
#include "verify/verifyDocument.h"

namespace {
const char kStatusLabel[] = "執行狀態：";
const char kOkButton[] = "確定";
const char kCancelButton[] = "取消";
const char kPdfHeader[] = "%PDF-1.";
const int kPdfHeaderLen = 7;
const char kPackageName[] = "KIVO.pkg";
const char kErrorDomain[] = "NSOSStatusErrorDomain";
const int kUnimplementedError = -4;
const int kAlertNotShown = 0;  // an alert left out: no button ended it
const char kCancelled[] = "使用者取消作業！";

// Platform text from a UTF-8 text: empty when the text is not valid UTF-8.
std::string displayText(const std::string& utf8) {
    return isValidUtf8(utf8.data(), utf8.size()) ? utf8 : std::string();
}

// Whether the user asked for the main window's close while the open sequence ran.
bool closeRequested() { return gPlatform.closeRequested && gPlatform.closeRequested(); }

// Runs an alert of the open sequence. Once the window's close has been asked for, no further alert is shown:
// each ends at once as an alert that no button ended, and the sequence stops at its next step.
int runSequenceAlert(cAlert* alert) {
    if (closeRequested()) return kAlertNotShown;
    return alert->runModal();
}

// Once the window's close has been asked for, the open sequence stops with the cancel text as its outcome.
bool stopAsked(std::string* outcome) {
    if (!closeRequested()) return false;
    *outcome = kCancelled;
    return true;
}

int runMessageAlert(const std::string& text, bool withCancel) {
    cAlert alert;
    alert.setMessageText(displayText(text));
    alert.addButtonWithTitle(kOkButton);
    if (withCancel) alert.addButtonWithTitle(kCancelButton);
    return runSequenceAlert(&alert);
}

void openPanelEnded(void* context, cOpenPanel* panel, int result) {
    MainDoc* doc = static_cast<MainDoc*>(context);
    doc->openPanelDidEnd(panel, result);
}

void fixedError(cDocError* error) {
    if (!error) return;
    error->domain = kErrorDomain;
    error->code = kUnimplementedError;
}
}  // namespace

MainDoc::MainDoc() { init(); }

MainDoc::~MainDoc() { delete openPanel; }

void MainDoc::init() {
    kivoPages = 0;
    currentPage = 0;
}

void MainDoc::windowControllerDidLoadNib() {}

bool MainDoc::dataOfType(const char*, cBytes*, cDocError* error) {
    fixedError(error);
    return false;
}

bool MainDoc::readFromData(const cBytes&, const char*, cDocError* error) {
    fixedError(error);
    return false;
}

const char* MainDoc::pdfBytesData(int* len) const {
    if (len) *len = pdfBytes.bytesLen;
    return pdfBytes.bytesBuf;
}

void MainDoc::setPdfBytes(const cBytes& bytes) { pdfBytes = bytes; }

void MainDoc::showResult(const std::string& outcome) {
    if (resultBox) resultBox->setStringValue(kStatusLabel + displayText(outcome));
}

void MainDoc::onOpenKivo(void*) {
    if (openPanel) return;  // the panel on show is modal: an open sequence is running
    // Reset the window; the status line and the engine's document state stay as they are.
    pdfFileName = "";
    if (htmlView) htmlView->loadHtmlString("");
    kivoPages = 0;
    currentPage = 0;
    panelVersion = gPlatform.infoValue ? gPlatform.infoValue("CFBundleShortVersionString") : std::string();
    openPanel = new cOpenPanel();
    openPanel->setAllowedFileTypes({"pdf"});
    openPanel->beginSheetModalForWindow(windowForSheet, openPanelEnded, this);
}

void MainDoc::openPanelDidEnd(cOpenPanel* panel, int result) {
    bool chosen = result == kPanelOkButton;
    if (chosen) pdfFileName = panel->path();
    panel->close();
    if (panel == openPanel) openPanel = nullptr;
    delete panel;
    std::string outcome = kCancelled;
    if (chosen) {
        // A certificate query or a download under way gives up once the window's close is asked for.
        setTransferCancelCheck(closeRequested);
        runOpenSteps(&outcome);
        setTransferCancelCheck(nullptr);
    }
    showResult(outcome);
    // A close asked for meanwhile is carried out now that the sequence has stopped; nothing is left to save.
    if (closeRequested() && gPlatform.closeWindow) gPlatform.closeWindow();
}

// Load, header, password, update offer, verification. Once the window's close has been asked for, no further
// step starts and the outcome is the cancel text (a refused password keeps its message).
void MainDoc::runOpenSteps(std::string* outcome) {
    std::string path = withReplacementCharacters(pdfFileName);  // as shown in the messages
    if (!pdfBytes.loadFile(pdfFileName.c_str())) {
        *outcome = "檔案(" + path + ")載入失敗！";
        return;
    }
    if (pdfBytes.bytesLen < kPdfHeaderLen || memcmp(pdfBytes.bytesBuf, kPdfHeader, kPdfHeaderLen) != 0) {
        *outcome = "選取的檔案(" + path + ")不是 pdf 格式！";
        return;
    }
    std::string message;
    bool encrypted = isPdfEncrypted(pdfBytes.bytesBuf, pdfBytes.bytesLen);
    if (encrypted && !askPassword(&message, outcome)) return;
    if (stopAsked(outcome)) return;
    offerUpdate(encrypted);
    if (stopAsked(outcome)) return;
    finishVerification(encrypted, &message, outcome);
}

// The password prompt and step; false (with the outcome) when the password does not open the document or
// the window's close was asked for before the password was tried (a close asked for before the prompt leaves
// the prompt unshown, and the check after it stops the sequence).
bool MainDoc::askPassword(std::string* message, std::string* outcome) {
    // The password is typed into a masked field, never shown in clear.
    cTextField field(200, 24);
    field.masked = true;
    field.setStringValue("");
    cAlert alert;
    alert.setMessageText("請輸入PDF密碼");
    alert.addButtonWithTitle(kOkButton);
    alert.addButtonWithTitle(kCancelButton);
    alert.setAccessoryView(&field);
    // Any answer but the first button tries the empty password.
    std::string password;
    if (runSequenceAlert(&alert) == kAlertFirstButtonReturn) password = field.stringValue();
    if (stopAsked(outcome)) return false;
    if (openPdfSecurity(pdfBytes.bytesBuf, pdfBytes.bytesLen, password, message)) return true;
    if (!message->empty()) {
        runMessageAlert(*message, false);
        *outcome = *message;
    } else {
        *outcome = "解析 KIVO 檔案(" + withReplacementCharacters(pdfFileName) + ")失敗！";
    }
    return false;
}

// The document's offer of a newer reader: ask, download into the user's private temporary folder, hand the
// package to the system.
void MainDoc::offerUpdate(bool encrypted) {
    if (!checkUpdateOffer(pdfBytes.bytesBuf, pdfBytes.bytesLen, panelVersion.c_str(), encrypted)) return;
    bool accepted =
        runMessageAlert("此份PDF提供新版的KIVO Quintar Reader下載點，是否下載安裝和更新?", true) == kAlertFirstButtonReturn;
    // A close asked for while the offer was shown stops the sequence before the download.
    if (!accepted || closeRequested()) return;
    // The package is handed to the system's installer: it goes only into a folder that no one else can write,
    // where no one else can plant a file at its name or change it before the installer reads it. The download
    // writes a new file of its own there and renames it to the package's name once it is whole, so a failed
    // or cut download leaves no file of its own and an earlier package as it was.
    std::string folder = privateFolder(gPlatform.temporaryDirectory ? gPlatform.temporaryDirectory() : packageFolder());
    std::string packagePath = appendPathComponent(folder, kPackageName);
    if (folder.empty() || downloadUpdate(packagePath.c_str())) {
        runMessageAlert("KIVO Quintar 更新失敗", false);
    } else if (gPlatform.openWithSystem) {
        gPlatform.openWithSystem(packagePath.c_str());  // its result is not examined
    }
}

void MainDoc::finishVerification(bool encrypted, std::string* message, std::string* outcome) {
    int qrCount = 0;
    bool verified = verifyDocument(pdfBytes.bytesBuf, pdfBytes.bytesLen, &qrCount, &kivoPages, encrypted, message);
    // A close asked for during the verification may have cut its certificate queries short: its verdict is
    // not shown, nor its first page.
    if (stopAsked(outcome)) {
        kivoPages = 0;
        return;
    }
    if (!verified) {
        outcome->clear();
        return;
    }
    if (message->empty()) {
        *outcome = "檔案內容正確，驗章成功。";
    } else {
        runMessageAlert(*message, false);
        *outcome = *message;
    }
    presetCurrentPage(0);
    showCurrentPage();
}
