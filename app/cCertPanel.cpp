/*
 * Implements the signature sheet's controls and wires them to the AppDelegate. Each setter stores
 * the new value, then asks the platform hook, when one is set, to redraw the control. The
 * constructor titles the three radio rows and tags them 1, 2 and 3, and selectCertChanged reads
 * those tags to pick a record. connectCertPanel must run before the sheet is used: it fills the
 * delegate's outlets and points each control's action at an adapter that casts the target back to
 * AppDelegate.
 */
#include "app/cCertPanel.h"

#include "app/AppDelegate.h"
#include "app/platform.h"

void cButtonCell::setEnabled(bool value) {
    enabled = value;
    if (gPlatform.showButtonCell) gPlatform.showButtonCell(this);
}

void cButtonCell::setState(int value) {
    // Any nonzero value counts as on, so setState(5) stores 1 and selectedCell, which looks for
    // state 1, still finds the cell.
    state = value ? 1 : 0;
    if (gPlatform.showButtonCell) gPlatform.showButtonCell(this);
}

cButtonCell* cRadioMatrix::cellAtRow(int row, int column) {
    // Only column 0 exists, so row 3 or row -1 yields null, and the delegate's helpers skip a null
    // cell.
    if (row < 0 || row >= kRows || column != 0) return nullptr;
    return &cells[row];
}

cButtonCell* cRadioMatrix::selectedCell() {
    for (cButtonCell& cell : cells) {
        if (cell.state == 1) return &cell;
    }
    return nullptr;
}

void cRadioMatrix::userSelectedRow(int row) {
    // A disabled row ignores the choice: the group keeps its previous on cell and no action is
    // sent.
    if (row < 0 || row >= kRows || !cells[row].enabled) return;
    for (int i = 0; i < kRows; i++) cells[i].state = i == row ? 1 : 0;
    if (action) action(target, this);
}

void cButton::setEnabled(bool value) {
    enabled = value;
    if (gPlatform.showButton) gPlatform.showButton(this);
}

void cButton::perform() {
    if (enabled && action) action(target, this);
}

cCertPanel::cCertPanel() {
    const char* titles[cRadioMatrix::kRows] = {"使用者簽章", "應用系統簽章", "憑證機構簽章"};
    for (int row = 0; row < cRadioMatrix::kRows; row++) {
        rbCertGroup.cells[row].title = titles[row];
        rbCertGroup.cells[row].tag = row + 1;
    }
    btnViewCert.title = "檢視憑證";
    btnClose.title = "關閉";
}

void connectCertPanel(AppDelegate* delegate, cCertPanel* panel, cToolbarItem* openItem) {
    delegate->certPanel = panel;
    delegate->rbCertGroup = &panel->rbCertGroup;
    delegate->timeStamp = &panel->timeStamp;
    delegate->signature = &panel->signature;
    delegate->serial = &panel->serial;
    delegate->resultMessage = &panel->resultMessage;
    delegate->btnViewCert = &panel->btnViewCert;
    panel->rbCertGroup.action = appDelegateSelectCertChanged;
    panel->rbCertGroup.target = delegate;
    panel->btnViewCert.action = appDelegateViewCertificate;
    panel->btnViewCert.target = delegate;
    panel->btnClose.action = appDelegateCloseCertInfoPanel;
    panel->btnClose.target = delegate;
    if (openItem) {
        openItem->action = appDelegateShowCertInfoPanel;
        openItem->target = delegate;
    }
}

void appDelegateShowCertInfoPanel(void* delegate, void* sender) {
    static_cast<AppDelegate*>(delegate)->showCertInfoPanel(sender);
}

void appDelegateCloseCertInfoPanel(void* delegate, void* sender) {
    static_cast<AppDelegate*>(delegate)->closeCertInfoPanel(sender);
}

void appDelegateSelectCertChanged(void* delegate, void* sender) {
    static_cast<AppDelegate*>(delegate)->selectCertChanged(static_cast<cRadioMatrix*>(sender));
}

void appDelegateViewCertificate(void* delegate, void* sender) {
    static_cast<AppDelegate*>(delegate)->viewCertificate(sender);
}
