// cDocumentWindow: the main window's objects as the shell sees them, whatever backend shows them: the
// application delegate, the document object, the status line, the page view, the hidden print view and the
// toolbar items, with the document's outlets, actions and toolbar validation connected.
#pragma once

#include "app/AppDelegate.h"
#include "app/MainDoc.h"
#include "app/cTextField.h"
#include "app/cToolbarItem.h"
#include "app/cWebView.h"
#include "app/platform.h"

class cDocumentWindow {
public:
    AppDelegate delegate;
    MainDoc doc;
    cWindow window;
    cTextField resultBox;
    cWebView htmlView;
    cWebView htmlPrint;
    cToolbarItem btnViewCert{"kivo.viewCert", "檢視簽章資訊"};
    cToolbarItem btnOpenKivo{"kivo.openKivo", "開啟檔案"};
    cToolbarItem btnBack{"kivo.back", "上一頁"};
    cToolbarItem btnForward{"kivo.forward", "下一頁"};
    cToolbarItem btnPrintPage{"kivo.printPage", "列印本頁"};
    // The print-all control. It is not validated by the document, whose validation disables every item but
    // its five outlets: it stays enabled, and print-all itself does nothing without pages.
    cToolbarItem btnPrintAll{"kivo.printAll", "列印全部"};
    cToolbar toolbar;  // the items that the document validates, in toolbar order

    cDocumentWindow();
    cDocumentWindow(const cDocumentWindow&) = delete;
    cDocumentWindow& operator=(const cDocumentWindow&) = delete;
};
