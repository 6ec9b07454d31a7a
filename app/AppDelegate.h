// AppDelegate: the application object's delegate. It keeps no document state of its own; closing the
// last window quits the application. The signature-information sheet's controls are its outlets.
#pragma once

#include "app/cCertificate.h"

class cButton;
class cCertPanel;
class cDerQRInfo;
class cRadioMatrix;
class cTextField;
class cWindow;

class AppDelegate {
public:
    cWindow* window = nullptr;             // outlet: the main window
    cCertPanel* certPanel = nullptr;       // outlet: the signature-information sheet
    cRadioMatrix* rbCertGroup = nullptr;   // outlet: the sheet's three radio rows (tags 1, 2, 3)
    cTextField* resultMessage = nullptr;   // outlet; no operation uses it
    cTextField* timeStamp = nullptr;       // outlet: the sheet's signing-time field
    cTextField* signature = nullptr;       // outlet: the sheet's signature-information field
    cTextField* serial = nullptr;          // outlet: the sheet's serial-number field
    cButton* btnViewCert = nullptr;        // outlet: the sheet's view-certificate button
    cCertificateArray certArray;           // the certificate of the record shown (zero or one)

    AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    void applicationDidFinishLaunching() {}
    void applicationWillTerminate() {}
    bool applicationShouldTerminateAfterLastWindowClosed() { return true; }

    // The signature-information sheet of the page on display (AppDelegateCertInfo.cpp).
    void showCertInfoPanel(void* sender);
    void closeCertInfoPanel(void* sender);
    void selectCertChanged(cRadioMatrix* sender);
    void viewCertificate(void* sender);
    void showCertInfo(const cDerQRInfo* record);
};
