// The controls of the signature-information sheet: a radio matrix of one column and three rows whose cells
// carry tags, push buttons, and the panel that holds them with the sheet's three text fields.
#pragma once

#include <string>

#include "app/cTextField.h"
#include "app/cToolbarItem.h"

class AppDelegate;

// One radio cell: enabled or not, state 0 (off) or 1 (on), and a tag.
class cButtonCell {
public:
    void* nativeHandle = nullptr;  // the backend's widget
    std::string title;
    int tag = 0;
    int state = 0;
    bool enabled = true;

    void setEnabled(bool value);
    void setState(int value);
};

// Radio cells in rows of one column. The user's choice turns one cell on and the others off, then sends
// the matrix's action with the matrix as sender.
class cRadioMatrix {
public:
    static const int kRows = 3;
    void* nativeHandle = nullptr;
    cButtonCell cells[kRows];
    cActionFn action = nullptr;
    void* target = nullptr;

    // The cell at row and column, or null outside the matrix.
    cButtonCell* cellAtRow(int row, int column);
    // The cell that is on (the first, should several be), or null when all are off.
    cButtonCell* selectedCell();
    // The user chose the cell of row: it is turned on, the others off, and the action is sent.
    void userSelectedRow(int row);
};

// A push button with an action and an enabled state.
class cButton {
public:
    void* nativeHandle = nullptr;
    std::string title;
    bool enabled = true;
    cActionFn action = nullptr;
    void* target = nullptr;

    void setEnabled(bool value);
    // Sends the action to its target, the button as sender (nothing while disabled).
    void perform();
};

// The sheet: it is not visible at launch; the delegate shows it as a sheet on the main window.
class cCertPanel {
public:
    void* nativeHandle = nullptr;
    bool visible = false;
    cRadioMatrix rbCertGroup;
    cTextField timeStamp;
    cTextField signature;
    cTextField serial;
    cTextField resultMessage;
    cButton btnViewCert;
    cButton btnClose;

    cCertPanel();
    cCertPanel(const cCertPanel&) = delete;
    cCertPanel& operator=(const cCertPanel&) = delete;
};

// Connects the panel's controls to the delegate's outlets and actions, and the toolbar item that opens the
// sheet (when given) to showCertInfoPanel.
void connectCertPanel(AppDelegate* delegate, cCertPanel* panel, cToolbarItem* openItem);

// Action adapters; the target is the AppDelegate.
void appDelegateShowCertInfoPanel(void* delegate, void* sender);
void appDelegateCloseCertInfoPanel(void* delegate, void* sender);
void appDelegateSelectCertChanged(void* delegate, void* sender);
void appDelegateViewCertificate(void* delegate, void* sender);
