// The signature-information sheet of AppDelegate: which signature records the page on display carries,
// and for the record chosen its signing time, signature text, serial number and certificate. The page is
// read anew from the engine's document state by every action; nothing in it is changed.
#include "app/AppDelegate.h"
#include "app/cAlert.h"
#include "app/cCertPanel.h"
#include "app/certInfoText.h"
#include "app/platform.h"
#include "app/utf8Text.h"
#include "verify/cQRPage.h"
#include "verify/documentState.h"

namespace {
const int kUserRow = 0;
const int kApRow = 1;
const int kCaRow = 2;

cButtonCell* cellOf(cRadioMatrix* matrix, int row) { return matrix ? matrix->cellAtRow(row, 0) : nullptr; }

void setCellEnabled(cRadioMatrix* matrix, int row, bool enabled) {
    if (cButtonCell* cell = cellOf(matrix, row)) cell->setEnabled(enabled);
}

void setCellState(cRadioMatrix* matrix, int row, int state) {
    if (cButtonCell* cell = cellOf(matrix, row)) cell->setState(state);
}

void setField(cTextField* field, const std::string& text) {
    if (field) field->setStringValue(text);
}

// The alert of a page without QR code: a warning on the main window (the backends' alerts are modal
// dialogs on it, which stand in for a sheet); whatever ends it changes nothing.
void showNoQrAlert() {
    cAlert alert;
    alert.setMessageText("無法顯示簽章資訊");
    alert.setInformativeText("您的檔案此頁面無QR Code");
    alert.addButtonWithTitle("確定");
    alert.warningStyle = true;
    alert.runModal();
}
}  // namespace

void AppDelegate::showCertInfoPanel(void*) {
    if (getPageCount() <= 0) return;
    cQRPage* page = getPage(getCurrentPageIndex());
    if (!page) return;
    if (page->qrState == -1) {
        showNoQrAlert();
        return;
    }
    if (certPanel) {
        certPanel->visible = true;
        if (gPlatform.beginSheet) gPlatform.beginSheet(certPanel, window);
    }

    int kind = page->signKind;
    for (int row = kUserRow; row <= kCaRow; row++) setCellEnabled(rbCertGroup, row, false);
    if (kind & 0x10) setCellEnabled(rbCertGroup, kCaRow, true);
    if (kind & 0x20) setCellEnabled(rbCertGroup, kApRow, true);
    for (int row = kUserRow; row <= kCaRow; row++) setCellState(rbCertGroup, row, 0);

    const cDerQRInfo* record = nullptr;
    int top = kind & 0xC0;
    if (top == 0x40) {
        setCellEnabled(rbCertGroup, kUserRow, true);
        setCellState(rbCertGroup, kUserRow, 1);
        record = &page->userSign;
    } else if (top == 0x80) {
        setCellEnabled(rbCertGroup, kApRow, true);
        setCellState(rbCertGroup, kApRow, 1);
        record = &page->apSign;
    } else if (kind & 0x20) {
        setCellState(rbCertGroup, kApRow, 1);
        record = &page->apCounterSign;
    } else if (kind & 0x10) {
        setCellState(rbCertGroup, kCaRow, 1);
        record = &page->caSign;
    }
    showCertInfo(record);
}

void AppDelegate::closeCertInfoPanel(void*) {
    if (!certPanel) return;
    if (gPlatform.endSheet) gPlatform.endSheet(certPanel);
    certPanel->visible = false;
}

void AppDelegate::selectCertChanged(cRadioMatrix* sender) {
    cQRPage* page = getPage(getCurrentPageIndex());
    if (!page) return;
    cButtonCell* cell = sender ? sender->selectedCell() : nullptr;
    int tag = cell ? cell->tag : 0;
    const cDerQRInfo* record = &page->userSign;
    if (tag == 2) {
        record = (page->signKind & 0x20) ? &page->apCounterSign : &page->apSign;
    } else if (tag == 3) {
        record = &page->caSign;
    }
    showCertInfo(record);
}

void AppDelegate::viewCertificate(void*) {
    if (gPlatform.runCertificateViewer) gPlatform.runCertificateViewer(&certArray);
}

void AppDelegate::showCertInfo(const cDerQRInfo* record) {
    certArray.removeAllObjects();
    if (!record) {
        setField(timeStamp, "");
        setField(signature, "");
        setField(serial, "");
        if (btnViewCert) btnViewCert->setEnabled(false);
        return;
    }
    setField(timeStamp, signingTimeText(*record));
    // The record's own issuer text comes from the document as bytes: what is not UTF-8 shows as
    // replacement characters, and the rest of the text (its verdict line first) still shows.
    setField(signature, withReplacementCharacters(signatureText(*record)));
    setField(serial, serialFieldText(*record));
    const char* der = nullptr;
    int len = 0;
    if (recordCertificateBytes(*record, &der, &len)) certArray.addObject(cCertificate::createWithData(der, len));
    if (btnViewCert) btnViewCert->setEnabled(certArray.count() > 0);
}
